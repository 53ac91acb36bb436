#pragma once

// A writer that keeps a sink's refusal: once the sink refuses a piece, every later write does
// nothing, and result() hands the refusal on. A printed form is then a straight run of writes
// with one check at its end, and what was written before the refusal stays written.

#include "text/quoted.hpp"
#include "text/text_sink.hpp"

#include <charconv>
#include <concepts>
#include <cstddef>
#include <string_view>
#include <utility>

namespace text {

class TextWriter {
public:
    explicit TextWriter(TextSink& sink) : sink_(sink) {}

    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    TextWriter& write(std::string_view piece) {
        if (result_)
            result_ = sink_.write(piece);
        return *this;
    }

    // Decimal digits, with a "-" before a negative value; a byte prints as its number.
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool>) TextWriter& write_integer(Integer value) {
        char digits[24];
        const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }

    // The quoted form of a text (text/quoted.hpp).
    TextWriter& write_quoted(std::string_view utf8, QuoteStyle style) {
        if (result_)
            result_ = text::write_quoted(sink_, utf8, style);
        return *this;
    }

    // The printed form of a value (write_debug_form).
    template <class T>
    TextWriter& write_form(const T& value) {
        if (result_)
            result_ = write_debug_form(sink_, value);
        return *this;
    }

    // Whatever `print(sink)` writes, a printer with a result of its own.
    template <std::invocable<TextSink&> Print>
    TextWriter& write_with(Print&& print) {
        if (result_)
            result_ = std::forward<Print>(print)(sink_);
        return *this;
    }

    // [a, b, c]: each element written by `write_element(writer, element)`; an empty range
    // prints []. After a refusal the rest of the range is not visited.
    template <class Range, class WriteElement>
    TextWriter& write_list(const Range& elements, WriteElement&& write_element) {
        write("[");
        bool first = true;
        for (const auto& element : elements) {
            if (!result_)
                break;
            if (!first)
                write(", ");
            first = false;
            write_element(*this, element);
        }
        return write("]");
    }

    bool failed() const { return !result_; }
    [[nodiscard]] FormatResult result() const { return result_; }

private:
    TextSink& sink_;
    FormatResult result_;
};

} // namespace text
