#pragma once

#include "runtime/async.hpp"

#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <type_traits>
#include <utility>

namespace runtime {

// The pool of blocking threads that serves the coroutines of an event loop. A runtime attaches
// its own pool to its main context; an event loop that no runtime built (as in a unit test)
// gets a small pool of its own on first use.
class BlockingPool : public asio::execution_context::service {
public:
    using key_type = BlockingPool;
    static inline asio::execution_context::id id;

    explicit BlockingPool(asio::execution_context& context)
        : asio::execution_context::service(context) {}

    void attach(asio::thread_pool& pool) { pool_ = &pool; }

    asio::thread_pool& pool() {
        if (pool_ == nullptr)
            pool_ = &own_.emplace(2);
        return *pool_;
    }

private:
    void shutdown() override {
        if (own_)
            own_->join();
    }

    asio::thread_pool* pool_ = nullptr;
    std::optional<asio::thread_pool> own_;
};

// Runs `job` on the blocking pool of the calling coroutine's runtime and resumes the coroutine
// on its own executor with the job's result. The job must not touch the caller's state except
// through what it was given.
template <class Job>
Async<std::invoke_result_t<Job&>> spawn_blocking(Job job) {
    using Result = std::invoke_result_t<Job&>;
    auto executor = co_await asio::this_coro::executor;
    auto& context = asio::query(executor, asio::execution::context);
    asio::thread_pool& pool = asio::use_service<BlockingPool>(context).pool();

    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(
        [&pool](auto handler, Job job) {
            asio::post(pool, [handler = std::move(handler), job = std::move(job)]() mutable {
                Result result = job();
                auto resume = asio::get_associated_executor(handler);
                asio::dispatch(
                    resume, [handler = std::move(handler), result = std::move(result)]() mutable {
                        std::move(handler)(std::move(result));
                    });
            });
        },
        asio::use_awaitable, std::move(job));
}

} // namespace runtime
