#pragma once

// UTF-8: validation of a whole text and decoding of one character.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace text {

// Whether `bytes` are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> bytes);

inline bool is_utf8(std::string_view bytes) {
    return is_utf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct DecodedChar {
    char32_t code_point;
    std::size_t length;
};

// Decodes the one UTF-8 sequence at the start of `bytes`, which is not empty; nothing for an
// invalid one (a stray continuation byte, a truncated sequence, an overlong form, a surrogate or
// a value above U+10FFFF).
std::optional<DecodedChar> decode_utf8(std::string_view bytes);

} // namespace text
