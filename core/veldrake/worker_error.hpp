#pragma once

#include "runtime/io_error.hpp"
#include "text/text_sink.hpp"
#include "veldrake/renderer_error.hpp"

#include <string_view>
#include <variant>

namespace veldrake {

// The error with which the worker's main routine ends. Each variant gives its printed name in
// `name` and holds what it carries in `error` (text/variant_form.hpp prints it).
struct WorkerError {
    // Resolving the resource folder, reading a request packet or writing a response failed.
    struct IO {
        static constexpr std::string_view name = "IO";
        runtime::IoError error;
        friend bool operator==(const IO&, const IO&) = default;
    };
    // The renderer bridge could not be created.
    struct ThumbnailEngine {
        static constexpr std::string_view name = "ThumbnailEngine";
        RendererError error;
        friend bool operator==(const ThumbnailEngine&, const ThumbnailEngine&) = default;
    };

    std::variant<IO, ThumbnailEngine> variant;

    // IO(Kind(UnexpectedEof)) or ThumbnailEngine(InvalidPath)
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(const WorkerError&, const WorkerError&) = default;
};

} // namespace veldrake
