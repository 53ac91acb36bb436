/*
 * Checks that a whole byte run is well-formed UTF-8 and decodes the one sequence at the start of a
 * text. is_utf8 walks a pointer through the bytes, skipping eight ASCII bytes at a time and
 * judging each longer sequence by its lead byte's range and its second byte's bounds. decode_utf8
 * builds the code point from the lead's payload bits and six bits per continuation byte, then
 * rejects what those ranges rule out.
 */
#include "text/utf8.hpp"

#include <cstring>

namespace text {

bool is_utf8(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    const auto continuation = [](std::uint8_t byte) { return (byte & 0xc0) == 0x80; };
    while (at != end) {
        // Eight ASCII bytes at a time.
        if (end - at >= 8) {
            std::uint64_t word;
            // Copied out, since the bytes need not be aligned for a 64-bit read.
            std::memcpy(&word, at, sizeof word);
            // No byte has its top bit set, so all eight are ASCII.
            if ((word & 0x8080'8080'8080'8080u) == 0) {
                at += 8;
                continue;
            }
        }
        const std::uint8_t lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        const std::ptrdiff_t left = end - at;
        // C0 and C1 are left out, since they could only lead overlong forms.
        if (lead >= 0xc2 && lead <= 0xdf) {
            if (left < 2 || !continuation(at[1]))
                return false;
            at += 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            if (left < 3 || !continuation(at[1]) || !continuation(at[2]))
                return false;
            // No overlong forms below U+0800, no surrogates U+D800 to U+DFFF.
            if ((lead == 0xe0 && at[1] < 0xa0) || (lead == 0xed && at[1] > 0x9f))
                return false;
            at += 3;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            if (left < 4 || !continuation(at[1]) || !continuation(at[2]) || !continuation(at[3]))
                return false;
            // No overlong forms below U+10000, nothing above U+10FFFF.
            if ((lead == 0xf0 && at[1] < 0x90) || (lead == 0xf4 && at[1] > 0x8f))
                return false;
            at += 4;
        } else {
            // A stray continuation byte, an overlong two-byte lead (C0, C1) or F5 to FF.
            return false;
        }
    }
    return true;
}

std::optional<DecodedChar> decode_utf8(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return DecodedChar{lead, 1};

    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if ((lead & 0xe0) == 0xc0) {
        // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, with length 2.
        length = 2, code_point = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, code_point = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return std::nullopt;
        code_point = (code_point << 6) | (byte(i) & 0x3f);
    }
    // C0 80 decodes to 0, which is below the minimum 0x80 and so overlong; leads F5 to F7 pass the
    // mask and fail the 0x10FFFF bound.
    if (code_point < minimum || code_point > 0x10ffff ||
        (code_point >= 0xd800 && code_point <= 0xdfff))
        return std::nullopt;
    return DecodedChar{code_point, length};
}

} // namespace text
