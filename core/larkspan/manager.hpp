#pragma once

// manager: the supervisor object LarkspanRunner, with its worker lookup, its event loop and the
// three kinds of task that feed the loop with events. What is done with each event is
// EventHandler's (larkspan_handler.hpp).

#include "larkspan/errors.hpp"
#include "larkspan/pipe_endpoint.hpp"
#include "larkspan/runner_event.hpp"
#include "runtime/async.hpp"
#include "runtime/join_set.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

namespace larkspan {

class EventHandler;

// Owned by the main routine for the whole run and lent to the event loop, which lends it to the
// handler of each event. Its fields are released in their order of declaration.
class LarkspanRunner {
public:
    // Looks up the worker executable, once for the whole run, and takes over the endpoint. When
    // no worker is found the endpoint is released and the result is VeldrakeNotFound.
    [[nodiscard]] static std::expected<LarkspanRunner, RunnerError> create(PipeEndpoint endpoint);

    LarkspanRunner(LarkspanRunner&&) noexcept = default;
    LarkspanRunner& operator=(LarkspanRunner&&) = delete;
    ~LarkspanRunner();

    // Starts the launcher, listener and Ctrl-C tasks, then hands the result of each task, in the
    // order in which they finish, to its handler, one at a time. Ends with success on Ctrl-C,
    // after a launch that fails, when a started worker lacks its pipes or when no task is left;
    // with Join when a task panicked. Must run on the loop that the tasks run on.
    runtime::Async<std::expected<void, RunnerError>> run();

    // Shared with every listener task.
    std::shared_ptr<const PipeEndpoint> endpoint;
    runtime::JoinSet<RunnerEvent> tasks;
    // The pipes of the worker started last.
    std::optional<Transport> transport;
    // The worker executable as the lookup found it, relative to the current directory.
    std::filesystem::path path;
    // Serves the handling of every event.
    std::shared_ptr<const EventHandler> handler;

private:
    LarkspanRunner(std::shared_ptr<const PipeEndpoint> shared_endpoint,
                   std::filesystem::path worker_path,
                   std::shared_ptr<const EventHandler> event_handler);
};

// The worker executable: "./target/debug/veldrake", else "./target/release/veldrake", each
// counting only when it is a regular file (links followed); nothing when neither counts.
std::optional<std::filesystem::path> find_veldrake();

// The listener task: waits for one client of the endpoint.
runtime::Async<RunnerEvent> listen(std::shared_ptr<const PipeEndpoint> endpoint);

// The Ctrl-C task: yields Terminate at the first Ctrl-C, or at once when the watch cannot be set
// up.
runtime::Async<RunnerEvent> watch_ctrl_c();

// The launcher task: starts the worker at `path`, or writes why it could not and yields
// Terminate.
runtime::Async<RunnerEvent> spawn_veldrake(std::filesystem::path path);

} // namespace larkspan
