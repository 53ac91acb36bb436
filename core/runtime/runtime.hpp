#pragma once

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace runtime {

// The settings of a runtime, read from the environment.
struct RuntimeSettings {
    // RUNTIME_WORKER_THREADS when set (a positive integer), else one per processor.
    std::size_t worker_threads = 1;
    std::size_t blocking_threads = 1;

    [[nodiscard]] static IoResult<RuntimeSettings> from_environment();
};

// The asynchronous runtime of a program: the main thread's event loop, which runs the program's
// own coroutines and reacts to I/O readiness; a set of worker threads; and a pool of blocking
// threads for work that waits on the system (see blocking_pool.hpp). Coroutines reach the pool
// through their executor, so nothing about the runtime is global.
//
// What the I/O library would throw stops at the runtime: its I/O driver is started by the build
// (io_driver.hpp), and a failure of the event loop comes out of `block_on` as an error.
class Runtime {
public:
    // Starts the I/O driver of the event loop, the worker threads and the blocking pool, or says
    // why it could not.
    [[nodiscard]] static IoResult<Runtime> build();
    [[nodiscard]] static IoResult<Runtime> build(const RuntimeSettings& settings);

    Runtime(Runtime&&) noexcept;
    Runtime& operator=(Runtime&&) noexcept;
    ~Runtime();

    // The main thread's event loop.
    asio::io_context& main_context();

    // Runs `main` on the calling thread until it ends, and gives its result. Everything it starts
    // on the main context runs on this thread, interleaved while `main` waits. The error is that
    // of the I/O library when it failed the event loop, or `main` with its exception (a
    // std::system_error); `main` is then left where it stopped, for the shutdown to release. Any
    // other exception of `main` leaves this call as it came. After an error the runtime is only
    // to be shut down.
    template <class T>
    [[nodiscard]] IoResult<T> block_on(Async<T> main);

    // Ends the blocking pool and the worker threads and releases the main context with whatever
    // is still queued in it, without running it. The destructor does this if it has not been done.
    void shutdown();

private:
    struct State;
    explicit Runtime(std::unique_ptr<State> state);

    // Runs the main context until `done` is true, or until the I/O library fails it.
    [[nodiscard]] IoResult<void> run_until(const bool& done);

    // The I/O library's failure that `failure` holds, or `failure` thrown again when it holds
    // anything else.
    static IoError io_library_failure(const std::exception_ptr& failure);

    std::unique_ptr<State> state_;
};

template <class T>
IoResult<T> Runtime::block_on(Async<T> main) {
    bool done = false;
    std::optional<T> result;
    std::exception_ptr failure;
    asio::co_spawn(main_context(), std::move(main), [&](std::exception_ptr error, T value) {
        failure = error;
        if (!error)
            result.emplace(std::move(value));
        done = true;
    });
    if (IoResult<void> ran = run_until(done); !ran)
        return std::unexpected(std::move(ran.error()));
    if (failure)
        return std::unexpected(io_library_failure(failure));
    return std::move(*result);
}

} // namespace runtime
