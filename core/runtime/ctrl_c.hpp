#pragma once

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"

#include <asio/any_io_executor.hpp>
#include <memory>
#include <utility>

namespace runtime {

// One waiter for the console's Ctrl-C. While a waiter is registered a Ctrl-C is taken by it
// instead of ending the process; with no waiter registered, the system's default handling
// applies again.
class CtrlCNotification {
public:
    // Installs the process's handler if needed and registers one waiter, whose wait completes
    // on `executor`'s loop.
    [[nodiscard]] static IoResult<CtrlCNotification> set_up(const asio::any_io_executor& executor);

    CtrlCNotification(CtrlCNotification&&) noexcept = default;
    CtrlCNotification& operator=(CtrlCNotification&&) noexcept = default;
    // Gives up the registration.
    ~CtrlCNotification() = default;

    // Waits for the first Ctrl-C after the set-up.
    Async<IoResult<void>> wait();

private:
    // What the registration is made of on this system, and its release, beside it.
    struct State;
    struct StateDeleter {
        void operator()(State* state) const noexcept;
    };
    explicit CtrlCNotification(std::unique_ptr<State, StateDeleter> state)
        : state_(std::move(state)) {}

    std::unique_ptr<State, StateDeleter> state_;
};

} // namespace runtime
