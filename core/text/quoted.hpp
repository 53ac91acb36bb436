#pragma once

#include "text/text_sink.hpp"

#include <string_view>

namespace text {

// Which characters a quoted form escapes beyond the common set (NUL, tab, line feed, carriage
// return, double quote, backslash, combining marks and characters that are not printable).
enum class QuoteStyle {
    // Strings of messages and error texts: the apostrophe stands as itself.
    String,
    // Paths and pipe names: the single quote is escaped too.
    Path,
};

// Writes `utf8` between double quotes with its escapes. A byte that is not part of valid UTF-8
// (possible only in a path) is written as \xNN.
FormatResult write_quoted(TextSink& sink, std::string_view utf8, QuoteStyle style);

} // namespace text
