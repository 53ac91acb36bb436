#include "text/unicode_properties.hpp"

#include "text/unicode_tables.hpp"

#include <algorithm>

namespace text {
namespace {

bool in_ranges(std::span<const unicode_tables::CodePointRange> ranges, char32_t code_point) {
    // The first range that starts after the code point; the one before it may hold it.
    const auto after =
        std::upper_bound(ranges.begin(), ranges.end(), code_point,
                         [](char32_t point, const unicode_tables::CodePointRange& range) {
                             return point < range.first;
                         });
    return after != ranges.begin() && code_point <= std::prev(after)->last;
}

} // namespace

bool is_grapheme_extend(char32_t code_point) {
    // No ASCII character extends a grapheme.
    return code_point >= 0x80 && in_ranges(unicode_tables::grapheme_extend, code_point);
}

bool is_printable(char32_t code_point) {
    if (code_point > 0x10ffff)
        return false;
    if (code_point < 0x80)
        return code_point >= 0x20 && code_point != 0x7f;
    return !in_ranges(unicode_tables::not_printable, code_point);
}

} // namespace text
