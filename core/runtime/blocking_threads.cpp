#include "runtime/blocking_threads.hpp"

#include "runtime/thread_parking.hpp"

#include <algorithm>

namespace runtime {

// Every operation on the slot, the queue count, the spinning flag and the parked count is
// sequentially consistent: a submission stores its job and then looks for a spinning or parked
// thread, while a thread that stops spinning or parks first says so and then looks at the slot,
// so one of the two always sees the other and no job waits with every thread asleep.

BlockingThreads::BlockingThreads(std::size_t count) {
    try {
        for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i)
            threads_.emplace_back([this] { serve(); });
    } catch (...) {
        join();
        throw;
    }
}

BlockingThreads::~BlockingThreads() {
    join();
}

void BlockingThreads::submit(BlockingJob& job) {
    job.next = nullptr;
    BlockingJob* empty = nullptr;
    const bool in_slot = queued_.load() == 0 && slot_.compare_exchange_strong(empty, &job);
    if (!in_slot) {
        const std::lock_guard lock(queue_mutex_);
        (queue_tail_ != nullptr ? queue_tail_->next : queue_head_) = &job;
        queue_tail_ = &job;
        queued_.fetch_add(1);
    }
    // The spinning thread takes what is in the slot; a job in the queue needs a thread of its own.
    if (in_slot && spinning_.load())
        return;
    if (parked_.load() > 0)
        wake_one();
}

void BlockingThreads::join() {
    stopping_.store(true);
    wakeups_.fetch_add(1);
    unpark_all(wakeups_);
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

void BlockingThreads::serve() {
    BlockingJob* job = nullptr;
    // Whether this thread has just spun for a job in vain: it parks then, without spinning again.
    bool spun = false;
    for (;;) {
        if (job == nullptr)
            job = take();
        if (job == nullptr && !spun && claim_spinning())
            job = spin_for_job(awake_waiter_budget_);
        if (job == nullptr)
            job = park();
        if (job == nullptr)
            return;
        job->run();
        spun = claim_spinning();
        const bool woken = job->finish();
        job = nullptr;
        if (spun)
            job = spin_for_job(woken ? woken_waiter_budget_ : awake_waiter_budget_);
    }
}

BlockingJob* BlockingThreads::take() {
    if (slot_.load() != nullptr)
        if (BlockingJob* job = slot_.exchange(nullptr))
            return job;
    if (queued_.load() == 0)
        return nullptr;
    const std::lock_guard lock(queue_mutex_);
    BlockingJob* job = queue_head_;
    if (job == nullptr)
        return nullptr;
    queue_head_ = job->next;
    if (queue_head_ == nullptr)
        queue_tail_ = nullptr;
    queued_.fetch_sub(1);
    return job;
}

bool BlockingThreads::claim_spinning() {
    bool idle = false;
    return !stopping_.load() && !spinning_.load() && spinning_.compare_exchange_strong(idle, true);
}

BlockingJob* BlockingThreads::spin_for_job(SpinBudget& budget) {
    const std::uint32_t rounds = budget.rounds();
    BlockingJob* job = nullptr;
    std::uint32_t round = 0;
    for (; round < rounds && !stopping_.load(std::memory_order_relaxed); ++round) {
        if ((job = take()) != nullptr)
            break;
        spin_round(round);
    }
    if (job != nullptr)
        budget.ended_spinning(round);
    else
        budget.parked();
    spinning_.store(false);
    return job;
}

BlockingJob* BlockingThreads::park() {
    for (;;) {
        const std::uint32_t seen = wakeups_.load();
        parked_.fetch_add(1);
        BlockingJob* job = take();
        const bool stopping = stopping_.load();
        if (job == nullptr && !stopping)
            park_while_equal(wakeups_, seen);
        parked_.fetch_sub(1);
        if (job != nullptr || stopping)
            return job;
    }
}

void BlockingThreads::wake_one() {
    wakeups_.fetch_add(1);
    unpark_one(wakeups_);
}

} // namespace runtime
