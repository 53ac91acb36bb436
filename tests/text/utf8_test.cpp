// The two UTF-8 readers, the whole-text validator and the one-character decoder, agree on every
// input: a text is valid exactly when the decoder reads it through, character by character.

#include "text/utf8.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

// Whether decode_utf8, applied from the start and after each character it reads, reaches the end.
bool decodes_through(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto decoded = text::decode_utf8(bytes);
        if (!decoded)
            return false;
        bytes.remove_prefix(decoded->length);
    }
    return true;
}

TEST(Utf8, TheValidatorAndTheDecoderAgreeOnTheEdgeCases) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {std::string("\0", 1), true},
        {"\x7f", true},
        {"\xc2\x80", true},                        // U+0080, the first two-byte character
        {"\xdf\xbf", true},                        // U+07FF
        {"\xe0\xa0\x80", true},                    // U+0800
        {"\xed\x9f\xbf", true},                    // U+D7FF, below the surrogates
        {"\xee\x80\x80", true},                    // U+E000, above them
        {"\xef\xbf\xbf", true},                    // U+FFFF
        {"\xf0\x90\x80\x80", true},                // U+10000
        {"\xf4\x8f\xbf\xbf", true},                // U+10FFFF, the last code point
        {"eight ascii bytes then \xc3\xa9", true}, // past the eight-byte fast path
        {"\x80", false},                           // a stray continuation byte
        {"\xc0\x80", false},                       // overlong NUL
        {"\xc1\xbf", false},                       // overlong U+007F
        {"\xe0\x9f\xbf", false},                   // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", false},               // overlong U+FFFF
        {"\xed\xa0\x80", false},                   // U+D800, a surrogate
        {"\xed\xbf\xbf", false},                   // U+DFFF
        {"\xf4\x90\x80\x80", false},               // U+110000, beyond the last code point
        {"\xf5\x80\x80\x80", false},
        {"\xff", false},
        {"\xc3", false}, // cut off at the end
        {"\xe2\x82", false},
        {"\xf0\x9f\x98", false},
        {"\xe2\x82\x41", false}, // a continuation byte missing inside
        {"eight ascii bytes then \x80", false},
        {"12345678\xc3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::is_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(decodes_through(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

// Every input of one or two bytes, and every three-byte input that opens with a lead byte of a
// three- or four-byte sequence.
TEST(Utf8, TheValidatorAndTheDecoderAgreeOnEveryShortInput) {
    std::string bytes;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            bytes = {static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(text::is_utf8(bytes), decodes_through(bytes)) << first << " " << second;
            bytes.resize(1);
            ASSERT_EQ(text::is_utf8(bytes), decodes_through(bytes)) << first;
            if (first < 0xe0)
                continue;
            bytes = {static_cast<char>(first), static_cast<char>(second), '\0'};
            for (unsigned third = 0; third < 256; ++third) {
                bytes[2] = static_cast<char>(third);
                ASSERT_EQ(text::is_utf8(bytes), decodes_through(bytes))
                    << first << " " << second << " " << third;
            }
        }
    }
}

} // namespace
