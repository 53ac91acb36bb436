#include "runtime/task_executor.hpp"

#include <utility>

namespace runtime {

void TaskSlot::enqueue(std::move_only_function<void()> function) {
    queued_.push_back(std::move(function));
}

void TaskSlot::run_next() {
    if (released_ || queued_.empty())
        return;
    std::move_only_function<void()> function = std::move(queued_.front());
    queued_.pop_front();
    function();
}

std::uint64_t TaskSlot::park(std::unique_ptr<ParkedWait> wait,
                             std::move_only_function<void()> cancel) {
    parked_ = std::move(wait);
    cancel_parked_ = std::move(cancel);
    return ++ticket_;
}

std::unique_ptr<ParkedWait> TaskSlot::unpark(std::uint64_t ticket) {
    if (released_ || ticket != ticket_ || !parked_)
        return nullptr;
    cancel_parked_ = nullptr;
    return std::exchange(parked_, nullptr);
}

void TaskSlot::release() {
    if (released_)
        return;
    released_ = true;
    // The pieces are taken out first: destroying a coroutine may hand functions back to the
    // task's executor, which drops them now that the task is released.
    if (std::move_only_function<void()> cancel = std::exchange(cancel_parked_, nullptr))
        cancel();
    std::unique_ptr<ParkedWait> parked = std::move(parked_);
    parked.reset();
    std::deque<std::move_only_function<void()>> queued = std::exchange(queued_, {});
    queued.clear();
}

} // namespace runtime
