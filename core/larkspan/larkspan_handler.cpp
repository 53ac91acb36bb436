#include "larkspan/larkspan_handler.hpp"

#include "larkspan/manager.hpp"
#include "runtime/standard_error.hpp"
#include "text/text_sink.hpp"

#include <asio/this_coro.hpp>
#include <optional>
#include <utility>

namespace larkspan {

runtime::Async<void>
EventHandler::handle_connection(LarkspanRunner& runner,
                                runtime::NamedPipeConnection connection) const {
    runner.tasks.spawn(co_await asio::this_coro::executor, listen(runner.endpoint));
    runtime::ConnectionHalves halves = std::move(connection).split();
    // The sending half goes first; the client then sees its connection end without a byte.
    { runtime::ConnectionWriteHalf sending = std::move(halves.sending); }
    { runtime::ConnectionReadHalf receiving = std::move(halves.receiving); }
}

runtime::Async<void> EventHandler::handle_connection_failed(LarkspanRunner& runner) const {
    runner.tasks.spawn(co_await asio::this_coro::executor, listen(runner.endpoint));
}

runtime::Async<std::expected<void, RunnerError>>
EventHandler::supervise_veldrake(LarkspanRunner& runner, runtime::Child child) const {
    std::optional<runtime::ChildStdin> stdin_pipe = child.take_stdin();
    if (!stdin_pipe)
        co_return std::unexpected(RunnerError{RunnerError::VeldrakeProcess{}});
    std::optional<runtime::ChildStdout> stdout_pipe = child.take_stdout();
    if (!stdout_pipe) {
        stdin_pipe.reset();
        co_return std::unexpected(RunnerError{RunnerError::VeldrakeProcess{}});
    }
    runner.transport.reset();
    runner.transport.emplace(std::move(*stdin_pipe), std::move(*stdout_pipe));

    const runtime::IoResult<runtime::ExitStatus> exit = co_await child.wait();
    if (!exit) {
        runtime::write_standard_error("Error waiting for veldrake to exit. Err=" +
                                      text::debug_string(exit.error()) + ". Restarting...\n");
    } else if (!exit->success()) {
        runtime::write_standard_error("veldrake crashed. Restarting...\n");
    } else {
        runtime::write_standard_error("veldrake exited successfully!\n");
        co_return std::expected<void, RunnerError>{};
    }
    runner.tasks.spawn(co_await asio::this_coro::executor, spawn_veldrake(runner.path));
    co_return std::expected<void, RunnerError>{};
}

runtime::Async<void> EventHandler::handle_terminate() const {
    runtime::write_standard_error("\nTerminating...\n");
    co_return;
}

} // namespace larkspan
