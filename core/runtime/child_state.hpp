#pragma once

// What a started child is made of. The pipe ends and the collected exit are the same on every
// system, and process.cpp serves them; each system's process file derives the rest from this:
// what tells it that the child has ended, and what it does with a child released while it runs.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "runtime/owned_handle.hpp"
#include "runtime/process.hpp"

#include <optional>
#include <utility>

namespace runtime {

struct Child::State {
    State(OwnedHandle stdin_pipe, OwnedHandle stdout_pipe)
        : stdin_end(std::move(stdin_pipe)), stdout_end(std::move(stdout_pipe)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    virtual ~State() = default;

    // Waits until the child has ended, and gives its status: the system's part of Child::wait,
    // which calls it only while no status has been collected and the exit can be watched.
    virtual Async<IoResult<ExitStatus>> wait_for_exit() = 0;

    std::optional<ChildStdin> stdin_end;
    std::optional<ChildStdout> stdout_end;
    // Why the exit cannot be watched, when the system gave no way to watch it.
    std::optional<IoError> exit_unwatchable;
    // The child's status, once collected.
    std::optional<ExitStatus> status;
};

} // namespace runtime
