#pragma once

// UTF-16, the encoding of the names that Windows takes and gives, beside the UTF-8 of the rest of
// the system. A Windows name may hold a surrogate without its partner, which no UTF-8 text can.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runtime {

// A piece of a UTF-16 text: a run of well-formed text, in UTF-8, or one unpaired surrogate.
using Utf16Piece = std::variant<std::string, char16_t>;

// The pieces of `utf16` in order; no two text runs follow each other.
std::vector<Utf16Piece> utf16_pieces(std::u16string_view utf16);

// The UTF-8 form of `utf16`, or nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16(std::u16string_view utf16);

// The UTF-16 form of `utf8`; a byte that is not part of well-formed UTF-8 stands as U+FFFD.
std::u16string utf16_from_utf8(std::string_view utf8);

} // namespace runtime
