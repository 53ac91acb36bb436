#pragma once

#include "runtime/async.hpp"
#include "runtime/join_error.hpp"
#include "runtime/task_executor.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_executor.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace runtime {

namespace detail {

// The text of a panic: what() of a standard exception, nothing for anything else.
std::optional<std::string> panic_text(const std::exception_ptr& panic);

// The runtime's own report of a panic on standard error: "task 7 panicked: boom".
void report_panic(const JoinError& error);

} // namespace detail

// A set of tasks on one event loop, each ending with a T, whose results are taken in the order
// in which the tasks finish. Used on the event loop's thread only.
//
// - A spawned task is scheduled, never run inside `spawn`.
// - `join_next` hands out a result that is already there without letting anything else run
//   first; it waits only while tasks remain and none has finished, and gives nothing at once
//   when the set holds no task.
// - A task that lets an exception escape has panicked: its result is a JoinError, and the
//   runtime reports the panic on standard error.
// - Releasing the set (or `abort_all`) destroys every unfinished task at once without resuming
//   it, so that what the task owns is released then and a task that never ran never runs.
template <class T>
class JoinSet {
public:
    using Result = std::expected<T, JoinError>;

    JoinSet() : state_(std::make_unique<State>()) {}
    JoinSet(JoinSet&&) noexcept = default;
    JoinSet& operator=(JoinSet&&) = delete;

    // Stops every unfinished task for good, then discards the results not taken.
    ~JoinSet() {
        if (!state_)
            return;
        abort_all();
        state_->finished.clear();
    }

    // Starts `task` on the event loop of `executor` (a task's executor stands for the loop
    // under it) and keeps it in the set. The returned id names the task; letting go of it
    // leaves the task running.
    TaskId spawn(const asio::any_io_executor& executor, Async<T> task) {
        const asio::any_io_executor loop = event_loop_executor(executor);
        const TaskId id{state_->next_id++};
        auto slot = std::make_shared<TaskSlot>();
        state_->running.emplace(id.value, slot);
        asio::co_spawn(TaskExecutor(slot, loop), run_task(std::move(task), state_.get(), id),
                       asio::bind_executor(loop, [](const std::exception_ptr&) {}));
        return id;
    }

    // The result of the next task to finish, removed from the set; nothing when the set holds
    // no task. The set must outlive the wait.
    Async<std::optional<Result>> join_next() {
        State& state = *state_;
        if (state.finished.empty()) {
            if (state.running.empty())
                co_return std::nullopt;
            co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
                [&state](auto handler) {
                    state.wake = [handler = std::move(handler)]() mutable {
                        const auto executor = asio::get_associated_executor(handler);
                        asio::post(executor, std::move(handler));
                    };
                },
                asio::use_awaitable);
        }
        Result result = std::move(state.finished.front());
        state.finished.pop_front();
        co_return result;
    }

    // Destroys every unfinished task now, without resuming it. Results already there stay.
    void abort_all() {
        std::map<std::uint64_t, std::shared_ptr<TaskSlot>> running =
            std::exchange(state_->running, {});
        for (auto& [id, slot] : running)
            slot->release();
    }

private:
    struct State {
        void finish(TaskId id, Result result) {
            running.erase(id.value);
            finished.push_back(std::move(result));
            if (wake)
                std::exchange(wake, nullptr)();
        }

        std::uint64_t next_id = 1;
        std::map<std::uint64_t, std::shared_ptr<TaskSlot>> running;
        std::deque<Result> finished;
        // Resumes the caller of `join_next` that waits for a task to finish.
        std::move_only_function<void()> wake;
    };

    // The body of a task: runs it and hands its result, or its panic, to the set. It runs only
    // while the task's slot, and so the set, is alive.
    static Async<void> run_task(Async<T> task, State* state, TaskId id) {
        std::optional<Result> result;
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            JoinError error = JoinError::panic(id, detail::panic_text(std::current_exception()));
            detail::report_panic(error);
            result.emplace(std::unexpected(std::move(error)));
        }
        state->finish(id, std::move(*result));
    }

    std::unique_ptr<State> state_;
};

} // namespace runtime
