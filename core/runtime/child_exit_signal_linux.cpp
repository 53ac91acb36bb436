// SIGCHLD on Linux. The handler does two things, both safe inside a signal handler: it reaps the
// children that were released while they ran, each on its own pid (never a wait for any child,
// which would take the exit of a child that someone still waits for), and it writes to the
// eventfds that the waiters for a child's exit watch where there is no pidfd, one each.
//
// The released children are kept in a table of pids that the handler reads on whichever thread
// the signal arrives, without a lock. A pid is taken out of the table before it is reaped, by
// whoever takes it first, so a pid is reaped once and never after it could have been reused.

#include "runtime/child_exit_posix.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/wait.h>

namespace runtime::child_exit {
namespace {

// Children released before their end and not reaped yet; 0 marks a free entry. A supervisor
// releases a running child only when it cannot wait for it or when it shuts down, so few are
// ever here at once. A child released while the table is full is left alone: it becomes a
// zombie when it ends, until this process ends.
constexpr std::size_t released_capacity = 256;
std::array<std::atomic<pid_t>, released_capacity> released_children{};
constinit SignalWakeUps exit_wake_ups;
std::once_flag handler_installed;
int handler_error = 0;

static_assert(std::atomic<pid_t>::is_always_lock_free);

// Reaps every released child that has ended.
void reap_released_children() {
    for (std::atomic<pid_t>& entry : released_children) {
        pid_t pid = entry.load();
        if (pid == 0)
            continue;
        siginfo_t info{};
        // Looked at without being reaped; ECHILD means it is gone already.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == 0)
            continue;
        if (entry.compare_exchange_strong(pid, 0))
            (void)::waitpid(pid, nullptr, WNOHANG);
    }
}

extern "C" void on_child_exit(int) {
    const int saved_errno = errno;
    reap_released_children();
    exit_wake_ups.wake_all();
    errno = saved_errno;
}

} // namespace

IoResult<void> watch_child_exits() {
    std::call_once(handler_installed, [] {
        struct sigaction action {};
        action.sa_handler = on_child_exit;
        action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGCHLD, &action, nullptr) != 0)
            handler_error = errno;
    });
    if (handler_error != 0)
        return std::unexpected(IoError::from_os(handler_error));
    return {};
}

IoResult<SignalWakeUps::WakeUp> exit_notifications() {
    return exit_wake_ups.take();
}

void reap_when_ended(pid_t pid) {
    for (std::atomic<pid_t>& entry : released_children) {
        pid_t free = 0;
        if (entry.compare_exchange_strong(free, pid)) {
            // It may have ended before it was here, its SIGCHLD already handled.
            reap_released_children();
            return;
        }
    }
}

} // namespace runtime::child_exit
