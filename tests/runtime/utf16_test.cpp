#include "runtime/utf16.hpp"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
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

// The UTF-16 of `pieces` converted one after the other, then finished.
std::u16string converted_in_pieces(const std::vector<std::string_view>& pieces) {
    runtime::Utf16FromUtf8Pieces converter;
    std::u16string out;
    for (const std::string_view piece : pieces)
        converter.convert(piece, out);
    converter.finish(out);
    return out;
}

TEST(Utf16FromUtf8Pieces, ACharacterSplitBetweenTwoPiecesComesOutWhole) {
    // The worker's resource path line and a request line, cut inside a letter of two, three and
    // four bytes.
    EXPECT_EQ(converted_in_pieces({"C:\\Users\\J\xc3", "\xb6rg"}), u"C:\\Users\\J\u00f6rg");
    EXPECT_EQ(converted_in_pieces({"\xe6\x97", "\xa5\xe6", "\x9c\xac"}), u"\u65e5\u672c");
    EXPECT_EQ(converted_in_pieces({"\xf0", "\x9f", "\x98", "\x80!"}), u"\U0001F600!");
    // An empty piece changes nothing, also while a character is carried.
    EXPECT_EQ(converted_in_pieces({"", "\xe2\x82", "", "\xac"}), u"\u20ac");
}

TEST(Utf16FromUtf8Pieces, CarriesOnlyTheStartOfACharacterThatCanStillBeFinished) {
    struct Case {
        std::string_view piece;
        std::u16string out;
        std::size_t carried;
    };
    const Case cases[] = {
        {"ab\xc3", u"ab", 1},
        {"\xe2\x82", u"", 2},
        {"\xf4\x8f\xbf", u"", 3},
        // Never finished: a lone continuation byte, leads of overlong forms, of surrogates and of
        // values above U+10FFFF, a lead followed by no continuation byte.
        {"\x80", u"\ufffd", 0},
        {"\xc0", u"\ufffd", 0},
        {"\xe0\x80", u"\ufffd\ufffd", 0},
        {"\xed\xa0", u"\ufffd\ufffd", 0},
        {"\xf0\x80", u"\ufffd\ufffd", 0},
        {"\xf4\x90", u"\ufffd\ufffd", 0},
        {"\xf5", u"\ufffd", 0},
        {"\xe2"
         "a",
         u"\ufffda", 0},
    };
    for (const Case& c : cases) {
        runtime::Utf16FromUtf8Pieces converter;
        std::u16string out;
        converter.convert(c.piece, out);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.piece);
        EXPECT_EQ(converter.carried(), c.carried) << testing::PrintToString(c.piece);
    }
}

TEST(Utf16FromUtf8Pieces, BytesThatDoNotFinishTheCarriedCharacterAreEachAReplacement) {
    // The carried lead and its continuation byte stand as U+FFFD each, as in one piece.
    EXPECT_EQ(converted_in_pieces({"x\xe2\x82", "A"}), u"x\ufffd\ufffdA");
    EXPECT_EQ(converted_in_pieces({"\xf0\x9f\x98", "\xe2\x82\xac"}), u"\ufffd\ufffd\ufffd\u20ac");
    // A text that ends inside a character: its bytes are replaced when it is finished.
    runtime::Utf16FromUtf8Pieces converter;
    std::u16string out;
    converter.convert("end\xe6\x97", out);
    EXPECT_EQ(out, u"end");
    converter.finish(out);
    EXPECT_EQ(out, u"end\ufffd\ufffd");
    EXPECT_EQ(converter.carried(), 0u);
}

TEST(Utf16FromUtf8Pieces, EverySplitGivesWhatTheWholeTextGives) {
    std::vector<std::string> texts = {
        "[veldrake] Resource Path: \"\\\\?\\Z:\\J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac\\GLSL\"\n",
        "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xef\xbf\xbd",
        "a\xff\xe2\x82\xc3\xa9\xed\xa0\x80\xf0\x9f\x98\xe0\xa0\x80\xc2",
    };
    // Random texts of bytes that make and break sequences.
    std::mt19937 random(18);
    const std::uint8_t alphabet[] = {'a',  0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                     0xdf, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    for (int count = 0; count < 300; ++count) {
        std::string text(random() % 12, '\0');
        for (char& byte : text)
            byte = static_cast<char>(alphabet[random() % std::size(alphabet)]);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const std::u16string whole = runtime::utf16_from_utf8(text);
        const std::string_view view(text);
        for (std::size_t first = 0; first <= text.size(); ++first)
            for (std::size_t second = first; second <= text.size(); ++second)
                ASSERT_EQ(
                    converted_in_pieces({view.substr(0, first), view.substr(first, second - first),
                                         view.substr(second)}),
                    whole)
                    << testing::PrintToString(text) << " split at " << first << ", " << second;
    }
}

} // namespace
