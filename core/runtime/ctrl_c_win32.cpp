// Ctrl-C is the console's CTRL_C_EVENT, which the system hands to the process's control handler
// on a thread of its own. The handler is installed at the first set-up and stays; it takes a
// Ctrl-C only while at least one waiter is registered, by setting each waiter's event, and
// otherwise leaves it, like every other control event, to the default handling, which ends the
// process. Each waiter watches its event on its event loop.

#include "runtime/ctrl_c.hpp"
#include "runtime/task_executor.hpp"

#include <algorithm>
#include <asio/windows/object_handle.hpp>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>
#include <windows.h>

namespace runtime {
namespace {

// The process's console control handler and the events of its waiters. The handler reads them
// on the system's thread while event loops register and release waiters; it is never destroyed,
// as a control event may come while the process ends.
struct Registration {
    std::mutex mutex;
    bool handler_installed = false;
    std::vector<HANDLE> waiters;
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
    for (const HANDLE waiter : registered.waiters)
        (void)::SetEvent(waiter);
    return TRUE;
}

IoResult<void> register_waiter(HANDLE event) {
    Registration& registered = registration();
    const std::lock_guard lock(registered.mutex);
    if (!registered.handler_installed) {
        if (!::SetConsoleCtrlHandler(on_console_event, TRUE))
            return std::unexpected(IoError::last_os_error());
        registered.handler_installed = true;
    }
    registered.waiters.push_back(event);
    return {};
}

void unregister_waiter(HANDLE event) {
    Registration& registered = registration();
    const std::lock_guard lock(registered.mutex);
    std::erase(registered.waiters, event);
}

} // namespace

struct CtrlCNotification::State {
    explicit State(const asio::any_io_executor& executor) : event(executor) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (registered)
            unregister_waiter(event.native_handle());
    }

    // Set by the handler at a Ctrl-C after the set-up; it stays set until the wait takes it.
    asio::windows::object_handle event;
    bool registered = false;
};

IoResult<CtrlCNotification> CtrlCNotification::set_up(const asio::any_io_executor& executor) {
    auto state = std::make_unique<State>(event_loop_executor(executor));
    const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr)
        return std::unexpected(IoError::last_os_error());
    std::error_code error;
    state->event.assign(event, error);
    if (error) {
        (void)::CloseHandle(event);
        return std::unexpected(IoError::from_error_code(error));
    }
    if (IoResult<void> registered = register_waiter(event); !registered)
        return std::unexpected(std::move(registered.error()));
    state->registered = true;
    return CtrlCNotification(std::move(state));
}

CtrlCNotification::CtrlCNotification(std::unique_ptr<State> state) : state_(std::move(state)) {}
CtrlCNotification::CtrlCNotification(CtrlCNotification&&) noexcept = default;
CtrlCNotification& CtrlCNotification::operator=(CtrlCNotification&&) noexcept = default;
CtrlCNotification::~CtrlCNotification() = default;

Async<IoResult<void>> CtrlCNotification::wait() {
    State& state = *state_;
    const std::tuple<std::error_code> waited = co_await wait_in_task<void(std::error_code)>(
        [&state](auto handler) { state.event.async_wait(std::move(handler)); },
        [&state] { state.event.cancel(); });
    if (const std::error_code& failure = std::get<0>(waited))
        co_return std::unexpected(IoError::from_error_code(failure));
    co_return IoResult<void>{};
}

} // namespace runtime
