#pragma once

// The executor of a task of a JoinSet, and the slot through which the set owns what the task is
// made of. A task's coroutine lives inside whatever currently holds it: a function queued for
// it, or the handler of the operation it waits for. The task's executor keeps both in the
// task's slot, so that releasing the slot destroys the task at once, wherever it waits, without
// resuming it.

#include "runtime/async.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/execution.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/query.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace runtime {

// A handler that resumes a task, kept in the task's slot while the task waits.
class ParkedWait {
public:
    virtual ~ParkedWait() = default;
};

// What one task of a JoinSet is made of while it is unfinished: the functions queued for it
// and the wait it is parked in. Used on the event loop's thread only.
class TaskSlot {
public:
    TaskSlot() = default;
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;
    ~TaskSlot() { release(); }

    // Whether the task has been released; a released task never runs again.
    bool released() const { return released_; }

    // Keeps `function` until its turn comes (`run_next`).
    void enqueue(std::move_only_function<void()> function);
    // Runs the function queued first, if any.
    void run_next();

    // Keeps the handler of the operation the task waits for, with the way to cancel that
    // operation. Gives the ticket that `unpark` takes.
    std::uint64_t park(std::unique_ptr<ParkedWait> wait, std::move_only_function<void()> cancel);
    // Hands back the parked handler of `ticket`, or nothing when the task was released or waits
    // for something else.
    std::unique_ptr<ParkedWait> unpark(std::uint64_t ticket);

    // Destroys the task now without resuming it: cancels the operation it is parked in, then
    // destroys the parked handler and the queued functions, and with them the task's coroutine
    // and everything it owns.
    void release();

private:
    bool released_ = false;
    std::deque<std::move_only_function<void()>> queued_;
    std::unique_ptr<ParkedWait> parked_;
    std::move_only_function<void()> cancel_parked_;
    std::uint64_t ticket_ = 0;
};

// The executor of one task. Every function handed to it waits in the task's slot, and only a
// trampoline that looks the slot up is posted to the event loop. A function that arrives for a
// released task is dropped instead of run. A function handed over from another thread is
// posted to the event loop's thread first; it is dropped there if the task is gone by then.
class TaskExecutor {
public:
    TaskExecutor(std::weak_ptr<TaskSlot> slot, asio::any_io_executor loop) noexcept
        : slot_(std::move(slot)), loop_(std::move(loop)), owner_(std::this_thread::get_id()) {}

    // The event loop's executor under this task.
    const asio::any_io_executor& loop() const noexcept { return loop_; }
    // The task's slot, or nothing once the set has let go of it.
    std::shared_ptr<TaskSlot> slot() const noexcept { return slot_.lock(); }
    // Whether the caller runs on the event loop's thread, the one that owns the task.
    bool on_loop_thread() const noexcept { return std::this_thread::get_id() == owner_; }

    asio::execution_context& query(asio::execution::context_t) const noexcept {
        return asio::query(loop_, asio::execution::context);
    }
    static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
        return asio::execution::blocking.never;
    }
    TaskExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

    template <class Function>
    void execute(Function&& function) const {
        if (!on_loop_thread()) {
            asio::post(loop_,
                       [slot = slot_, function = std::forward<Function>(function)]() mutable {
                           const std::shared_ptr<TaskSlot> alive = slot.lock();
                           if (alive && !alive->released())
                               std::move(function)();
                       });
            return;
        }
        const std::shared_ptr<TaskSlot> slot = slot_.lock();
        if (!slot || slot->released())
            return;
        slot->enqueue(std::forward<Function>(function));
        asio::post(loop_, [slot = slot_] {
            if (const std::shared_ptr<TaskSlot> alive = slot.lock())
                alive->run_next();
        });
    }

    friend bool operator==(const TaskExecutor& a, const TaskExecutor& b) noexcept {
        return !a.slot_.owner_before(b.slot_) && !b.slot_.owner_before(a.slot_) &&
               a.loop_ == b.loop_;
    }

private:
    std::weak_ptr<TaskSlot> slot_;
    asio::any_io_executor loop_;
    std::thread::id owner_;
};

// The task executor inside `executor`, or nothing when it is another kind.
inline const TaskExecutor* as_task_executor(const asio::any_io_executor& executor) {
    // any_io_executor::target does not check the type of what it holds.
    if (!executor || executor.target_type() != typeid(TaskExecutor))
        return nullptr;
    return executor.target<TaskExecutor>();
}

// The event loop's executor: `executor` itself, or the one under it when it is a task's.
inline asio::any_io_executor event_loop_executor(const asio::any_io_executor& executor) {
    if (const TaskExecutor* task = as_task_executor(executor))
        return task->loop();
    return executor;
}

namespace detail {

template <class Handler>
struct ParkedHandler final : ParkedWait {
    explicit ParkedHandler(Handler parked) : handler(std::move(parked)) {}
    Handler handler;
};

// Completes a parked wait: the handler that an operation gets in place of the task's own. It
// runs where the operation completes, so that the task resumes as soon as the operation is
// done; one that completes on another thread is first handed to the task's executor. It does
// nothing once the task has been released.
template <class Handler>
class StandIn {
public:
    StandIn(TaskExecutor executor, std::uint64_t ticket)
        : executor_(std::move(executor)), ticket_(ticket) {}

    template <class... Args>
    void operator()(Args&&... args) {
        if (!executor_.on_loop_thread()) {
            executor_.execute(
                [self = std::move(*this), ... args = std::forward<Args>(args)]() mutable {
                    self(std::move(args)...);
                });
            return;
        }
        const std::shared_ptr<TaskSlot> slot = executor_.slot();
        if (!slot)
            return;
        std::unique_ptr<ParkedWait> parked = slot->unpark(ticket_);
        if (!parked)
            return;
        std::move(static_cast<ParkedHandler<Handler>&>(*parked).handler)(
            std::forward<Args>(args)...);
    }

private:
    TaskExecutor executor_;
    std::uint64_t ticket_;
};

template <class Signature>
struct CompletionTuple;

template <class... Args>
struct CompletionTuple<void(Args...)> {
    using type = std::tuple<std::decay_t<Args>...>;
};

} // namespace detail

// Starts an asynchronous operation and waits for it, giving its completion arguments as a
// tuple. `initiation` is called at once with the handler to give the operation. Inside a task
// of a JoinSet the task waits in its slot, and the operation gets a stand-in handler, which
// resumes the task where the operation completes: releasing the set then calls `cancel` (which
// must reach only what the waiting task keeps alive) and destroys the task at once; the
// cancelled operation's completion finds no task and is dropped.
template <class Signature, class Initiation, class Cancel>
Async<typename detail::CompletionTuple<Signature>::type> wait_in_task(Initiation initiation,
                                                                      Cancel cancel) {
    return asio::async_initiate<const asio::experimental::as_tuple_t<asio::use_awaitable_t<>>&,
                                Signature>(
        [](auto handler, Initiation initiate, Cancel cancel_wait) {
            using Handler = decltype(handler);
            const asio::any_io_executor executor = asio::get_associated_executor(handler);
            const TaskExecutor* task = as_task_executor(executor);
            const std::shared_ptr<TaskSlot> slot = task != nullptr ? task->slot() : nullptr;
            if (!slot || slot->released()) {
                std::move(initiate)(std::move(handler));
                return;
            }
            const std::uint64_t ticket =
                slot->park(std::make_unique<detail::ParkedHandler<Handler>>(std::move(handler)),
                           std::move(cancel_wait));
            std::move(initiate)(detail::StandIn<Handler>(*task, ticket));
        },
        asio::experimental::as_tuple(asio::use_awaitable), std::move(initiation),
        std::move(cancel));
}

} // namespace runtime
