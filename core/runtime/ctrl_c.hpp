#pragma once

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"

#include <asio/any_io_executor.hpp>
#include <memory>

namespace runtime {

// One waiter for the console's Ctrl-C. While a waiter is registered a Ctrl-C is taken by it
// instead of ending the process; with no waiter registered, the system's default handling
// applies again.
class CtrlCNotification {
public:
    // Installs the process's handler if needed and registers one waiter, whose wait completes
    // on `executor`'s loop.
    static IoResult<CtrlCNotification> set_up(const asio::any_io_executor& executor);

    CtrlCNotification(CtrlCNotification&&) noexcept;
    CtrlCNotification& operator=(CtrlCNotification&&) noexcept;
    // Gives up the registration.
    ~CtrlCNotification();

    // Waits for the first Ctrl-C after the set-up.
    Async<IoResult<void>> wait();

private:
    struct State;
    explicit CtrlCNotification(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace runtime
