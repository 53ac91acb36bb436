#pragma once

#include "text/text_sink.hpp"
#include "text/text_writer.hpp"

#include <string_view>

namespace text {

// The printed form of a value that wraps another: its name, then the inner value's printed form
// in parentheses, with no blank between them: IO(Kind(UnexpectedEof)), Some(Effect).
template <class Inner>
[[nodiscard]] FormatResult write_wrapped(TextSink& sink, std::string_view name,
                                         const Inner& inner) {
    return TextWriter(sink).write(name).write("(").write_form(inner).write(")").result();
}

} // namespace text
