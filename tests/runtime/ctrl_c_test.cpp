#include "runtime/ctrl_c.hpp"
#include "support/run_async.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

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

TEST(CtrlCNotification, AWaiterAfterAnEarlierCtrlCSleepsUntilTheNextOne) {
    std::signal(SIGINT, SIG_DFL);
    asio::io_context loop;
    // The first waiter takes a Ctrl-C and goes.
    std::optional<bool> first;
    asio::co_spawn(
        loop,
        []() -> runtime::Async<bool> {
            auto notification =
                runtime::CtrlCNotification::set_up(co_await asio::this_coro::executor);
            std::raise(SIGINT);
            co_return notification&& co_await notification->wait();
        },
        [&](std::exception_ptr, bool taken) { first = taken; });
    loop.run();
    ASSERT_EQ(first, true);

    // The second one, set up later, is not woken by what the first Ctrl-C left behind.
    std::optional<runtime::CtrlCNotification> notification =
        std::move(runtime::CtrlCNotification::set_up(loop.get_executor()).value());
    bool woken = false;
    asio::co_spawn(
        loop,
        [&]() -> runtime::Async<void> { woken = static_cast<bool>(co_await notification->wait()); },
        asio::detached);
    loop.restart();
    // Not a wait for a condition: the span in which a sleeping wait runs next to no handler and
    // one that wakes again and again runs thousands.
    const std::size_t handlers = loop.run_for(std::chrono::milliseconds(100));
    EXPECT_LT(handlers, 10u);
    EXPECT_FALSE(woken);
    std::raise(SIGINT);
    loop.run();
    EXPECT_TRUE(woken);
    notification.reset();
    EXPECT_TRUE(sigint_has_default_action());
}

} // namespace
