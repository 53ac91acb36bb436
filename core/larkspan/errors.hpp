#pragma once

// The errors of the supervisor, one enumeration per layer. A layer that calls another wraps the
// callee's error unchanged. No error has a message of its own: its printed form is its text.
// Each variant is a struct that gives its printed name in `name` and holds what it carries, if
// anything, in `error` (text/variant_form.hpp prints them all alike).

#include "runtime/io_error.hpp"
#include "runtime/join_error.hpp"
#include "text/text_sink.hpp"

#include <string_view>
#include <variant>

namespace larkspan {

// Forming the pipe name.
struct PipeError {
    // The login-based name could not be turned into a pipe path.
    struct IOError {
        static constexpr std::string_view name = "IOError";
        runtime::IoError error;
    };

    std::variant<IOError> variant;

    // IOError(Custom { kind: InvalidInput, error: "..." })
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;
};

// Creating the named-pipe endpoint.
struct ListenerError {
    // The pipe name could not be formed.
    struct Pipe {
        static constexpr std::string_view name = "Pipe";
        PipeError error;
    };
    // The listener could not be created, for instance because the name is served already.
    struct IO {
        static constexpr std::string_view name = "IO";
        runtime::IoError error;
    };

    std::variant<Pipe, IO> variant;

    // Pipe(IOError(...)) or IO(Os { ... })
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;
};

// The supervisor object: its worker lookup, its event loop and the handling of a worker.
struct RunnerError {
    // A task of the runner's task set panicked instead of yielding its event.
    struct Join {
        static constexpr std::string_view name = "Join";
        runtime::JoinError error;
    };
    // A started worker lacks its piped standard input or output.
    struct VeldrakeProcess {
        static constexpr std::string_view name = "VeldrakeProcess";
    };
    // No worker executable was found at any lookup path.
    struct VeldrakeNotFound {
        static constexpr std::string_view name = "VeldrakeNotFound";
    };

    std::variant<Join, VeldrakeProcess, VeldrakeNotFound> variant;

    // Join(JoinError::Panic(...)), VeldrakeProcess or VeldrakeNotFound
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;
};

// The supervisor's main routine.
struct MainError {
    // The named-pipe endpoint could not be created.
    struct CreateListener {
        static constexpr std::string_view name = "CreateListener";
        ListenerError error;
    };
    // The runner could not be built, or its event loop failed.
    struct LarkspanRunner {
        static constexpr std::string_view name = "LarkspanRunner";
        RunnerError error;
    };

    std::variant<CreateListener, LarkspanRunner> variant;

    // CreateListener(IO(...)) or LarkspanRunner(VeldrakeNotFound)
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;
};

} // namespace larkspan
