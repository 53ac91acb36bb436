// Ctrl-C is the console's CTRL_C_EVENT, which the system hands to the process's control handler
// on a thread of its own. The handler is installed at the first set-up and stays; it takes a
// Ctrl-C only while at least one waiter is registered, and otherwise leaves it, like every other
// control event, to the default handling, which ends the process. It tells each waiter straight
// on the waiter's event loop, with no wait of the system's thread pool between: a worker that
// the same Ctrl-C ends reaches the loop through such a wait, so the Ctrl-C comes first.

#include "runtime/ctrl_c.hpp"
#include "runtime/task_executor.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include <windows.h>

namespace runtime {
namespace {

// One registered waiter. The handler reads `loop` on the system's thread; everything else is
// used on the loop's thread only.
struct Waiter {
    explicit Waiter(asio::any_io_executor executor) : loop(std::move(executor)) {}

    // Marks the Ctrl-C and resumes the wait for it, if one is in progress.
    void arrive() {
        arrived = true;
        if (std::move_only_function<void()> waiting = std::exchange(resume, nullptr))
            waiting();
    }

    const asio::any_io_executor loop;
    bool arrived = false;
    std::move_only_function<void()> resume;
};

// The process's console control handler and its waiters. The handler reads them on the system's
// thread while event loops register and release waiters; it is never destroyed, as a control
// event may come while the process ends.
struct Registration {
    std::mutex mutex;
    bool handler_installed = false;
    std::vector<std::shared_ptr<Waiter>> waiters;
};

Registration& registration() {
    static Registration* const process_wide = new Registration;
    return *process_wide;
}

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT)
        return FALSE;
    Registration& registered = registration();
    const std::lock_guard lock(registered.mutex);
    if (registered.waiters.empty())
        return FALSE;
    // A waiter is released on its loop's thread under this lock, so its loop still runs.
    for (const std::shared_ptr<Waiter>& waiter : registered.waiters)
        asio::post(waiter->loop, [waiter] { waiter->arrive(); });
    return TRUE;
}

IoResult<void> register_waiter(std::shared_ptr<Waiter> waiter) {
    Registration& registered = registration();
    const std::lock_guard lock(registered.mutex);
    if (!registered.handler_installed) {
        if (!::SetConsoleCtrlHandler(on_console_event, TRUE))
            return std::unexpected(IoError::last_os_error());
        registered.handler_installed = true;
    }
    registered.waiters.push_back(std::move(waiter));
    return {};
}

void unregister_waiter(const std::shared_ptr<Waiter>& waiter) {
    Registration& registered = registration();
    const std::lock_guard lock(registered.mutex);
    std::erase(registered.waiters, waiter);
}

} // namespace

struct CtrlCNotification::State {
    explicit State(const asio::any_io_executor& executor)
        : waiter(std::make_shared<Waiter>(executor)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (registered)
            unregister_waiter(waiter);
        // A Ctrl-C already on its way to the loop finds nothing to resume.
        waiter->resume = nullptr;
    }

    std::shared_ptr<Waiter> waiter;
    bool registered = false;
};

void CtrlCNotification::StateDeleter::operator()(State* state) const noexcept {
    delete state;
}

IoResult<CtrlCNotification> CtrlCNotification::set_up(const asio::any_io_executor& executor) {
    std::unique_ptr<State, StateDeleter> state(new State(event_loop_executor(executor)));
    if (IoResult<void> registered = register_waiter(state->waiter); !registered)
        return std::unexpected(std::move(registered.error()));
    state->registered = true;
    return CtrlCNotification(std::move(state));
}

Async<IoResult<void>> CtrlCNotification::wait() {
    Waiter& waiter = *state_->waiter;
    if (!waiter.arrived)
        co_await wait_in_task<void()>(
            [&waiter](auto handler) { waiter.resume = std::move(handler); },
            [&waiter] { waiter.resume = nullptr; });
    co_return IoResult<void>{};
}

} // namespace runtime
