// Ctrl-C is SIGINT. The handler counts each one and writes to an eventfd; every waiter watches a
// descriptor of that eventfd with the reactor, so a Ctrl-C wakes its waiter as directly as any
// other readiness (the exit of a child among them) and in the order in which they happened. The
// handler is installed while at least one waiter is registered; with none, SIGINT has its
// default action again and ends the process.

#include "runtime/ctrl_c.hpp"
#include "runtime/owned_handle.hpp"
#include "runtime/readable_posix.hpp"
#include "runtime/task_executor.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace runtime {
namespace {

// The process's Ctrl-C registration. The counts and the eventfd are read by the signal handler,
// on whichever thread the signal arrives; everything else happens on the event loop's thread.
std::atomic<std::uint64_t> ctrl_c_count{0};
std::atomic<int> notification_fd{-1};
int registered_waiters = 0;

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_ctrl_c(int) {
    const int saved_errno = errno;
    ctrl_c_count.fetch_add(1);
    if (const int fd = notification_fd.load(); fd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
    errno = saved_errno;
}

// A descriptor of the process's notification eventfd, made on first use and kept for the rest
// of the process.
IoResult<OwnedHandle> watch_notifications() {
    int fd = notification_fd.load();
    if (fd < 0) {
        fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            return std::unexpected(IoError::last_os_error());
        notification_fd.store(fd);
    }
    OwnedHandle copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return std::unexpected(IoError::last_os_error());
    return copy;
}

IoResult<void> register_waiter() {
    if (registered_waiters == 0) {
        struct sigaction action {};
        action.sa_handler = on_ctrl_c;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGINT, &action, nullptr) != 0)
            return std::unexpected(IoError::last_os_error());
    }
    ++registered_waiters;
    return {};
}

void unregister_waiter() {
    if (--registered_waiters == 0)
        (void)std::signal(SIGINT, SIG_DFL);
}

} // namespace

struct CtrlCNotification::State {
    State(const asio::any_io_executor& executor, std::uint64_t count_at_set_up)
        : notifications(executor), seen(count_at_set_up) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (registered)
            unregister_waiter();
    }

    asio::posix::stream_descriptor notifications;
    // The count of Ctrl-Cs at the set-up: the wait ends at the next one.
    std::uint64_t seen;
    bool registered = false;
};

IoResult<CtrlCNotification> CtrlCNotification::set_up(const asio::any_io_executor& executor) {
    std::unique_ptr<State, StateDeleter> state(
        new State(event_loop_executor(executor), ctrl_c_count.load()));
    IoResult<OwnedHandle> watched = watch_notifications();
    if (!watched)
        return std::unexpected(std::move(watched.error()));
    std::error_code error;
    state->notifications.assign(static_cast<int>(watched->native()), error);
    if (error)
        return std::unexpected(IoError::from_error_code(error));
    (void)watched->release();
    if (IoResult<void> registered = register_waiter(); !registered)
        return std::unexpected(std::move(registered.error()));
    state->registered = true;
    return CtrlCNotification(std::move(state));
}

void CtrlCNotification::StateDeleter::operator()(State* state) const noexcept {
    delete state;
}

Async<IoResult<void>> CtrlCNotification::wait() {
    State& state = *state_;
    for (;;) {
        // Looked at before each wait: a Ctrl-C that came before the wait began has made its
        // change of readiness already.
        if (ctrl_c_count.load() != state.seen)
            co_return IoResult<void>{};
        if (IoResult<> readable = co_await wait_readable(state.notifications); !readable)
            co_return std::unexpected(std::move(readable.error()));
    }
}

} // namespace runtime
