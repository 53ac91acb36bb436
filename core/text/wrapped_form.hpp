#pragma once

#include "text/text_sink.hpp"

#include <string_view>

namespace text {

// The printed form of a value that wraps another: its name, then the inner value's printed form
// in parentheses, with no blank between them: IO(Kind(UnexpectedEof)), Some(Effect).
template <class Inner>
FormatResult write_wrapped(TextSink& sink, std::string_view name, const Inner& inner) {
    if (auto written = sink.write(name); !written)
        return written;
    if (auto written = sink.write("("); !written)
        return written;
    if (auto written = write_debug_form(sink, inner); !written)
        return written;
    return sink.write(")");
}

} // namespace text
