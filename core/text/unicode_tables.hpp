#pragma once

// Range tables of Unicode character properties, generated from the Unicode Character Database
// by tools/unicode/generate.mjs into unicode_tables.cpp.

#include <span>

namespace text::unicode_tables {

// The code points first to last, both included.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Each table is sorted by code point; its ranges neither overlap nor touch.

// The code points with the property Grapheme_Extend.
extern const std::span<const CodePointRange> grapheme_extend;

// From U+0080 up, the code points of the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs.
extern const std::span<const CodePointRange> not_printable;

} // namespace text::unicode_tables
