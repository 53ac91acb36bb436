#pragma once

// The start-up code around a program's main routine, the same for both programs.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "runtime/runtime.hpp"
#include "runtime/standard_error.hpp"
#include "text/text_sink.hpp"

#include <expected>
#include <string>

namespace runtime {

// Prepares the process before its main routine runs, whatever state its parent left it in.
// On POSIX systems a standard descriptor that was closed is /dev/null from then on; a write to a
// pipe whose reader has gone fails with BrokenPipe instead of ending the process; SIGCHLD has its
// default action, so the exit of a child can be collected; SIGINT and SIGCHLD are not blocked. On
// Windows standard output is in binary mode, so that a
// "\r\n" written there stays two bytes, and Ctrl-C has its default handling, not ignored.
void prepare_process();

// Ends the process at once because its runtime could not be built: one line,
// "Failed building the Runtime: " and the error's printed form, and exit code 101.
[[noreturn]] void fail_runtime_build(const IoError& error);

// Ends the process at once because its runtime failed while the main routine ran (its I/O
// library failed the event loop or the main routine): one line, "Failed running the Runtime: "
// and the error's printed form, and exit code 101, as for a runtime that cannot be built.
[[noreturn]] void fail_runtime_run(const IoError& error);

// Builds the runtime (or ends the process as fail_runtime_build says), runs `async_main` on the
// calling thread until it ends, shuts the runtime down and gives the result (or ends the process
// as fail_runtime_run says).
template <class Result>
Result run_on_new_runtime(Async<Result> (*async_main)()) {
    auto runtime = Runtime::build();
    if (!runtime)
        fail_runtime_build(runtime.error());
    IoResult<Result> result = runtime->block_on(async_main());
    runtime->shutdown();
    if (!result)
        fail_runtime_run(result.error());
    return std::move(*result);
}

// A program's main: prepares the process and runs `async_main` on a new runtime, which is shut
// down before this returns; an error that `async_main` returns is then reported as "Error: " and
// the error's printed form on one line, with exit code 1. Success gives exit code 0.
template <class Error>
int run_program(Async<std::expected<void, Error>> (*async_main)()) {
    prepare_process();
    const std::expected<void, Error> result = run_on_new_runtime(async_main);
    if (result)
        return 0;
    write_standard_error("Error: " + text::debug_string(result.error()) + "\n");
    return 1;
}

} // namespace runtime
