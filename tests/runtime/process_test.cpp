#include "runtime/join_set.hpp"
#include "runtime/process.hpp"
#include "support/run_async.hpp"
#include "text/text_sink.hpp"

#include <asio/this_coro.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#if defined(_WIN32)
#include "runtime/current_exe.hpp"
#include "support/platform.hpp"

#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdint>
#include <system_error>
#include <windows.h>
#else
#include "runtime/ctrl_c.hpp"
#include "runtime/readable_posix.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <pthread.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#endif

namespace {

namespace fs = std::filesystem;

struct Ending {
    std::optional<int> code;
    bool success = false;
};

runtime::Async<runtime::IoResult<Ending>> ending_of(fs::path path, bool close_input) {
    auto child = runtime::spawn_process(co_await asio::this_coro::executor, path);
    if (!child)
        co_return std::unexpected(child.error());
    if (close_input)
        (void)child->take_stdin();
    const auto status = co_await child->wait();
    if (!status)
        co_return std::unexpected(status.error());
    co_return Ending{status->code(), status->success()};
}

// How the program at `path` ends, started with its pipes and awaited in a task of a join set;
// `close_input` releases its standard input first.
runtime::IoResult<Ending> run_to_end(const fs::path& path, bool close_input) {
    return test_support::run_async([&]() -> runtime::Async<runtime::IoResult<Ending>> {
        runtime::JoinSet<runtime::IoResult<Ending>> tasks;
        tasks.spawn(co_await asio::this_coro::executor, ending_of(path, close_input));
        auto ended = co_await tasks.join_next();
        if (!ended || !*ended)
            co_return std::unexpected(runtime::IoError::with_message(
                runtime::ErrorKind::Other, "the task ended without its result"));
        co_return std::move(**ended);
    }());
}

#if defined(_WIN32)

// The stand-in child program (process_stand_in.cpp), built beside this test.
fs::path stand_in() {
    const auto self = runtime::current_exe();
    EXPECT_TRUE(self);
    return self ? self->parent_path() / "process_stand_in.exe" : fs::path();
}

// What the stand-in does when it starts next. The variable is set in this process's environment,
// which every child inherits.
void set_stand_in_task(const std::string& task) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"PROCESS_STAND_IN",
                                          std::wstring(task.begin(), task.end()).c_str()));
}

HANDLE native(const runtime::OwnedHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.native());
}

struct Pipe {
    runtime::OwnedHandle read;
    runtime::OwnedHandle write;
};

// An anonymous pipe whose writing end is inheritable when `inheritable_writer`.
Pipe make_pipe(bool inheritable_writer) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    EXPECT_TRUE(::CreatePipe(&read, &write, nullptr, 0));
    if (inheritable_writer) {
        EXPECT_TRUE(::SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    }
    return {runtime::OwnedHandle(reinterpret_cast<runtime::OwnedHandle::Native>(read)),
            runtime::OwnedHandle(reinterpret_cast<runtime::OwnedHandle::Native>(write))};
}

// Whether some process still holds a writing end of the pipe whose reading end is `read`.
bool has_writer(HANDLE read) {
    DWORD available = 0;
    return ::PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) ||
           ::GetLastError() != ERROR_BROKEN_PIPE;
}

// This process's standard error, as children started meanwhile get it, is a pipe until
// `restore`. What they write there is read once all of them have closed it.
class CapturedErrorOutput {
public:
    CapturedErrorOutput() : previous_(::GetStdHandle(STD_ERROR_HANDLE)), pipe_(make_pipe(false)) {
        EXPECT_TRUE(::SetStdHandle(STD_ERROR_HANDLE, native(pipe_.write)));
    }
    CapturedErrorOutput(const CapturedErrorOutput&) = delete;
    CapturedErrorOutput& operator=(const CapturedErrorOutput&) = delete;
    ~CapturedErrorOutput() { restore(); }

    // This process's standard error again; the children keep theirs.
    void restore() {
        if (!pipe_.write.valid())
            return;
        (void)::SetStdHandle(STD_ERROR_HANDLE, previous_);
        pipe_.write.close();
    }

    // What the children wrote, once the last of them has closed its standard error.
    std::string text() {
        restore();
        std::string text;
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(native(pipe_.read), buffer, sizeof buffer, &read, nullptr) && read > 0)
            text.append(buffer, read);
        return text;
    }

private:
    HANDLE previous_;
    Pipe pipe_;
};

class StandIn : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // A space in the path, which the child's command line must keep in its one path.
        folder_ = fs::temp_directory_path() / ("process test " + test_support::process_id());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A copy of the stand-in in the test's folder, under `name`.
    fs::path copy_named(const std::string& name) {
        fs::copy_file(stand_in(), folder_ / name, fs::copy_options::overwrite_existing);
        return folder_ / name;
    }

    fs::path previous_;
    fs::path folder_;
};

TEST_F(StandIn, GivesTheExitCodeOfTheChild) {
    // 0xC0000005 is the code of a process that an access violation ended: a crash.
    for (const std::uint32_t code : {0u, 1u, 42u, 0xC0000005u}) {
        set_stand_in_task("exit:" + std::to_string(code));
        const auto status = run_to_end(stand_in(), false);
        ASSERT_TRUE(status) << code;
        EXPECT_EQ(status->code, static_cast<int>(code)) << code;
        EXPECT_EQ(status->success, code == 0) << code;
    }
}

TEST_F(StandIn, TheChildReadsTheEndOfItsInputWhenItsPipeIsReleased) {
    set_stand_in_task("read");
    const auto status = run_to_end(stand_in(), true);
    ASSERT_TRUE(status);
    // Another code is the error of the child's read.
    EXPECT_EQ(status->code, 0);
}

TEST_F(StandIn, TheChildGetsNoArgumentsThisDirectoryItsPipesAndThisStandardErrorAlone) {
    const fs::path program = copy_named("stand in.exe");
    fs::current_path(folder_);
    set_stand_in_task("report");
    // An inheritable handle of this process, which the child must not get.
    Pipe other = make_pipe(true);
    CapturedErrorOutput errors;
    bool other_inherited = false;
    const auto status = test_support::run_async([&]() -> runtime::Async<runtime::IoResult<int>> {
        auto child = runtime::spawn_process(co_await asio::this_coro::executor, program);
        errors.restore();
        if (!child)
            co_return std::unexpected(child.error());
        other.write.close();
        // The child waits for the end of its input meanwhile.
        other_inherited = has_writer(native(other.read));
        (void)child->take_stdin();
        const auto ended = co_await child->wait();
        if (!ended)
            co_return std::unexpected(ended.error());
        co_return ended->code().value_or(-1);
    }());
    ASSERT_TRUE(status) << text::debug_string(status.error());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(errors.text(), "arguments: 0\ndirectory: " + fs::current_path().string() +
                                 "\ninput: pipe\noutput: pipe\ninput ended\n");
    EXPECT_FALSE(other_inherited);
}

TEST_F(StandIn, TheChildsPipesGrantAccessToTheCurrentUserAlone) {
    // Wine does not enforce a pipe's security descriptor, but gives it back as it was made.
    set_stand_in_task("security");
    CapturedErrorOutput errors;
    const auto status = run_to_end(stand_in(), false);
    errors.restore();
    ASSERT_TRUE(status) << text::debug_string(status.error());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(errors.text(), "input: owner user; allowed user 0x1f01ff; protected\n"
                             "output: owner user; allowed user 0x1f01ff; protected\n");
}

TEST_F(StandIn, ARelativePathCountsFromTheCurrentDirectoryAndGetsNoExtension) {
    copy_named("relative");
    copy_named("only.exe");
    fs::current_path(folder_);
    set_stand_in_task("exit:3");
    const auto found = run_to_end("./relative", false);
    const auto missing = run_to_end("./only", false);
    ASSERT_TRUE(found) << text::debug_string(found.error());
    EXPECT_EQ(found->code, 3);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().raw_os_error(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.error().kind(), runtime::ErrorKind::NotFound);
}

runtime::Async<int> await_exit(runtime::Child child, bool& waiting) {
    waiting = true;
    (void)co_await child.wait();
    ADD_FAILURE() << "the wait ended before the child's input";
    co_return 0;
}

TEST_F(StandIn, AReleasedChildGoesOnRunning) {
    struct Case {
        const char* name;
        bool awaited;
    };
    for (const Case c : {Case{"released at once", false},
                         Case{"released with the task that awaits its exit", true}}) {
        SCOPED_TRACE(c.name);
        set_stand_in_task("report");
        CapturedErrorOutput errors;
        std::optional<runtime::ChildStdin> input;
        bool waiting = false;
        test_support::run_async([&]() -> runtime::Async<int> {
            const auto executor = co_await asio::this_coro::executor;
            auto child = runtime::spawn_process(executor, stand_in());
            errors.restore();
            EXPECT_TRUE(child);
            if (!child)
                co_return 0;
            input = child->take_stdin();
            if (c.awaited) {
                runtime::JoinSet<int> tasks;
                tasks.spawn(executor, await_exit(std::move(*child), waiting));
                for (int turn = 0; turn < 3; ++turn)
                    co_await asio::post(asio::use_awaitable);
            }
            co_return 0;
        }());
        EXPECT_EQ(waiting, c.awaited);
        // The child reads on, to the end of its input.
        input.reset();
        const std::string text = errors.text();
        EXPECT_TRUE(text.ends_with("input ended\n")) << text;
    }
}

#else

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

TEST_F(ScriptFolder, WaitsForRunningChildrenSleepAfterAnotherChildHasEndedAndAllEnd) {
    asio::io_context loop;
    auto spawn = [&](const fs::path& path) {
        auto child = runtime::spawn_process(loop.get_executor(), path);
        EXPECT_TRUE(child);
        return std::move(child.value());
    };
    // One child that has ended and been waited for, and two waits for children that run until
    // their input ends.
    runtime::Child ended = spawn(script("ended", "exit 0"));
    asio::co_spawn(
        loop, [&]() -> runtime::Async<void> { (void)co_await ended.wait(); }, asio::detached);
    loop.run();
    runtime::Child readers[] = {spawn("/bin/cat"), spawn("/bin/cat")};
    std::optional<runtime::ChildStdin> inputs[] = {readers[0].take_stdin(),
                                                   readers[1].take_stdin()};
    int waits_ended = 0;
    for (runtime::Child& reader : readers)
        asio::co_spawn(
            loop,
            [&]() -> runtime::Async<void> {
                const auto status = co_await reader.wait();
                EXPECT_TRUE(status && status->success());
                ++waits_ended;
            },
            asio::detached);
    loop.restart();
    // Not a wait for a condition: the span in which waits that sleep run next to no handler and
    // waits that wake again and again run thousands.
    EXPECT_LT(loop.run_for(std::chrono::milliseconds(100)), 10u);
    EXPECT_EQ(waits_ended, 0);
    // Both end at about the same time, and each wait sees its own child's end.
    for (auto& input : inputs)
        input.reset();
    loop.run();
    EXPECT_EQ(waits_ended, 2);
}

// Where there is no pidfd, each running child holds a SIGCHLD wake-up of its own for its wait:
// more children than one block of them at once are each waited for to their own end.
TEST(Child, AHundredChildrenRunningAtOnceAreEachWaitedForToTheirEnd) {
    constexpr std::size_t count = 100;
    asio::io_context loop;
    std::vector<runtime::Child> children;
    std::vector<std::optional<runtime::ChildStdin>> inputs;
    for (std::size_t started = 0; started < count; ++started) {
        auto child = runtime::spawn_process(loop.get_executor(), "/bin/cat");
        ASSERT_TRUE(child) << text::debug_string(child.error());
        inputs.push_back(child->take_stdin());
        children.push_back(std::move(*child));
    }
    std::size_t waits_ended = 0;
    for (runtime::Child& child : children)
        asio::co_spawn(
            loop,
            [&]() -> runtime::Async<void> {
                const auto status = co_await child.wait();
                EXPECT_TRUE(status) << text::debug_string(status.error());
                EXPECT_TRUE(status && status->success());
                ++waits_ended;
            },
            asio::detached);
    // Every wait is under way, and no child has ended, before the first input ends.
    loop.poll();
    EXPECT_EQ(waits_ended, 0u);
    inputs.clear();
    loop.run();
    EXPECT_EQ(waits_ended, count);
}

// A Ctrl-C ends the child and reaches this process at about the same time, but its SIGINT can
// come a poll of the event loop after the child's end. The end is handed out only once the loop
// has taken in what came with it, so the Ctrl-C's waiter finishes first. Here a second watcher of
// the child's end raises the SIGINT: the loop is held until the child has ended, so that the
// reactor reports both watchers of the end in one poll, and the SIGINT's wake-up in the next.
TEST(Child, ACtrlCThatComesAPollAfterTheEndOfTheChildIsTakenBeforeIt) {
    using Event = std::string;
    const std::map<pid_t, char> before = children_of_this_process();
    std::vector<Event> order;
    test_support::run_async([&]() -> runtime::Async<int> {
        const auto executor = co_await asio::this_coro::executor;
        auto child = runtime::spawn_process(executor, "/bin/cat");
        EXPECT_TRUE(child);
        if (!child)
            co_return 0;
        pid_t pid = 0;
        for (const auto& [id, state] : children_of_this_process())
            if (!before.contains(id))
                pid = id;
        const int watched = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (watched < 0) {
            (void)child->take_stdin();
            (void)co_await child->wait();
            co_return 0;
        }
        std::optional<runtime::ChildStdin> input = child->take_stdin();

        runtime::JoinSet<Event> tasks;
        tasks.spawn(executor, []() -> runtime::Async<Event> {
            auto notification =
                runtime::CtrlCNotification::set_up(co_await asio::this_coro::executor);
            EXPECT_TRUE(notification);
            if (notification) {
                EXPECT_TRUE(co_await notification->wait());
            }
            co_return "Ctrl-C";
        }());
        tasks.spawn(executor, [](runtime::Child ending) -> runtime::Async<Event> {
            EXPECT_TRUE(co_await ending.wait());
            co_return "exit";
        }(std::move(*child)));
        asio::posix::stream_descriptor end_of_child(executor, watched);
        tasks.spawn(executor, [](asio::posix::stream_descriptor& end) -> runtime::Async<Event> {
            EXPECT_TRUE(co_await runtime::wait_readable(end));
            std::raise(SIGINT);
            co_return "SIGINT raised";
        }(end_of_child));
        // Every task waits before the child ends.
        for (int turn = 0; turn < 3; ++turn)
            co_await asio::post(asio::use_awaitable);

        input.reset();
        siginfo_t info{};
        EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        while (std::optional<runtime::JoinSet<Event>::Result> next = co_await tasks.join_next())
            order.push_back(next->value());
        co_return 0;
    }());
    if (order.empty())
        GTEST_SKIP() << "no pidfd: pidfd_open fails here";
    EXPECT_EQ(order, (std::vector<Event>{"SIGINT raised", "Ctrl-C", "exit"}));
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

#endif

// A program that runs until its standard input ends.
fs::path reading_program() {
#if defined(_WIN32)
    set_stand_in_task("read");
    return stand_in();
#else
    return "/bin/cat";
#endif
}

TEST(Child, EachPipeIsHandedOutOnce) {
    test_support::run_async([]() -> runtime::Async<int> {
        auto child = runtime::spawn_process(co_await asio::this_coro::executor, reading_program());
        EXPECT_TRUE(child);
        EXPECT_TRUE(child->take_stdout());
        EXPECT_FALSE(child->take_stdout());
        EXPECT_TRUE(child->take_stdin());
        EXPECT_FALSE(child->take_stdin());
        co_return (co_await child->wait())->code().value_or(-1);
    }());
}

} // namespace
