#include "runtime/process.hpp"
#include "support/run_async.hpp"
#include "text/text_sink.hpp"

#include <asio/this_coro.hpp>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Ending {
    std::optional<int> code;
    bool success = false;
};

// How the program at `path` ends, started with its pipes; `close_input` releases its standard
// input first.
runtime::IoResult<Ending> run_to_end(const fs::path& path, bool close_input) {
    return test_support::run_async([&]() -> runtime::Async<runtime::IoResult<Ending>> {
        auto child = runtime::spawn_process(co_await asio::this_coro::executor, path);
        if (!child)
            co_return std::unexpected(child.error());
        if (close_input)
            (void)child->take_stdin();
        const auto status = co_await child->wait();
        if (!status)
            co_return std::unexpected(status.error());
        co_return Ending{status->code(), status->success()};
    }());
}

// The processes whose parent is this one, zombies included, by pid and state letter.
std::map<pid_t, char> children_of_this_process() {
    std::map<pid_t, char> children;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text) || text.rfind(')') == std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        std::istringstream(text.substr(text.rfind(')') + 1)) >> state >> parent;
        if (parent == ::getpid())
            children.emplace(std::stoi(name), state);
    }
    return children;
}

// Waits until `condition` holds, for at most a minute; gives whether it does.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ScriptFolder : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("process_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = folder_ / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    fs::path folder_;
};

TEST_F(ScriptFolder, GivesTheExitCodeOrNoneForAChildEndedByASignal) {
    struct Case {
        std::string body;
        std::optional<int> code;
    };
    const Case cases[] = {{"exit 0", 0}, {"exit 1", 1}, {"exit 42", 42}, {"kill -TERM $$", {}}};
    for (const Case& c : cases) {
        const auto status = run_to_end(script("child", c.body), false);
        ASSERT_TRUE(status) << c.body;
        EXPECT_EQ(status->code, c.code) << c.body;
        EXPECT_EQ(status->success, c.code == 0) << c.body;
    }
}

TEST_F(ScriptFolder, TheChildReadsItsInputFromThePipeAndHasNoArguments) {
    // cat ends when its input ends: when the supervisor's end of the pipe is released.
    const auto status = run_to_end("/bin/cat", true);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // $# counts the arguments; $0 is the path itself.
    const fs::path counted =
        script("count", "[ $# -eq 0 ] && [ \"$0\" = \"" + (folder_ / "count").string() + "\" ]");
    EXPECT_EQ(run_to_end(counted, false)->code, 0);
}

TEST_F(ScriptFolder, ARelativePathCountsFromTheCurrentDirectoryAndGetsNoExtension) {
    script("relative", "exit 3");
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    const auto found = run_to_end("./relative", false);
    const auto missing = run_to_end("./relative.exe", false);
    fs::current_path(previous);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->code, 3);
    ASSERT_FALSE(missing);
    EXPECT_EQ(text::debug_string(missing.error()),
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
}

TEST_F(ScriptFolder, TheChildEndsOnCtrlCEvenWhenThisProcessIgnoresIt) {
    // A shell's background job starts with SIGINT ignored, which a child would inherit.
    const auto previous = std::signal(SIGINT, SIG_IGN);
    const auto status = run_to_end(script("interrupted", "kill -INT $$\nexit 0"), false);
    std::signal(SIGINT, previous);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, std::nullopt);
}

TEST_F(ScriptFolder, TheChildEndsOnCtrlCEvenWhenThisThreadBlocksIt) {
    sigset_t ctrl_c, previous;
    sigemptyset(&ctrl_c);
    sigaddset(&ctrl_c, SIGINT);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &ctrl_c, &previous), 0);
    const auto status = run_to_end(script("interrupted", "kill -INT $$\nexit 0"), false);
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, std::nullopt);
}

TEST_F(ScriptFolder, TheChildHasNoDescriptorOfThisProcessButItsStandardStreams) {
    // Left open across exec, as a descriptor that this process inherited would be.
    const int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    const std::string fds = "/proc/$$/fd/";
    const auto status = run_to_end(
        script("descriptors", "[ -e " + fds + "0 ] && [ -e " + fds + "1 ] && [ -e " + fds +
                                  "2 ] && [ ! -e " + fds + std::to_string(inherited) + " ]"),
        false);
    ::close(inherited);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
}

TEST_F(ScriptFolder, AChildReleasedBeforeItsExitWasCollectedIsReapedWhenItEnds) {
    struct Case {
        std::string name;
        std::string body;
        bool ended_before_release;
    };
    // The first reads until its input ends, which comes after its release.
    const Case cases[] = {{"ends after its release", "read line", false},
                          {"had ended before its release", "exit 3", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = script("released", c.body);
        const std::map<pid_t, char> before = children_of_this_process();
        pid_t pid = 0;
        std::optional<runtime::ChildStdin> input;
        test_support::run_async([&]() -> runtime::Async<int> {
            auto child = runtime::spawn_process(co_await asio::this_coro::executor, path);
            EXPECT_TRUE(child);
            if (!child)
                co_return 0;
            input = child->take_stdin();
            for (const auto& [id, state] : children_of_this_process())
                if (!before.contains(id))
                    pid = id;
            if (c.ended_before_release) {
                EXPECT_TRUE(eventually([&] { return children_of_this_process()[pid] == 'Z'; }));
            }
            co_return 0;
        }());
        ASSERT_NE(pid, 0);
        input.reset();
        EXPECT_TRUE(eventually([&] { return !children_of_this_process().contains(pid); }))
            << "pid " << pid << " is still a child of this process";
    }
}

TEST(Child, EachPipeIsHandedOutOnce) {
    test_support::run_async([]() -> runtime::Async<int> {
        auto child = runtime::spawn_process(co_await asio::this_coro::executor, "/bin/cat");
        EXPECT_TRUE(child);
        EXPECT_TRUE(child->take_stdout());
        EXPECT_FALSE(child->take_stdout());
        EXPECT_TRUE(child->take_stdin());
        EXPECT_FALSE(child->take_stdin());
        co_return (co_await child->wait())->code().value_or(-1);
    }());
}

} // namespace
