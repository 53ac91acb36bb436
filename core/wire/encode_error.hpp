#pragma once

#include "text/text_sink.hpp"

#include <cstdint>

namespace wire {

// The failure of `encode`: the message needs `required` bytes, and the buffer can take only
// `remaining` more (2^63 - 1 minus what it already holds).
struct EncodeError {
    std::uint64_t required = 0;
    std::uint64_t remaining = 0;

    // EncodeError { required: 12, remaining: 3 }
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(const EncodeError&, const EncodeError&) = default;
};

} // namespace wire
