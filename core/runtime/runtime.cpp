#include "runtime/runtime.hpp"

#include "runtime/blocking_pool.hpp"
#include "runtime/io_driver.hpp"
#include "runtime/processor_count.hpp"

#include <asio/executor_work_guard.hpp>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace runtime {
namespace {

constexpr std::string_view worker_threads_variable = "RUNTIME_WORKER_THREADS";

} // namespace

IoResult<RuntimeSettings> RuntimeSettings::from_environment() {
    const std::size_t processors = available_processors();
    RuntimeSettings settings{processors, std::max<std::size_t>(2, processors)};

    const char* value = std::getenv(worker_threads_variable.data());
    if (value == nullptr)
        return settings;
    const std::string_view text(value);
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count == 0)
        return std::unexpected(
            IoError::custom(ErrorKind::InvalidInput,
                            std::string(worker_threads_variable) + " must be a positive integer"));
    settings.worker_threads = count;
    return settings;
}

struct Runtime::State {
    explicit State(std::size_t blocking_threads) : blocking(blocking_threads) {}

    BlockingThreads blocking;
    // The worker threads of the runtime's multi-threaded scheduler. Nothing posts to them, since
    // everything the programs do runs on the main thread; they are part of what building the
    // runtime is all the same: one per processor or as many as RUNTIME_WORKER_THREADS says,
    // started by the build (which fails when one cannot start) and idle until the shutdown.
    asio::io_context workers;
    asio::executor_work_guard<asio::io_context::executor_type> workers_busy =
        asio::make_work_guard(workers);
    std::vector<std::thread> worker_threads;
    // Created last and released first, so that what it still holds goes before the threads do.
    std::optional<asio::io_context> main{std::in_place, 1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> main_busy =
        asio::make_work_guard(*main);
    bool shut_down = false;
};

IoResult<Runtime> Runtime::build() {
    auto settings = RuntimeSettings::from_environment();
    if (!settings)
        return std::unexpected(std::move(settings.error()));
    return build(*settings);
}

IoResult<Runtime> Runtime::build(const RuntimeSettings& settings) {
    std::unique_ptr<State> state;
    try {
        state = std::make_unique<State>(settings.blocking_threads);
    } catch (const std::system_error& error) {
        return std::unexpected(IoError::from_error_code(error.code()));
    }
    if (IoResult<void> started = start_io_driver(*state->main); !started) {
        Runtime(std::move(state)).shutdown();
        return std::unexpected(std::move(started.error()));
    }
    asio::use_service<BlockingPool>(*state->main).attach(state->blocking);
    try {
        for (std::size_t i = 0; i < settings.worker_threads; ++i)
            state->worker_threads.emplace_back([&workers = state->workers] { workers.run(); });
    } catch (const std::system_error& error) {
        Runtime(std::move(state)).shutdown();
        return std::unexpected(IoError::from_error_code(error.code()));
    }
    return Runtime(std::move(state));
}

Runtime::Runtime(std::unique_ptr<State> state) : state_(std::move(state)) {}
Runtime::Runtime(Runtime&&) noexcept = default;
Runtime& Runtime::operator=(Runtime&&) noexcept = default;

Runtime::~Runtime() {
    if (state_)
        shutdown();
}

asio::io_context& Runtime::main_context() {
    return *state_->main;
}

IoResult<void> Runtime::run_until(const bool& done) {
    asio::io_context& main = *state_->main;
    BlockingPool& pool = asio::use_service<BlockingPool>(main);
    // While the loop runs here, it spins for the jobs of the blocking pool while they are in
    // flight and looks for finished ones after each busy turn and before it blocks, so they
    // need not wake it.
    struct Watching {
        BlockingPool& pool;
        explicit Watching(BlockingPool& watched) : pool(watched) { pool.watch(); }
        ~Watching() { pool.unwatch(); }
    } watching(pool);
    // The I/O library reports a failure of the loop itself (on Windows, a completion port that
    // gives no completion and no time-out) by throwing, as it does for an exception of a handler.
    try {
        while (!done) {
            if (main.poll_one() != 0) {
                pool.after_busy_turn();
                continue;
            }
            if (pool.spin_due()) {
                pool.queue_spin();
                continue;
            }
            if (!pool.before_blocking())
                continue;
            main.run_one();
            pool.after_blocking();
        }
    } catch (const std::system_error& error) {
        return std::unexpected(IoError::from_error_code(error.code()));
    }
    return {};
}

IoError Runtime::io_library_failure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& error) {
        return IoError::from_error_code(error.code());
    }
}

void Runtime::shutdown() {
    if (state_->shut_down)
        return;
    state_->shut_down = true;
    state_->blocking.join();
    state_->workers_busy.reset();
    for (std::thread& thread : state_->worker_threads)
        thread.join();
    state_->main_busy.reset();
    state_->main.reset();
}

} // namespace runtime
