// Child processes on Linux: posix_spawn with two pipes on descriptors 0 and 1 and nothing else
// open, and a wait for the exit that watches a descriptor of the child where the system gives one
// (see child_exit_posix.hpp), else SIGCHLD. posix_spawn (not posix_spawnp) takes the path as it is.
// Closing every other descriptor in the child (posix_spawn_file_actions_addclosefrom_np) is a
// call of the GNU C library, and pipe2 one that POSIX systems do not all have.

#include "runtime/child_exit_posix.hpp"
#include "runtime/child_state.hpp"
#include "runtime/eintr_posix.hpp"
#include "runtime/process.hpp"
#include "runtime/readable_posix.hpp"
#include "runtime/task_executor.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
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

    // Closes every descriptor from `first` on in the child: those that this process inherited
    // without close-on-exec included, which are not the child's to have.
    IoResult<void> close_from(int first) {
        if (const int error = ::posix_spawn_file_actions_addclosefrom_np(&actions_, first))
            return std::unexpected(IoError::from_os(error));
        return {};
    }

    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The child starts with the default action for Ctrl-C, not blocked, whatever this process
// inherited: a supervisor started with SIGINT ignored (a background job of a script) or blocked
// still watches Ctrl-C, and its worker must then end on it as well, not outlive it.
class SpawnAttributes {
public:
    SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }

    IoResult<void> default_ctrl_c() {
        sigset_t ctrl_c;
        sigemptyset(&ctrl_c);
        sigaddset(&ctrl_c, SIGINT);
        if (const int error = ::posix_spawnattr_setsigdefault(&attributes_, &ctrl_c))
            return std::unexpected(IoError::from_os(error));
        // The child's mask is the calling thread's, less SIGINT.
        sigset_t mask;
        if (const int error = ::pthread_sigmask(SIG_SETMASK, nullptr, &mask))
            return std::unexpected(IoError::from_os(error));
        sigdelset(&mask, SIGINT);
        if (const int error = ::posix_spawnattr_setsigmask(&attributes_, &mask))
            return std::unexpected(IoError::from_os(error));
        if (const int error = ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF |
                                                                           POSIX_SPAWN_SETSIGMASK))
            return std::unexpected(IoError::from_os(error));
        return {};
    }

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The child's end is watched through a descriptor that becomes readable once the child may have
// ended; its exit is collected by its pid.
struct ChildProcess final : Child::State {
    ChildProcess(const asio::any_io_executor& executor, pid_t child_pid, OwnedHandle stdin_pipe,
                 OwnedHandle stdout_pipe)
        : State(std::move(stdin_pipe), std::move(stdout_pipe)), pid(child_pid), exit(executor) {}
    // A child whose exit has not been collected is left to be reaped when it ends, so that it
    // does not stay behind as a zombie; it is never stopped.
    ~ChildProcess() override {
        if (!status)
            child_exit::reap_when_ended(pid);
    }

    Async<IoResult<ExitStatus>> wait_for_exit() override;

    pid_t pid;
    // Where there is no pidfd, the wake-up that SIGCHLD writes, which `exit` watches.
    std::optional<SignalWakeUps::WakeUp> sigchld;
    // Readable once the child may have ended: a descriptor of the child, or of `sigchld`.
    // Released before it.
    asio::posix::stream_descriptor exit;
};

// The child's status when it has ended, nothing while it runs. The child is reaped then. This
// process's only other reaper, the SIGCHLD handler, takes only released children.
IoResult<std::optional<ExitStatus>> collect(pid_t pid) {
    siginfo_t info{};
    if (retry_on_eintr(
            [&] { return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG); }) != 0)
        return std::unexpected(IoError::last_os_error());
    if (info.si_pid == 0)
        return std::nullopt;
    if (info.si_code == CLD_EXITED)
        return ExitStatus::exited(info.si_status);
    return ExitStatus::without_code();
}

Async<IoResult<ExitStatus>> ChildProcess::wait_for_exit() {
    for (;;) {
        // Looked at before each wait: the reactor reports only a change of readiness, and a
        // child that ended before the wait began has made its change already. A SIGCHLD wake-up
        // is drained first, so that the wait sleeps until the next SIGCHLD: one that comes
        // after the drain makes it readable again.
        if (sigchld)
            sigchld->drain();
        IoResult<std::optional<ExitStatus>> ended = collect(pid);
        if (!ended)
            co_return std::unexpected(std::move(ended.error()));
        if (*ended)
            co_return **ended;
        if (IoResult<> readable = co_await wait_readable(exit); !readable)
            co_return std::unexpected(std::move(readable.error()));
    }
}

// What becomes readable when the child may have ended: a descriptor of the child where the
// system gives one, else a wake-up of SIGCHLD, which the child then keeps.
IoResult<OwnedHandle> watch_exit(ChildProcess& child) {
    if (IoResult<OwnedHandle> descriptor = child_exit::open_child_descriptor(child.pid))
        return descriptor;
    IoResult<SignalWakeUps::WakeUp> sigchld = child_exit::exit_notifications();
    if (!sigchld)
        return std::unexpected(std::move(sigchld.error()));
    child.sigchld.emplace(std::move(*sigchld));
    return child.sigchld->watched();
}

} // namespace

IoResult<Child> spawn_process(const asio::any_io_executor& executor,
                              const std::filesystem::path& program) {
    // In place before the child can end, so that no end goes unnoticed.
    if (auto watched = child_exit::watch_child_exits(); !watched)
        return std::unexpected(std::move(watched.error()));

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

    // dup2 clears close-on-exec on the copies at 0 and 1; every descriptor above 2 is closed.
    FileActions actions;
    if (auto placed = actions.place(input_read, STDIN_FILENO); !placed)
        return std::unexpected(std::move(placed.error()));
    if (auto placed = actions.place(output_write, STDOUT_FILENO); !placed)
        return std::unexpected(std::move(placed.error()));
    if (auto closed = actions.close_from(STDERR_FILENO + 1); !closed)
        return std::unexpected(std::move(closed.error()));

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

    auto state = std::make_unique<ChildProcess>(event_loop_executor(executor), pid,
                                                std::move(input_write), std::move(output_read));
    IoResult<OwnedHandle> exit = watch_exit(*state);
    if (!exit) {
        state->exit_unwatchable = std::move(exit.error());
        return Child(std::move(state));
    }
    std::error_code error;
    state->exit.assign(static_cast<int>(exit->native()), error);
    if (error)
        state->exit_unwatchable = IoError::from_error_code(error);
    else
        (void)exit->release();
    return Child(std::move(state));
}

} // namespace runtime
