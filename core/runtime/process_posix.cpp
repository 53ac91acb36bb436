// Child processes on Linux: posix_spawn with two pipes on descriptors 0 and 1, and a pidfd that
// the reactor watches for the exit. posix_spawn (not posix_spawnp) takes the path as it is.

#include "runtime/process.hpp"
#include "runtime/readable_posix.hpp"
#include "runtime/task_executor.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

extern char** environ;

namespace runtime {
namespace {

// Both ends of a new pipe, closed at exec.
IoResult<std::pair<OwnedHandle, OwnedHandle>> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::unexpected(IoError::last_os_error());
    return std::pair(OwnedHandle(ends[0]), OwnedHandle(ends[1]));
}

// Moves `handle` above the standard descriptors, so that placing the child's ends on 0 and 1
// cannot overwrite one of them.
// A descriptor that refers to the process `pid` and becomes readable when it ends. Called
// through syscall(), since this C library's declaration of pidfd_open lacks C linkage.
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

IoResult<void> raise_above_standard(OwnedHandle& handle) {
    if (handle.native() > STDERR_FILENO)
        return {};
    const int moved =
        ::fcntl(static_cast<int>(handle.native()), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return std::unexpected(IoError::last_os_error());
    handle = OwnedHandle(moved);
    return {};
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }

    IoResult<void> place(const OwnedHandle& handle, int target) {
        if (const int error = ::posix_spawn_file_actions_adddup2(
                &actions_, static_cast<int>(handle.native()), target))
            return std::unexpected(IoError::from_os(error));
        return {};
    }

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The child starts with the default action for Ctrl-C, whatever this process inherited: a
// supervisor started with SIGINT ignored (a background job of a script) still watches Ctrl-C,
// and its worker must then end on it as well, not outlive it.
class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }

    IoResult<void> default_ctrl_c() {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        if (const int error = ::posix_spawnattr_setsigdefault(&attributes_, &defaults))
            return std::unexpected(IoError::from_os(error));
        if (const int error = ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF))
            return std::unexpected(IoError::from_os(error));
        return {};
    }

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

} // namespace

struct Child::State {
    State(const asio::any_io_executor& executor, OwnedHandle stdin_end, OwnedHandle stdout_end)
        : stdin_end(std::move(stdin_end)), stdout_end(std::move(stdout_end)), exit(executor) {}

    std::optional<ChildStdin> stdin_end;
    std::optional<ChildStdout> stdout_end;
    // The pidfd, readable once the child has ended.
    asio::posix::stream_descriptor exit;
    // Why the exit cannot be watched, when the pidfd could not be made.
    std::optional<IoError> exit_unwatchable;
};

Child::Child(std::unique_ptr<State> state) : state_(std::move(state)) {}
Child::Child(Child&&) noexcept = default;
Child& Child::operator=(Child&&) noexcept = default;
Child::~Child() = default;

std::optional<ChildStdin> Child::take_stdin() {
    return std::exchange(state_->stdin_end, std::nullopt);
}

std::optional<ChildStdout> Child::take_stdout() {
    return std::exchange(state_->stdout_end, std::nullopt);
}

namespace {

// The child's status when it has ended, nothing while it runs. The child is reaped then.
IoResult<std::optional<ExitStatus>> reap(int pidfd) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) != 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(IoError::last_os_error());
        }
        if (info.si_pid == 0)
            return std::nullopt;
        if (info.si_code == CLD_EXITED)
            return ExitStatus::exited(info.si_status);
        return ExitStatus::without_code();
    }
}

} // namespace

Async<IoResult<ExitStatus>> Child::wait() {
    State& state = *state_;
    if (state.exit_unwatchable)
        co_return std::unexpected(*state.exit_unwatchable);
    const int pidfd = state.exit.native_handle();
    for (;;) {
        // Looked at before each wait: the reactor reports only a change of readiness, and a
        // child that ended before the wait began has made its change already.
        IoResult<std::optional<ExitStatus>> ended = reap(pidfd);
        if (!ended)
            co_return std::unexpected(std::move(ended.error()));
        if (*ended) {
            // A signal to the whole process group (a Ctrl-C) ends the child and reaches this
            // process at the same moment, but its own notification may reach the event loop a
            // poll later than the child's end. The end is handed out once the event loop has
            // taken in what was ready by then, so the two keep the order in which they came:
            // the first turn lets the loop poll, the second runs after what that poll found.
            for (int turn = 0; turn < 2; ++turn)
                co_await asio::post(asio::use_awaitable);
            co_return **ended;
        }
        if (IoResult<> readable = co_await wait_readable(state.exit); !readable)
            co_return std::unexpected(std::move(readable.error()));
    }
}

IoResult<Child> spawn_process(const asio::any_io_executor& executor,
                              const std::filesystem::path& program) {
    auto input = make_pipe();
    if (!input)
        return std::unexpected(std::move(input.error()));
    auto output = make_pipe();
    if (!output)
        return std::unexpected(std::move(output.error()));
    auto& [input_read, input_write] = *input;
    auto& [output_read, output_write] = *output;
    for (OwnedHandle* end : {&input_read, &input_write, &output_read, &output_write}) {
        if (auto raised = raise_above_standard(*end); !raised)
            return std::unexpected(std::move(raised.error()));
    }

    // dup2 clears close-on-exec on the copies at 0 and 1; every other end closes at exec.
    FileActions actions;
    if (auto placed = actions.place(input_read, STDIN_FILENO); !placed)
        return std::unexpected(std::move(placed.error()));
    if (auto placed = actions.place(output_write, STDOUT_FILENO); !placed)
        return std::unexpected(std::move(placed.error()));

    SpawnAttributes attributes;
    if (auto defaulted = attributes.default_ctrl_c(); !defaulted)
        return std::unexpected(std::move(defaulted.error()));

    const std::string path = program.native();
    char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (const int error =
            ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), arguments, environ))
        return std::unexpected(IoError::from_os(error));
    input_read.close();
    output_write.close();

    auto state = std::make_unique<Child::State>(event_loop_executor(executor),
                                                std::move(input_write), std::move(output_read));
    OwnedHandle exit(open_pidfd(pid));
    if (!exit.valid()) {
        state->exit_unwatchable = IoError::last_os_error();
        return Child(std::move(state));
    }
    std::error_code error;
    state->exit.assign(static_cast<int>(exit.native()), error);
    if (error)
        state->exit_unwatchable = IoError::from_error_code(error);
    else
        (void)exit.release();
    return Child(std::move(state));
}

} // namespace runtime
