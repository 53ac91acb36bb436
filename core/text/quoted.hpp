#pragma once

#include "text/text_sink.hpp"

#include <string_view>

namespace text {

// Which characters a quoted form escapes beyond the common set.
enum class QuoteStyle {
    // Strings of messages and error texts: the apostrophe stands as itself.
    String,
    // Paths and pipe names: the single quote is escaped too.
    Path,
};

// Writes `utf8` between double quotes, character by character:
// - NUL, tab, line feed and carriage return as \0, \t, \n and \r;
// - a double quote and a backslash, and in the Path style a single quote, after a backslash;
// - a character that extends a grapheme (Grapheme_Extend) or is not printable (U+0001 to
//   U+001F, U+007F, and from U+0080 up the categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs) as
//   \u{...} around its code point in lowercase hex;
// - every other character, the space included, as itself.
// A byte that is not part of valid UTF-8 (a path on Linux may hold one) is written as \xNN, in
// uppercase hex.
[[nodiscard]] FormatResult write_quoted(TextSink& sink, std::string_view utf8, QuoteStyle style);

} // namespace text
