#include "runtime/blocking_pool.hpp"
#include "runtime/runtime.hpp"
#include "runtime/spin_budget.hpp"
#include "runtime/thread_parking.hpp"
#include "support/run_async.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using runtime::Async;
using runtime::BlockingPool;
using runtime::BlockingThreads;
using runtime::park_while_equal;
using runtime::Runtime;
using runtime::RuntimeSettings;
using runtime::spawn_blocking;
using runtime::SpinBudget;
using runtime::unpark_all;
using test_support::run_async;

// Work for longer than any spin lasts, so that whoever waits for it parks: every spin ends within
// the ceiling's rounds, each at least one pause.
void outlast_any_spin() {
    for (std::uint32_t i = 0; i < 64 * SpinBudget::ceiling; ++i)
        runtime::spin_pause();
}

// Jobs one after another, some quick and some that outlast the loop's spin (the loop parks and
// a finished job must wake it), with stretches in which the loop itself works for longer than the
// pool's threads spin (they park, and the next job must wake one).
Async<std::uint64_t> jobs_that_outlast_the_spins(std::uint64_t count) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % 3 == 2)
            outlast_any_spin();
        sum += co_await spawn_blocking([i] {
            if (i % 3 == 1)
                outlast_any_spin();
            return i;
        });
    }
    co_return sum;
}

TEST(BlockingPool, NoWakeUpIsLostWhenJobsOutlastTheSpins) {
    auto runtime = Runtime::build(RuntimeSettings{1, 2});
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->block_on(jobs_that_outlast_the_spins(60)), 60u * 59 / 2);
    // The same without a runtime: the event loop gets threads of its own and is woken for every
    // finished job.
    EXPECT_EQ(run_async(jobs_that_outlast_the_spins(30)), 30u * 29 / 2);
}

Async<std::uint64_t> quick_jobs(std::uint64_t first, std::uint64_t count) {
    std::uint64_t sum = 0;
    for (std::uint64_t i = first; i < first + count; ++i)
        sum += co_await spawn_blocking([i] { return i; });
    co_return sum;
}

// Coroutines that run many jobs at once, more than there are threads, and the one that waits for
// them all, which keeps its own jobs coming meanwhile.
Async<std::uint64_t> many_jobs_at_once(int coroutines, std::uint64_t jobs_each) {
    auto executor = co_await asio::this_coro::executor;
    auto sums = std::make_shared<std::vector<std::uint64_t>>();
    for (int c = 0; c < coroutines; ++c)
        asio::co_spawn(executor, quick_jobs(c * jobs_each, jobs_each),
                       [sums](std::exception_ptr, std::uint64_t sum) { sums->push_back(sum); });
    std::uint64_t own = 0;
    while (sums->size() < static_cast<std::size_t>(coroutines))
        own += co_await spawn_blocking([] { return std::uint64_t{1}; });
    std::uint64_t total = 0;
    for (std::uint64_t sum : *sums)
        total += sum;
    co_return own > 0 ? total : 0;
}

TEST(BlockingPool, ManyJobsAtOnceAllComeBack) {
    const std::uint64_t jobs = 16 * 2000;
    auto runtime = Runtime::build(RuntimeSettings{1, 3});
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->block_on(many_jobs_at_once(16, 2000)), jobs * (jobs - 1) / 2);
    EXPECT_EQ(run_async(many_jobs_at_once(8, 500)), 4000u * 3999 / 2);
}

// A count that threads wait on until it reaches a value. It parks the way the pool does: the
// standard library's atomic wait of the Windows toolchain can miss a notification.
class Count {
public:
    void add() {
        value_.fetch_add(1);
        unpark_all(value_);
    }
    void wait_until(std::uint32_t target) {
        for (std::uint32_t seen = value_.load(); seen < target; seen = value_.load())
            park_while_equal(value_, seen);
    }

private:
    std::atomic<std::uint32_t> value_{0};
};

TEST(BlockingPool, FinishedJobsResumeTheirWaitersInTheOrderTheyFinished) {
    // One thread, so the jobs run and finish in the order they were submitted; the first one
    // holds the thread until every job has been submitted, and the event loop does not run until
    // all have finished, so it takes them back all at once.
    asio::io_context loop;
    BlockingThreads threads(1);
    asio::use_service<BlockingPool>(loop).attach(threads);
    Count release;
    Count finished;
    std::vector<int> resumed;
    const int count = 20;
    for (int i = 0; i < count; ++i)
        asio::co_spawn(
            loop,
            [&, i]() -> Async<void> {
                co_await spawn_blocking([&, i] {
                    if (i == 0)
                        release.wait_until(1);
                    finished.add();
                    return i;
                });
                resumed.push_back(i);
            },
            asio::detached);
    loop.poll();
    release.add();
    finished.wait_until(count);
    loop.run();

    std::vector<int> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(i);
    EXPECT_EQ(resumed, expected);
}

TEST(BlockingPool, ShutdownReleasesAWaiterWhoseJobFinishedWithoutResumingIt) {
    auto runtime = Runtime::build(RuntimeSettings{1, 1});
    ASSERT_TRUE(runtime);
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    Count release;
    bool resumed = false;
    asio::co_spawn(
        runtime->main_context(),
        [&, token = std::move(token)]() -> Async<void> {
            co_await spawn_blocking([&] {
                release.wait_until(1);
                return 0;
            });
            resumed = true;
        },
        asio::detached);
    // Runs the loop until the coroutine waits for its job.
    EXPECT_TRUE(runtime->block_on([]() -> Async<int> {
        co_await asio::post(asio::use_awaitable);
        co_return 0;
    }()));
    release.add();
    runtime->shutdown();
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(watch.expired());
}

// One wait on `budget` for a partner that answers after `answer_after` rounds, as a spin looks
// for the answer once a round: whether the wait ended spinning (else it parked).
bool spin_for(SpinBudget& budget, std::uint32_t answer_after) {
    if (answer_after < budget.rounds()) {
        budget.ended_spinning(answer_after);
        return true;
    }
    budget.parked();
    return false;
}

constexpr std::uint32_t never = SpinBudget::ceiling;
constexpr std::uint32_t quickly = SpinBudget::ceiling / 4;

TEST(SpinBudget, AWaiterWhosePartnerAnswersQuicklyKeepsSpinningThroughARareLateAnswer) {
    SpinBudget budget;
    for (int wait = 0; wait < 1000; ++wait) {
        // Every tenth answer comes too late to be spun for.
        if (wait % 10 == 9)
            (void)spin_for(budget, never);
        else
            EXPECT_TRUE(spin_for(budget, quickly)) << "wait " << wait;
    }
}

TEST(SpinBudget, AWaiterWhosePartnerIsSlowComesDownToTheFloorAndProbesSeldom) {
    SpinBudget budget;
    for (int wait = 0; wait < 100; ++wait)
        (void)spin_for(budget, never);
    EXPECT_EQ(budget.limit(), SpinBudget::floor);
    int longer_than_the_floor = 0;
    for (int wait = 0; wait < 100; ++wait) {
        longer_than_the_floor += budget.rounds() > SpinBudget::floor;
        (void)spin_for(budget, never);
    }
    EXPECT_LT(longer_than_the_floor, 5);
}

TEST(SpinBudget, AProbeFindsAPartnerThatHasBecomeQuickAgain) {
    SpinBudget budget;
    for (int wait = 0; wait < 200; ++wait)
        (void)spin_for(budget, never);
    int first_answered = -1;
    for (int wait = 0; wait < 200; ++wait) {
        const bool answered = spin_for(budget, quickly);
        if (answered && first_answered < 0)
            first_answered = wait;
        // From the probe that found it on, every wait ends spinning.
        EXPECT_TRUE(first_answered < 0 || answered) << "wait " << wait;
    }
    EXPECT_GE(first_answered, 0);
    EXPECT_LT(first_answered, 100);
}

} // namespace
