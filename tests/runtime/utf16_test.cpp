#include "runtime/utf16.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using runtime::Utf16Piece;

TEST(Utf16, ConvertsBothWaysInEveryLengthOfUtf8) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"GLSL", "GLSL"},
        {u"caf\u00e9", "caf\xc3\xa9"},
        {u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
        {u"\U0001F600\U0010FFFF", "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::utf8_from_utf16(c.utf16), c.utf8) << c.utf8;
        EXPECT_EQ(runtime::utf16_from_utf8(c.utf8), c.utf16) << c.utf8;
    }
}

TEST(Utf16, AnUnpairedSurrogateHasNoUtf8FormAndIsAPieceOfItsOwn) {
    struct Case {
        std::u16string utf16;
        std::vector<Utf16Piece> pieces;
    };
    const Case cases[] = {
        {{u'a', 0xD800, u'b'}, {std::string("a"), char16_t{0xD800}, std::string("b")}},
        // A pair in the wrong order is two surrogates alone; one at the end has no partner.
        {{0xDE00, 0xD83D}, {char16_t{0xDE00}, char16_t{0xD83D}}},
        {{u'x', 0xD83D, 0xDE00, 0xD83D}, {std::string("x\xf0\x9f\x98\x80"), char16_t{0xD83D}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::utf16_pieces(c.utf16), c.pieces);
        EXPECT_EQ(runtime::utf8_from_utf16(c.utf16), std::nullopt);
    }
    EXPECT_EQ(runtime::utf16_pieces(u"ok"), std::vector<Utf16Piece>{std::string("ok")});
}

TEST(Utf16, AByteOutsideWellFormedUtf8BecomesTheReplacementCharacter) {
    EXPECT_EQ(runtime::utf16_from_utf8("a\xff"
                                       "b\xed\xa0\x80"),
              u"a\ufffdb\ufffd\ufffd\ufffd");
}

} // namespace
