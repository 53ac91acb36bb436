#pragma once

namespace text {

// Character properties of the Unicode Character Database, version 15.1.

// The Grapheme_Extend property: combining marks, variation selectors and the like.
bool is_grapheme_extend(char32_t code_point);

// False for U+0000 to U+001F, U+007F and, from U+0080 up, the general categories Cc, Cf, Cs,
// Co, Cn, Zl, Zp and Zs; true for every other code point, the space included.
bool is_printable(char32_t code_point);

} // namespace text
