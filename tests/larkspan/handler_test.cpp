/*
 * Tests the larkspan runner's handling of its veldrake worker: how supervise_veldrake fails when a
 * spawned child lacks one of its pipes, and which files find_veldrake accepts. Each test runs
 * through the RunnerFolder fixture. It moves the current directory into a fresh temporary folder
 * that holds a file at target/debug/veldrake, so that LarkspanRunner::create finds a worker path,
 * and it restores the previous directory afterwards.
 */
#include "larkspan/larkspan_handler.hpp"
#include "larkspan/manager.hpp"
#include "larkspan/pipe_endpoint.hpp"
#include "runtime/process.hpp"
#include "support/run_async.hpp"
#include "text/text_sink.hpp"

#include <asio/this_coro.hpp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using larkspan::LarkspanRunner;

// A current directory with a worker file at the first lookup path, for building a runner.
class RunnerFolder : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing a folder.
        folder_ = fs::temp_directory_path() / ("handler_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "target" / "debug");
        std::ofstream(folder_ / "target" / "debug" / "veldrake") << "#!/bin/sh\n";
        // The directory changes only after the file exists, because the lookup checks paths
        // relative to the current directory.
        fs::current_path(folder_);
    }
    void TearDown() override {
        // The old directory is restored before remove_all, so the process is never left inside a
        // deleted folder.
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

    fs::path previous_;
    fs::path folder_;
};

// Hands supervise_veldrake a child that lacks one pipe, taken out by the test first: its
// standard output when `stdin_only`, else its standard input. Gives the printed error and
// whether the runner then holds a transport.
std::pair<std::string, bool> supervise_child_without(bool stdin_only) {
    return test_support::run_async([&]() -> runtime::Async<std::pair<std::string, bool>> {
        const auto executor = co_await asio::this_coro::executor;
        const std::string base = "larkspan_handler_test_" + std::to_string(::getpid());
        auto listener = larkspan::create_listener(executor, base);
        EXPECT_TRUE(listener);
        // The runner is built on an endpoint made from the listener and the same base name.
        auto runner = LarkspanRunner::create(larkspan::PipeEndpoint{std::move(*listener), base});
        EXPECT_TRUE(runner);
        EXPECT_EQ(runner->path, "./target/debug/veldrake");

        auto child = runtime::spawn_process(executor, "/bin/cat");
        EXPECT_TRUE(child);
        if (stdin_only) {
            (void)child->take_stdout();
        } else {
            (void)child->take_stdin();
        }
        // Both taken-out pipes are expected to make supervision fail before any transport is set.
        auto supervised = co_await runner->handler->supervise_veldrake(*runner, std::move(*child));
        EXPECT_FALSE(supervised);
        co_return std::pair(text::debug_string(supervised.error()), runner->transport.has_value());
    }());
}

TEST_F(RunnerFolder, AWorkerWithoutEitherPipeGivesVeldrakeProcessAndNoTransport) {
    testing::internal::CaptureStderr();
    // One stderr capture spans both cases, so the check below covers each run.
    for (const bool stdin_only : {false, true}) {
        const auto [printed, has_transport] = supervise_child_without(stdin_only);
        EXPECT_EQ(printed, "VeldrakeProcess");
        EXPECT_FALSE(has_transport);
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    // Only the start-up lines of the two endpoints: the handler itself writes nothing.
    EXPECT_EQ(lines.find("veldrake"), std::string::npos) << lines;
}

TEST_F(RunnerFolder, TheLookupTakesOnlyRegularFilesAtItsTwoPaths) {
    // With a regular file in place, the result is the relative path.
    EXPECT_EQ(larkspan::find_veldrake(), fs::path("./target/debug/veldrake"));
    fs::remove(folder_ / "target" / "debug" / "veldrake");
    // A directory at the same path is not taken.
    fs::create_directories(folder_ / "target" / "debug" / "veldrake");
    EXPECT_EQ(larkspan::find_veldrake(), std::nullopt);
    fs::create_directories(folder_ / "target" / "release");
    // A symlink at the release path that points at that directory is rejected too.
    fs::create_symlink(folder_ / "target" / "debug" / "veldrake",
                       folder_ / "target" / "release" / "veldrake");
    EXPECT_EQ(larkspan::find_veldrake(), std::nullopt);
    std::ofstream(folder_ / "target" / "release" / "real") << "";
    fs::remove(folder_ / "target" / "release" / "veldrake");
    // The link target "real" is relative to the link's own folder, and the result is the link's
    // path, not the target's.
    fs::create_symlink("real", folder_ / "target" / "release" / "veldrake");
    EXPECT_EQ(larkspan::find_veldrake(), fs::path("./target/release/veldrake"));
}

} // namespace
