#include "larkspan/manager.hpp"

#include "larkspan/larkspan_handler.hpp"
#include "runtime/ctrl_c.hpp"
#include "runtime/path_text.hpp"
#include "runtime/process.hpp"
#include "runtime/standard_error.hpp"
#include "text/text_sink.hpp"

#include <array>
#include <asio/this_coro.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace larkspan {

std::optional<std::filesystem::path> find_veldrake() {
    constexpr std::array<std::string_view, 2> candidates = {"./target/debug/veldrake",
                                                            "./target/release/veldrake"};
    for (const std::string_view candidate : candidates) {
        // A candidate whose metadata cannot be read simply does not count.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(candidate, error);
        if (error || !std::filesystem::is_regular_file(status))
            continue;
        return std::filesystem::path(candidate);
    }
    return std::nullopt;
}

std::expected<LarkspanRunner, RunnerError> LarkspanRunner::create(PipeEndpoint endpoint) {
    std::optional<std::filesystem::path> path = find_veldrake();
    if (!path)
        return std::unexpected(RunnerError{RunnerError::VeldrakeNotFound{}});
    return LarkspanRunner(std::make_shared<const PipeEndpoint>(std::move(endpoint)),
                          std::move(*path), std::make_shared<const EventHandler>());
}

LarkspanRunner::LarkspanRunner(std::shared_ptr<const PipeEndpoint> shared_endpoint,
                               std::filesystem::path worker_path,
                               std::shared_ptr<const EventHandler> event_handler)
    : endpoint(std::move(shared_endpoint)), path(std::move(worker_path)),
      handler(std::move(event_handler)) {}

LarkspanRunner::~LarkspanRunner() {
    endpoint.reset();
    {
        // Stops every task still in the set and discards the results not taken: a started
        // worker's pipes close with its event, and the worker goes on running.
        runtime::JoinSet<RunnerEvent> released = std::move(tasks);
    }
    transport.reset();
    path.clear();
    handler.reset();
}

namespace {

// What the event loop does once an event has been handled.
enum class AfterEvent { TakeNext, EndLoop };

// One handler for each kind of event: a kind without one does not compile.

runtime::Async<AfterEvent> handle(LarkspanRunner& runner, const EventHandler& handler,
                                  RunnerEvent::Connection event) {
    co_await handler.handle_connection(runner, std::move(event.connection));
    co_return AfterEvent::TakeNext;
}

runtime::Async<AfterEvent> handle(LarkspanRunner& runner, const EventHandler& handler,
                                  RunnerEvent::VeldrakeStarted event) {
    std::expected<void, RunnerError> supervised =
        co_await handler.supervise_veldrake(runner, std::move(event.child));
    if (supervised)
        co_return AfterEvent::TakeNext;
    runtime::write_standard_error(
        "Error running veldrake. Err=" + text::debug_string(supervised.error()) + "\n");
    co_return AfterEvent::EndLoop;
}

runtime::Async<AfterEvent> handle(LarkspanRunner& runner, const EventHandler& handler,
                                  RunnerEvent::ConnectionFailed) {
    co_await handler.handle_connection_failed(runner);
    co_return AfterEvent::TakeNext;
}

runtime::Async<AfterEvent> handle(LarkspanRunner&, const EventHandler& handler,
                                  RunnerEvent::Terminate) {
    co_await handler.handle_terminate();
    co_return AfterEvent::EndLoop;
}

} // namespace

runtime::Async<std::expected<void, RunnerError>> LarkspanRunner::run() {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    tasks.spawn(executor, spawn_veldrake(path));
    tasks.spawn(executor, listen(endpoint));
    tasks.spawn(executor, watch_ctrl_c());

    for (;;) {
        std::optional<runtime::JoinSet<RunnerEvent>::Result> next = co_await tasks.join_next();
        if (!next)
            co_return std::expected<void, RunnerError>{};
        const std::shared_ptr<const EventHandler> handling = handler;
        if (!next->has_value())
            co_return std::unexpected(RunnerError{RunnerError::Join{std::move(next->error())}});
        RunnerEvent event = std::move(next->value());
        next.reset();

        const AfterEvent after = co_await std::visit(
            [this, &handling](auto& kind) { return handle(*this, *handling, std::move(kind)); },
            event.variant);
        if (after == AfterEvent::EndLoop)
            co_return std::expected<void, RunnerError>{};
    }
}

runtime::Async<RunnerEvent> listen(std::shared_ptr<const PipeEndpoint> endpoint) {
    runtime::IoResult<runtime::NamedPipeConnection> accepted = co_await endpoint->listener.accept();
    if (accepted)
        co_return RunnerEvent{RunnerEvent::Connection{std::move(*accepted)}};
    runtime::write_standard_error("Connection Failed. Err=" + text::debug_string(accepted.error()) +
                                  "\n");
    co_return RunnerEvent{RunnerEvent::ConnectionFailed{}};
}

runtime::Async<RunnerEvent> watch_ctrl_c() {
    auto notification = runtime::CtrlCNotification::set_up(co_await asio::this_coro::executor);
    if (notification)
        (void)co_await notification->wait();
    co_return RunnerEvent{RunnerEvent::Terminate{}};
}

runtime::Async<RunnerEvent> spawn_veldrake(std::filesystem::path path) {
    runtime::IoResult<runtime::Child> child =
        runtime::spawn_process(co_await asio::this_coro::executor, path);
    if (child)
        co_return RunnerEvent{RunnerEvent::VeldrakeStarted{std::move(*child)}};
    std::string line = "Unable to start veldrake at ";
    text::StringSink sink(line);
    (void)runtime::write_path(sink, path);
    line += ". Err=" + text::debug_string(child.error()) + "! Exiting...\n";
    runtime::write_standard_error(line);
    co_return RunnerEvent{RunnerEvent::Terminate{}};
}

} // namespace larkspan
