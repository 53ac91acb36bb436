#pragma once

#include "runtime/spin_budget.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace runtime {

// A job for the blocking threads. The pool links jobs through `next` while they wait, runs each
// once on one of its threads and then finishes it on the same thread; it never touches a job
// again after `finish` has begun.
class BlockingJob {
public:
    virtual ~BlockingJob() = default;

    // Does the work, on a thread of the pool.
    virtual void run() = 0;
    // Hands the finished job back to whoever waits for it, and says whether that had to wake the
    // waiter from its sleep. The job may be gone when this returns.
    virtual bool finish() = 0;

    BlockingJob* next = nullptr;
};

// The threads that run blocking jobs: a fixed number, started at once, each running one job at
// a time. A job is handed over through one slot that a waiting thread takes with one atomic
// exchange; when the slot is taken already, the job waits in a queue behind it. A thread that
// has run a job spins for the next one for a while (one thread at a time, on an adaptive budget)
// before it parks; it claims that turn before it hands the finished job back, since the waiter
// often answers with the next job at once. A submission wakes a parked thread only when no
// thread spins for the slot.
class BlockingThreads {
public:
    // Starts `count` threads (at least one); throws std::system_error when one cannot start.
    explicit BlockingThreads(std::size_t count);
    BlockingThreads(const BlockingThreads&) = delete;
    BlockingThreads& operator=(const BlockingThreads&) = delete;
    // Joins the threads if that has not been done.
    ~BlockingThreads();

    // Hands `job` to a thread; from any thread. The job must stay alive until it has run.
    void submit(BlockingJob& job);

    // Runs every job submitted so far, then ends the threads. Nothing may be submitted after.
    void join();

    // Whether a submitted job still waits for a thread to take it.
    bool has_waiting_jobs() const {
        return slot_.load(std::memory_order_relaxed) != nullptr ||
               queued_.load(std::memory_order_relaxed) != 0;
    }

private:
    void serve();
    BlockingJob* take();
    bool claim_spinning();
    BlockingJob* spin_for_job(SpinBudget& budget);
    BlockingJob* park();
    void wake_one();

    static constexpr std::size_t cache_line = 64;

    // What a submission writes and reads: the job that the next free thread takes, the count of
    // jobs that came while the slot was taken, and whether a thread spins for the slot. They
    // share one cache line, which moves between the submitting thread and the spinning one.
    alignas(cache_line) std::atomic<BlockingJob*> slot_{nullptr};
    std::atomic<std::size_t> queued_{0};
    std::atomic<bool> spinning_{false};

    // Parked threads wait for `wakeups_` to change; `parked_` counts them.
    alignas(cache_line) std::atomic<std::uint32_t> wakeups_{0};
    std::atomic<std::size_t> parked_{0};
    std::atomic<bool> stopping_{false};

    // The budgets of the spinning thread, used by that thread only: one for the wait after a job
    // whose waiter was awake, which answers at once when it answers at all, and one for the wait
    // after a job whose waiter had to be woken, which answers only once it has been scheduled.
    alignas(cache_line) SpinBudget awake_waiter_budget_;
    SpinBudget woken_waiter_budget_;

    // The jobs that came while the slot was taken, oldest first.
    std::mutex queue_mutex_;
    BlockingJob* queue_head_ = nullptr;
    BlockingJob* queue_tail_ = nullptr;

    std::vector<std::thread> threads_;
};

} // namespace runtime
