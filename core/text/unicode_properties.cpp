#include "text/unicode_properties.hpp"

// Placeholder until the generated tables land: ASCII rules only.
namespace text {

bool is_grapheme_extend(char32_t) {
    return false;
}

bool is_printable(char32_t code_point) {
    return code_point >= 0x20 && code_point != 0x7f;
}

} // namespace text
