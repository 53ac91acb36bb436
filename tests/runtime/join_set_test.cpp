/*
 * Tests runtime::JoinSet on a single-threaded asio event loop. Tasks spawned on an executor come
 * back from join_next in the order they finish, and a task that throws comes back as an error and
 * is reported on standard error. Spawning only queues a task, and releasing the set destroys the
 * unfinished coroutines without resuming them. yield_turns sets how long each task runs by
 * counting trips through the loop's queue, and run_on_loop drives each test body until the loop
 * runs dry. The last test awaits wait_in_task outside any JoinSet task.
 */
#include "runtime/join_set.hpp"
#include "runtime/task_executor.hpp"
#include "text/text_sink.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using runtime::Async;
using runtime::JoinSet;

// Lets the event loop run `turns` other handlers before going on.
Async<void> yield_turns(int turns) {
    // Each post suspends the coroutine behind the handlers already queued, so of tasks started
    // together the one with fewer turns finishes first.
    for (int i = 0; i < turns; ++i)
        co_await asio::post(asio::use_awaitable);
}

Async<int> value_after(int turns, int value) {
    co_await yield_turns(turns);
    co_return value;
}

// Runs `body` on a fresh event loop until nothing is left to run.
template <class Body>
void run_on_loop(asio::io_context& context, Body body) {
    bool done = false;
    // Rethrowing inside the completion handler lets the body's exception leave context.run() and
    // fail the test; done is set only on a normal finish.
    asio::co_spawn(context, body(), [&](std::exception_ptr error) {
        if (error)
            std::rethrow_exception(error);
        done = true;
    });
    context.run();
    // Fails when the loop ran out of work while the body was still suspended, for example in a
    // join_next that nothing will ever complete.
    ASSERT_TRUE(done);
}

TEST(JoinSet, GivesResultsInFinishingOrderThenNothing) {
    asio::io_context context;
    JoinSet<int> set;
    std::vector<int> order;
    run_on_loop(context, [&]() -> Async<void> {
        const auto executor = co_await asio::this_coro::executor;
        // Ids count from 1 in spawn order within this set.
        EXPECT_EQ(set.spawn(executor, value_after(5, 1)).value, 1u);
        EXPECT_EQ(set.spawn(executor, value_after(1, 2)).value, 2u);
        EXPECT_EQ(set.spawn(executor, value_after(3, 3)).value, 3u);
        // An empty optional ends the loop once no task is left; otherwise the result has_value
        // when the task returned normally.
        while (auto next = co_await set.join_next()) {
            EXPECT_TRUE(next->has_value());
            order.push_back(next->value());
        }
    });
    // Turns 5, 1 and 3 finish in the order 1, 3, 5, which gives the values 2, 3, 1.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
}

TEST(JoinSet, AnEmptySetSaysSoAtOnce) {
    asio::io_context context;
    JoinSet<int> set;
    run_on_loop(context, [&]() -> Async<void> { EXPECT_FALSE(co_await set.join_next()); });
}

Async<int> mark_and_give(bool& ran, int value) {
    ran = true;
    co_return value;
}

// mark_and_give sets the flag on its first step, so a flag still false after spawn shows the task
// was only queued.
TEST(JoinSet, SpawningNeverRunsTheTaskInPlace) {
    asio::io_context context;
    JoinSet<int> set;
    bool ran = false;
    run_on_loop(context, [&]() -> Async<void> {
        set.spawn(co_await asio::this_coro::executor, mark_and_give(ran, 1));
        EXPECT_FALSE(ran);
        const auto next = co_await set.join_next();
        EXPECT_TRUE(ran);
        EXPECT_EQ(next->value(), 1);
    });
}

TEST(JoinSet, AFinishedResultIsTakenBeforeAJustSpawnedTaskRuns) {
    asio::io_context context;
    JoinSet<int> set;
    bool second_ran = false;
    run_on_loop(context, [&]() -> Async<void> {
        const auto executor = co_await asio::this_coro::executor;
        set.spawn(executor, value_after(0, 1));
        // Three turns let the zero-turn first task finish before the second one is spawned.
        co_await yield_turns(3);
        set.spawn(executor, mark_and_give(second_ran, 2));
        // The ready result is handed out before the loop gets a turn, so the second task has not
        // started.
        const auto first = co_await set.join_next();
        EXPECT_FALSE(second_ran);
        EXPECT_EQ(first->value(), 1);
        // Releasing the set now: the second task never runs.
        set.abort_all();
        EXPECT_FALSE(co_await set.join_next());
    });
    // Checked again after the loop drained: the aborted task was dropped, not run late.
    EXPECT_FALSE(second_ran);
}

// One post before throwing makes this task finish after throw_number, which throws on its first
// step even though it was spawned second.
Async<int> throw_text() {
    co_await asio::post(asio::use_awaitable);
    throw std::runtime_error("boom \"quoted\"");
}

Async<int> throw_number() {
    throw 7;
    co_return 0;
}

TEST(JoinSet, APanickingTaskGivesAJoinErrorAndIsReported) {
    asio::io_context context;
    JoinSet<int> set;
    std::vector<std::string> printed;
    // The set writes one report line to standard error for each task that throws.
    testing::internal::CaptureStderr();
    run_on_loop(context, [&]() -> Async<void> {
        const auto executor = co_await asio::this_coro::executor;
        set.spawn(executor, throw_text());
        set.spawn(executor, throw_number());
        set.spawn(executor, value_after(4, 3));
        while (auto next = co_await set.join_next()) {
            if (next->has_value())
                printed.push_back(std::to_string(next->value()));
            else
                printed.push_back(text::debug_string(next->error()));
        }
    });
    const std::string reports = testing::internal::GetCapturedStderr();
    // Order is id 2 (throws at once), then id 1 (after one post), then the value 3 (after four
    // turns). A thrown int prints with only its id; a std::runtime_error also carries its escaped
    // what() text.
    EXPECT_EQ(printed,
              (std::vector<std::string>{"JoinError::Panic(Id(2), ..)",
                                        R"(JoinError::Panic(Id(1), "boom \"quoted\"", ..))", "3"}));
    EXPECT_EQ(reports, "task 2 panicked\ntask 1 panicked: boom \"quoted\"\n");
}

// A timer set to time_point::max never fires, so this task stays suspended inside wait_in_task
// until it is destroyed.
Async<int> hold_forever(std::shared_ptr<int> owned, bool& resumed) {
    asio::steady_timer timer(co_await asio::this_coro::executor,
                             asio::steady_timer::time_point::max());
    co_await runtime::wait_in_task<void(std::error_code)>(
        [&timer](auto handler) { timer.async_wait(std::move(handler)); },
        [&timer] { timer.cancel(); });
    resumed = true;
    co_return *owned;
}

// 1000 posts keep this task in the loop's queue, not waiting on I/O, when the set is released
// after 10 turns.
Async<int> hold_queued(std::shared_ptr<int> owned, bool& resumed) {
    co_await yield_turns(1000);
    resumed = true;
    co_return *owned;
}

TEST(JoinSet, ReleasingTheSetDestroysUnfinishedTasksAtOnceWithoutResumingThem) {
    asio::io_context context;
    auto never_ran = std::make_shared<int>(1);
    auto waiting = std::make_shared<int>(2);
    auto queued = std::make_shared<int>(3);
    // The weak pointers show whether the ints, moved into the tasks, have been freed.
    const std::weak_ptr<int> never_ran_watch = never_ran, waiting_watch = waiting,
                             queued_watch = queued;
    bool first_ran = false, waiting_resumed = false, queued_resumed = false;
    // An optional lets the coroutine destroy the set partway through with reset.
    std::optional<JoinSet<int>> set(std::in_place);

    asio::co_spawn(
        context,
        [&]() -> Async<void> {
            const auto executor = co_await asio::this_coro::executor;
            set->spawn(executor, hold_forever(std::move(waiting), waiting_resumed));
            set->spawn(executor, hold_queued(std::move(queued), queued_resumed));
            co_await yield_turns(10);
            // Spawned just before the reset, so this task is never resumed even once.
            set->spawn(executor, [](std::shared_ptr<int> owned, bool& ran) -> Async<int> {
                ran = true;
                co_return *owned;
            }(std::move(never_ran), first_ran));
            // The three checks below run right after the reset with no turn of the loop, so
            // destroying the set must free each task's frame and arguments synchronously.
            set.reset();
            // Everything the tasks owned is gone by now.
            EXPECT_TRUE(never_ran_watch.expired());
            EXPECT_TRUE(waiting_watch.expired());
            EXPECT_TRUE(queued_watch.expired());
        },
        [](std::exception_ptr error) {
            if (error)
                std::rethrow_exception(error);
        });
    context.run();
    EXPECT_FALSE(first_ran);
    EXPECT_FALSE(waiting_resumed);
    EXPECT_FALSE(queued_resumed);
}

TEST(JoinSet, AWaitOutsideATaskCompletesAsAPlainOperation) {
    asio::io_context context;
    run_on_loop(context, [&]() -> Async<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(0));
        // Outside a task, the operation still completes and its handler's arguments come back as a
        // tuple; the error_code is empty because the timer expired and was not cancelled.
        const auto [error] = co_await runtime::wait_in_task<void(std::error_code)>(
            [&timer](auto handler) { timer.async_wait(std::move(handler)); },
            [&timer] { timer.cancel(); });
        EXPECT_FALSE(error);
    });
}

} // namespace
