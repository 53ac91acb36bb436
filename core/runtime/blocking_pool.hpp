#pragma once

#include "runtime/async.hpp"
#include "runtime/blocking_threads.hpp"
#include "runtime/spin_budget.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution_context.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace runtime {

namespace detail {

// A job that nobody waits for: it ends itself once it has run.
template <class Work>
class DetachedJob final : public BlockingJob {
public:
    explicit DetachedJob(Work work) : work_(std::move(work)) {}

    void run() override { work_(); }
    bool finish() override {
        delete this;
        return false;
    }

private:
    Work work_;
};

} // namespace detail

// The pool of blocking threads as the coroutines of one event loop see it: where their jobs go,
// and where finished jobs come back to be resumed on the loop's thread. A runtime attaches its
// own threads to its main context; an event loop that no runtime built (as in a unit test) gets
// two threads of its own on first use.
//
// A thread pushes a finished job onto a list with one compare-and-swap; the loop's thread takes
// the whole list at once and resumes the jobs' waiters in the order the jobs finished. While its
// jobs are in flight, the run loop of a runtime spins for finished jobs inside the event loop,
// on a budget learnt per kind of job, and resumes their waiters right there. It says when it
// is about to block in the event loop, and only then does a finished job wake it, by queueing
// the list's hand-over on the event loop. An event loop that no runtime runs gets a hand-over
// queued for every job that finishes while none is queued.
class BlockingPool : public asio::execution_context::service {
public:
    using key_type = BlockingPool;
    static inline asio::execution_context::id id;

    // A job whose waiter the loop's thread resumes once the job has run.
    class Job : public BlockingJob {
    public:
        explicit Job(BlockingPool& home) : home_(&home) {}

        // Hands the result to the waiter, on the loop's thread, and ends the job.
        virtual void complete() = 0;

        // The job has run: hands it back to the loop.
        bool finish() final { return home_->finished(*this); }

    private:
        BlockingPool* home_;
    };

    // The context must be an asio::io_context, as every event loop of the runtime is.
    explicit BlockingPool(asio::execution_context& context);

    // Runs the jobs of this loop on `threads` from now on (before any job is submitted).
    void attach(BlockingThreads& threads) { threads_ = &threads; }

    // Names a kind of job: the same for every job of one kind of work.
    using JobKind = const void*;

    // Hands `job` to the threads; from the loop's thread.
    void submit(Job& job, JobKind kind);

    // Runs `work` on the threads with nobody waiting for it, as a release in the background that
    // may block does; from the loop's thread. It runs at the latest when the threads end.
    template <class Work>
    void detach(Work work) {
        threads().submit(*new detail::DetachedJob<Work>(std::move(work)));
    }

    // The run loop of a runtime, on the loop's thread. `watch` and `unwatch` bracket the time in
    // which it looks at finished jobs before it blocks. When nothing is ready on the event loop
    // and `spin_due` says so (jobs are in flight, and no spin has just ended in vain), the loop
    // queues a spin for a finished job on the event loop (`queue_spin`), which hands the
    // finished jobs over right there; otherwise it asks `before_blocking` whether it may block,
    // which it may not when a job has just finished (its hand-over is queued then), and calls
    // `after_blocking` after every block. After every turn that ran a handler it calls
    // `after_busy_turn`, which queues the hand-over of jobs that have finished meanwhile: a loop
    // that always has something ready never blocks, and its finished jobs still come back
    // within a turn or two.
    void watch();
    void unwatch();
    void after_busy_turn();
    bool spin_due() const;
    void queue_spin();
    bool before_blocking();
    void after_blocking();

private:
    enum class Watch : unsigned char { Unwatched, Awake, Blocking };

    void shutdown() override;
    BlockingThreads& threads();
    bool finished(Job& job);
    void queue_hand_over();
    void hand_over();
    void resume(BlockingJob* last_first);
    void spin();

    asio::io_context& loop_;
    BlockingThreads* threads_ = nullptr;
    std::optional<BlockingThreads> own_;

    static constexpr std::size_t cache_line = 64;

    // Finished jobs, the last one first: pushed by the threads, taken by the loop.
    alignas(cache_line) std::atomic<BlockingJob*> finished_{nullptr};

    // Whether the loop watches the list: written by the loop when it changes, read by the
    // threads for every finished job.
    alignas(cache_line) std::atomic<Watch> watch_{Watch::Unwatched};

    // The loop's own, but for a hand-over that a thread queues while the loop does not watch:
    // whether a hand-over is queued on the event loop, the number of its jobs not handed over
    // yet, and how long it spins for a finished job, learnt per kind of job (a read that waits
    // for a peer takes longer than a write), with the budget of the job submitted last.
    alignas(cache_line) std::atomic<bool> hand_over_queued_{false};
    std::atomic<std::size_t> in_flight_{0};
    std::vector<std::pair<JobKind, SpinBudget>> budgets_;
    SpinBudget* waited_budget_ = nullptr;
    bool spun_in_vain_ = false;
};

namespace detail {

// One address per kind of work, which names the kind.
template <class Work>
inline constexpr char job_kind = 0;

template <class Work, class Handler>
class SpawnedJob final : public BlockingPool::Job {
public:
    using Result = std::invoke_result_t<Work&>;

    SpawnedJob(BlockingPool& home, Work work, Handler handler)
        : Job(home), work_(std::move(work)), handler_(std::move(handler)) {}

    void run() override { result_.emplace(work_()); }

    void complete() override {
        Handler handler = std::move(handler_);
        Result result = std::move(*result_);
        delete this;
        auto resume = asio::get_associated_executor(handler);
        asio::dispatch(resume,
                       [handler = std::move(handler), result = std::move(result)]() mutable {
                           std::move(handler)(std::move(result));
                       });
    }

private:
    Work work_;
    Handler handler_;
    std::optional<Result> result_;
};

} // namespace detail

// Runs `work` on the blocking pool of the calling coroutine's event loop and resumes the
// coroutine on its own executor with the work's result. The work must not touch the caller's
// state except through what it was given. Work that throws ends the process.
template <class Work>
Async<std::invoke_result_t<Work&>> spawn_blocking(Work work) {
    using Result = std::invoke_result_t<Work&>;
    return asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(
        [](auto handler, Work job_work) {
            auto& context =
                asio::query(asio::get_associated_executor(handler), asio::execution::context);
            BlockingPool& pool = asio::use_service<BlockingPool>(context);
            using Job = detail::SpawnedJob<Work, decltype(handler)>;
            pool.submit(*new Job(pool, std::move(job_work), std::move(handler)),
                        &detail::job_kind<Work>);
        },
        asio::use_awaitable, std::move(work));
}

} // namespace runtime
