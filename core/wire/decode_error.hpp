#pragma once

#include "text/text_sink.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wire {

// Why a payload could not be decoded: a description of the failure and the defined fields that
// enclose it, innermost first, as (message name, field name) pairs.
struct DecodeError {
    using Context = std::pair<std::string_view, std::string_view>;

    std::string description;
    std::vector<Context> stack;

    explicit DecodeError(std::string text) : description(std::move(text)) {}

    // Records that the error passes out of the merge of `field` of `message`. Both names are
    // fixed texts of the schema.
    void push(std::string_view message, std::string_view field);

    // DecodeError { description: "buffer underflow", stack: [("Request", "url")] }
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

// The result of a decoding step: its value (none, for a step that only merges into a message), or
// why the payload could not be decoded.
template <class T = void>
using DecodeResult = std::expected<T, DecodeError>;

} // namespace wire
