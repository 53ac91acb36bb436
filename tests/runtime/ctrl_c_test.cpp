#include "runtime/ctrl_c.hpp"
#include "support/run_async.hpp"

#include <asio/this_coro.hpp>
#include <csignal>
#include <gtest/gtest.h>

namespace {

bool sigint_has_default_action() {
    struct sigaction current {};
    ::sigaction(SIGINT, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(CtrlCNotification, TakesCtrlCOnlyWhileAWaiterIsRegistered) {
    // A test runner may have started this process with Ctrl-C ignored.
    std::signal(SIGINT, SIG_DFL);
    const bool completed = test_support::run_async([]() -> runtime::Async<bool> {
        auto notification = runtime::CtrlCNotification::set_up(co_await asio::this_coro::executor);
        EXPECT_TRUE(notification);
        EXPECT_FALSE(sigint_has_default_action());
        // Taken by the waiter, so the test process goes on.
        std::raise(SIGINT);
        co_return static_cast<bool>(co_await notification->wait());
    }());
    EXPECT_TRUE(completed);
    EXPECT_TRUE(sigint_has_default_action());
}

} // namespace
