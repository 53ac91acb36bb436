// Ctrl-C is SIGINT. The handler counts each one and writes to the eventfd of every waiter, which
// the waiter watches with the reactor, so a Ctrl-C wakes its waiter as directly as any other
// readiness (the exit of a child among them) and in the order in which they happened. The
// handler is installed while at least one waiter is registered; with none, SIGINT has its
// default action again and ends the process.

#include "runtime/ctrl_c.hpp"
#include "runtime/owned_handle.hpp"
#include "runtime/readable_posix.hpp"
#include "runtime/signal_wake_ups_linux.hpp"
#include "runtime/task_executor.hpp"

#include <asio/posix/stream_descriptor.hpp>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

namespace runtime {
namespace {

// The process's Ctrl-C registration. The count and the waiters' eventfds are read by the signal
// handler, on whichever thread the signal arrives; everything else happens on the event loop's
// thread.
std::atomic<std::uint64_t> ctrl_c_count{0};
constinit SignalWakeUps ctrl_c_wake_ups;
int registered_waiters = 0;

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

extern "C" void on_ctrl_c(int) {
    const int saved_errno = errno;
    ctrl_c_count.fetch_add(1);
    ctrl_c_wake_ups.wake_all();
    errno = saved_errno;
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
    State(const asio::any_io_executor& executor, SignalWakeUps::WakeUp taken,
          std::uint64_t count_at_set_up)
        : wake_up(std::move(taken)), notifications(executor), seen(count_at_set_up) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (registered)
            unregister_waiter();
    }

    SignalWakeUps::WakeUp wake_up;
    // Watches the wake-up's eventfd; released before it.
    asio::posix::stream_descriptor notifications;
    // The count of Ctrl-Cs at the set-up: the wait ends at the next one.
    std::uint64_t seen;
    bool registered = false;
};

IoResult<CtrlCNotification> CtrlCNotification::set_up(const asio::any_io_executor& executor) {
    // A Ctrl-C that comes before the count is read is not this waiter's.
    IoResult<SignalWakeUps::WakeUp> wake_up = ctrl_c_wake_ups.take();
    if (!wake_up)
        return std::unexpected(std::move(wake_up.error()));
    std::unique_ptr<State, StateDeleter> state(
        new State(event_loop_executor(executor), std::move(*wake_up), ctrl_c_count.load()));
    IoResult<OwnedHandle> watched = state->wake_up.watched();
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
        // Drained and then looked at before each wait: a Ctrl-C that came before the wait began
        // has made its change of readiness already, and one that comes after the drain makes
        // the eventfd readable again.
        state.wake_up.drain();
        if (ctrl_c_count.load() != state.seen)
            co_return IoResult<void>{};
        if (IoResult<> readable = co_await wait_readable(state.notifications); !readable)
            co_return std::unexpected(std::move(readable.error()));
    }
}

} // namespace runtime
