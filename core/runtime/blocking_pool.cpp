#include "runtime/blocking_pool.hpp"

#include <algorithm>
#include <asio/post.hpp>

namespace runtime {

// The list of finished jobs and the loop's watch follow the same pattern as the threads' slot:
// a job is pushed and then the watch is read, while the loop says it will block and then looks
// at the list, all sequentially consistent, so a job that finishes as the loop goes to sleep
// is seen by the one or wakes the other.

// Every event loop of the runtime, and of the tests, is an io_context.
BlockingPool::BlockingPool(asio::execution_context& context)
    : asio::execution_context::service(context), loop_(static_cast<asio::io_context&>(context)) {}

BlockingThreads& BlockingPool::threads() {
    if (threads_ == nullptr)
        threads_ = &own_.emplace(2);
    return *threads_;
}

void BlockingPool::submit(Job& job, JobKind kind) {
    auto known = std::find_if(budgets_.begin(), budgets_.end(),
                              [kind](const auto& entry) { return entry.first == kind; });
    waited_budget_ = known != budgets_.end() ? &known->second
                                             : &budgets_.emplace_back(kind, SpinBudget()).second;
    in_flight_.fetch_add(1, std::memory_order_relaxed);
    threads().submit(job);
}

bool BlockingPool::finished(Job& job) {
    BlockingJob* head = finished_.load(std::memory_order_relaxed);
    do
        job.next = head;
    while (!finished_.compare_exchange_weak(head, &job));

    Watch watch = watch_.load();
    while (watch == Watch::Blocking && !watch_.compare_exchange_weak(watch, Watch::Awake)) {
    }
    // An awake loop looks at the list before it blocks; a blocking or unwatched one needs the
    // hand-over queued on its event loop.
    if (watch != Watch::Awake)
        queue_hand_over();
    return watch == Watch::Blocking;
}

void BlockingPool::queue_hand_over() {
    if (!hand_over_queued_.exchange(true))
        asio::post(loop_, [this] { hand_over(); });
}

void BlockingPool::hand_over() {
    // Cleared before the list is taken, so a job that finishes after the take queues another.
    hand_over_queued_.store(false);
    resume(finished_.exchange(nullptr));
}

void BlockingPool::resume(BlockingJob* last_first) {
    BlockingJob* first_first = nullptr;
    while (last_first != nullptr) {
        BlockingJob* next = last_first->next;
        last_first->next = first_first;
        first_first = last_first;
        last_first = next;
    }
    while (first_first != nullptr) {
        BlockingJob* next = first_first->next;
        in_flight_.fetch_sub(1, std::memory_order_relaxed);
        static_cast<Job*>(first_first)->complete();
        first_first = next;
    }
}

void BlockingPool::watch() {
    watch_.store(Watch::Awake);
}

void BlockingPool::unwatch() {
    watch_.store(Watch::Unwatched);
    if (finished_.load() != nullptr)
        queue_hand_over();
}

void BlockingPool::after_busy_turn() {
    if (finished_.load(std::memory_order_relaxed) != nullptr)
        queue_hand_over();
}

bool BlockingPool::spin_due() const {
    return in_flight_.load(std::memory_order_relaxed) > 0 && !spun_in_vain_;
}

void BlockingPool::queue_spin() {
    asio::post(loop_, [this] { spin(); });
}

void BlockingPool::spin() {
    if (in_flight_.load(std::memory_order_relaxed) == 0)
        return;
    // Rounds in which a job still waits for a thread to take it count against the ceiling only:
    // a thread is on its way (spinning, or waking) and the job's own time has not begun. The
    // adaptive limit is for the time the jobs take once they run. The threads' slot is looked at
    // once in 64 rounds, and no more once it has been seen empty, to leave its cache line to
    // the thread that runs the job and spins for the next.
    SpinBudget& budget = *waited_budget_;
    const BlockingThreads& pool = threads();
    const std::uint32_t limit = budget.rounds();
    std::uint32_t waited = 0;
    bool taken = false;
    for (std::uint32_t round = 0; round < SpinBudget::ceiling && round - waited < limit; ++round) {
        if (finished_.load(std::memory_order_relaxed) != nullptr) {
            budget.ended_spinning(round - waited);
            // Inside the event loop already: the waiters resume right here.
            resume(finished_.exchange(nullptr));
            return;
        }
        if (!taken && round % 64 == 63) {
            taken = !pool.has_waiting_jobs();
            if (!taken)
                waited += 64;
        }
        spin_round(round);
    }
    budget.parked();
    spun_in_vain_ = true;
}

bool BlockingPool::before_blocking() {
    spun_in_vain_ = false;
    watch_.store(Watch::Blocking);
    if (finished_.load() == nullptr)
        return true;
    // A job finished while the loop was saying it would block: whichever of the two sees it
    // first queues the hand-over, and the loop goes on without blocking.
    watch_.store(Watch::Awake);
    queue_hand_over();
    return false;
}

void BlockingPool::after_blocking() {
    watch_.store(Watch::Awake);
}

void BlockingPool::shutdown() {
    if (own_)
        own_->join();
    // Jobs that finished but whose waiters were never resumed: released without resuming them,
    // which destroys the waiting coroutines.
    BlockingJob* job = finished_.exchange(nullptr);
    while (job != nullptr) {
        BlockingJob* next = job->next;
        delete job;
        job = next;
    }
}

} // namespace runtime
