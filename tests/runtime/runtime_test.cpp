#include "runtime/blocking_pool.hpp"
#include "runtime/processor_count.hpp"
#include "runtime/runtime.hpp"
#include "support/platform.hpp"
#include "text/text_sink.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

using runtime::Async;
using runtime::Runtime;
using runtime::RuntimeSettings;

class WorkerThreadsVariable : public testing::Test {
protected:
    void TearDown() override { test_support::unset_environment("RUNTIME_WORKER_THREADS"); }
};

TEST_F(WorkerThreadsVariable, FixesTheNumberOfWorkerThreads) {
    test_support::set_environment("RUNTIME_WORKER_THREADS", "3");
    const auto settings = RuntimeSettings::from_environment();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->worker_threads, 3u);
}

// One per processor that the process may use, which can be fewer than the machine has (under
// taskset, say).
TEST_F(WorkerThreadsVariable, DefaultsToOnePerProcessor) {
    test_support::unset_environment("RUNTIME_WORKER_THREADS");
    const auto settings = RuntimeSettings::from_environment();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->worker_threads, runtime::available_processors());
}

TEST_F(WorkerThreadsVariable, AnythingButAPositiveIntegerFailsTheBuild) {
    for (const char* value : {"0", "-1", "two", "", "4 ", "99999999999999999999999"}) {
#if defined(_WIN32)
        // The C runtime of Windows holds no variable set to nothing.
        if (*value == '\0')
            continue;
#endif
        test_support::set_environment("RUNTIME_WORKER_THREADS", value);
        const auto runtime = Runtime::build();
        ASSERT_FALSE(runtime) << value;
        EXPECT_EQ(text::debug_string(runtime.error()),
                  "Custom { kind: InvalidInput, error: \"RUNTIME_WORKER_THREADS must be a positive "
                  "integer\" }");
    }
}

Async<int> answer() {
    co_return 42;
}

TEST(Runtime, BlockOnRunsTheRoutineOnTheCallingThreadAndGivesItsResult) {
    auto runtime = Runtime::build(RuntimeSettings{2, 2});
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->block_on(answer()), 42);
    EXPECT_EQ(runtime->block_on(answer()), 42);
}

Async<std::pair<std::thread::id, std::thread::id>> threads_of_a_blocking_job() {
    const std::thread::id job_thread =
        co_await runtime::spawn_blocking([] { return std::this_thread::get_id(); });
    co_return std::pair(job_thread, std::this_thread::get_id());
}

TEST(Runtime, BlockingJobsRunOnThePoolAndTheCallerResumesOnItsOwnThread) {
    auto runtime = Runtime::build(RuntimeSettings{1, 2});
    ASSERT_TRUE(runtime);
    const auto [job_thread, resumed_on] = runtime->block_on(threads_of_a_blocking_job()).value();
    EXPECT_NE(job_thread, std::this_thread::get_id());
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
}

// Whether a coroutine that waits for a blocking job resumes while another one keeps the loop busy,
// posting itself again and again: it must, within a bounded number of the other's turns once the
// job has run. The busy one yields its thread at each turn, so that the job's thread gets to run
// on a busy machine too.
Async<bool> blocking_job_beside_a_busy_coroutine() {
    std::atomic<bool> ran = false;
    bool resumed = false;
    asio::co_spawn(
        co_await asio::this_coro::executor,
        [&]() -> Async<void> {
            co_await runtime::spawn_blocking([&ran] {
                ran = true;
                return 0;
            });
            resumed = true;
        },
        asio::detached);
    for (int turns_since_it_ran = 0; !resumed && turns_since_it_ran < 100'000;) {
        co_await asio::post(asio::use_awaitable);
        std::this_thread::yield();
        if (ran)
            ++turns_since_it_ran;
    }
    co_return resumed;
}

TEST(Runtime, AFinishedBlockingJobComesBackHoweverBusyTheLoopIs) {
    auto runtime = Runtime::build(RuntimeSettings{1, 2});
    ASSERT_TRUE(runtime);
    EXPECT_TRUE(runtime->block_on(blocking_job_beside_a_busy_coroutine()));
}

// What the I/O library throws at a routine, as its I/O objects do when they cannot be made,
// comes out as the error of block_on; anything else comes out as it was thrown.
TEST(Runtime, ASystemErrorThatEndsTheRoutineIsItsError) {
    auto runtime = Runtime::build(RuntimeSettings{1, 1});
    ASSERT_TRUE(runtime);
    const runtime::IoResult<int> ended = runtime->block_on([]() -> Async<int> {
        co_await asio::post(asio::use_awaitable);
        throw std::system_error(asio::error_code(EMFILE, asio::error::get_system_category()),
                                "epoll");
    }());
    ASSERT_FALSE(ended);
    EXPECT_EQ(text::debug_string(ended.error()),
              text::debug_string(runtime::IoError::from_os(EMFILE)));
    EXPECT_THROW((void)runtime->block_on([]() -> Async<int> {
        co_await asio::post(asio::use_awaitable);
        throw std::logic_error("not the I/O library's");
    }()),
                 std::logic_error);
}

TEST(Runtime, ShutdownReleasesWhatIsStillQueuedWithoutRunningIt) {
    auto runtime = Runtime::build(RuntimeSettings{1, 1});
    ASSERT_TRUE(runtime);
    auto token = std::make_shared<int>(0);
    bool ran = false;
    asio::post(runtime->main_context(), [token, &ran] { ran = true; });
    std::weak_ptr<int> watch = token;
    token.reset();
    runtime->shutdown();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

} // namespace
