#pragma once

// larkspan_handler: EventHandler, the handlers of the events of LarkspanRunner's loop
// (manager.hpp), the worker's restart policy among them.

#include "larkspan/errors.hpp"
#include "runtime/async.hpp"
#include "runtime/named_pipe.hpp"
#include "runtime/process.hpp"

#include <expected>

namespace larkspan {

class LarkspanRunner;

// Stateless; the event loop keeps a reference to it for as long as it handles an event.
class EventHandler {
public:
    // Starts the next listener task, then closes the connection without reading or writing.
    runtime::Async<void> handle_connection(LarkspanRunner& runner,
                                           runtime::NamedPipeConnection connection) const;

    // Starts the next listener task.
    runtime::Async<void> handle_connection_failed(LarkspanRunner& runner) const;

    // Keeps the started worker's pipes as the runner's transport and waits for the worker to
    // end; starts it again unless it ended with exit code 0. Fails with VeldrakeProcess when the
    // worker lacks one of its pipes.
    runtime::Async<std::expected<void, RunnerError>> supervise_veldrake(LarkspanRunner& runner,
                                                                        runtime::Child child) const;

    // Writes the terminating line; the loop then ends.
    runtime::Async<void> handle_terminate() const;
};

} // namespace larkspan
