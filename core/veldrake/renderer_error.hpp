#pragma once

#include "text/text_sink.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace veldrake {

// A text that holds a NUL byte where a NUL-terminated text was needed: the position of the first
// NUL and every byte of the text, without a terminator.
struct NulError {
    std::size_t position = 0;
    std::vector<std::uint8_t> bytes;

    // NulError(2, [97, 98, 0, 99])
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(const NulError&, const NulError&) = default;
};

// Why the renderer bridge could not be created from a path. Its variants are written like
// WorkerError's: `name`, and `error` for what one carries.
struct RendererError {
    // The path's text holds a NUL.
    struct Nul {
        static constexpr std::string_view name = "Nul";
        NulError error;
        friend bool operator==(const Nul&, const Nul&) = default;
    };
    // The path is not valid Unicode.
    struct InvalidPath {
        static constexpr std::string_view name = "InvalidPath";
        friend bool operator==(InvalidPath, InvalidPath) = default;
    };

    std::variant<Nul, InvalidPath> variant;

    // Nul(NulError(2, [97, 98, 0, 99])) or InvalidPath
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(const RendererError&, const RendererError&) = default;
};

} // namespace veldrake
