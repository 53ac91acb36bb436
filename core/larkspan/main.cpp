// The supervisor: serves the user's named pipe and keeps the worker running, restarting it
// whenever it fails, until Ctrl-C.

#include "larkspan/errors.hpp"
#include "larkspan/manager.hpp"
#include "larkspan/pipe_endpoint.hpp"
#include "runtime/async.hpp"
#include "runtime/program.hpp"
#include "runtime/runtime.hpp"

#include <asio/this_coro.hpp>
#include <expected>
#include <string_view>
#include <utility>

namespace larkspan {
namespace {

using MainResult = std::expected<void, MainError>;

constexpr std::string_view base_name = "larkspan";

runtime::Async<MainResult> async_main() {
    auto listener = create_listener(co_await asio::this_coro::executor, base_name);
    if (!listener)
        co_return std::unexpected(
            MainError{MainError::CreateListener{std::move(listener.error())}});

    auto runner = LarkspanRunner::create(PipeEndpoint{std::move(*listener), base_name});
    if (!runner)
        co_return std::unexpected(MainError{MainError::LarkspanRunner{std::move(runner.error())}});

    // The loop's own frame is gone once this statement has ended.
    std::expected<void, RunnerError> outcome = co_await runner->run();

    // The tasks go first, for good: a task that was ready but had not run yet (a relaunch queued
    // by the last crash report) never runs and starts no process.
    runner->tasks.abort_all();
    // Then the runner, field by field: the endpoint, the results not taken, the transport (the
    // current worker's pipes close), the path, the handler.
    { LarkspanRunner released = std::move(*runner); }

    if (!outcome)
        co_return std::unexpected(MainError{MainError::LarkspanRunner{std::move(outcome.error())}});
    co_return MainResult{};
}

} // namespace
} // namespace larkspan

int main() {
    return runtime::run_program(&larkspan::async_main);
}
