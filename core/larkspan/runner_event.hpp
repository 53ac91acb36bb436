#pragma once

// The records that the supervisor's tasks, event loop and handlers pass among themselves.

#include "runtime/named_pipe.hpp"
#include "runtime/process.hpp"

#include <utility>
#include <variant>

namespace larkspan {

// The result with which every task of the runner's task set ends.
struct RunnerEvent {
    // A client connected to the pipe endpoint.
    struct Connection {
        runtime::NamedPipeConnection connection;
    };
    // The worker was started, with its process handle and the pipes to it.
    struct VeldrakeStarted {
        runtime::Child child;
    };
    // Waiting for a client failed; the listener task has written its line.
    struct ConnectionFailed {};
    // Ctrl-C came, the Ctrl-C watch could not be set up, or the worker could not be started.
    struct Terminate {};

    std::variant<Connection, VeldrakeStarted, ConnectionFailed, Terminate> variant;
};

// The supervisor's ends of the pipes of the worker started last. Nothing writes to or reads from
// them: holding them keeps the worker's standard input open.
struct Transport {
    Transport(runtime::ChildStdin input, runtime::ChildStdout output)
        : stdin_pipe(std::move(input)), stdout_pipe(std::move(output)) {}
    Transport(Transport&&) noexcept = default;
    Transport& operator=(Transport&&) = delete;
    // Closes the worker's standard input first, then the supervisor's end of its output.
    ~Transport() { runtime::ChildStdin closed = std::move(stdin_pipe); }

    runtime::ChildStdin stdin_pipe;
    runtime::ChildStdout stdout_pipe;
};

} // namespace larkspan
