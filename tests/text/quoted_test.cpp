#include "support/refusing_sink.hpp"
#include "text/quoted.hpp"
#include "text/text_sink.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using text::QuoteStyle;

std::string quoted(std::string_view utf8, QuoteStyle style) {
    std::string out;
    text::StringSink sink(out);
    EXPECT_TRUE(text::write_quoted(sink, utf8, style).has_value());
    return out;
}

struct QuoteCase {
    std::string_view input;
    std::string_view form;
};

TEST(Quoted, StringStyleEscapes) {
    using namespace std::string_view_literals;
    const QuoteCase cases[] = {
        {"", R"("")"},
        {"plain text, 100% ~ok~", R"("plain text, 100% ~ok~")"},
        {"line\nfeed", R"("line\nfeed")"},
        {"tab\there", R"("tab\there")"},
        {"carriage\rreturn", R"("carriage\rreturn")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"it's", R"("it's")"},
        {"nul\0byte"sv, R"("nul\0byte")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"\u00e9", "\"\u00e9\""},     // é as one code point
        {"e\u0301", R"("e\u{301}")"}, // é as e and a combining accent
        {"\u0301", R"("\u{301}")"},   // a combining mark at the start
        {"\u00a0", R"("\u{a0}")"},
        {"\u0085", R"("\u{85}")"},
        {"\ufeff", R"("\u{feff}")"},
        {"\ue000", R"("\u{e000}")"},
        {"\u200b", R"("\u{200b}")"},
        {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
        {"\U0001F600", "\"\U0001F600\""},
        {"\u2764\ufe0f", R"("❤\u{fe0f}")"}, // a variation selector
        {"\u0378", R"("\u{378}")"},         // unassigned
        {"\U0010FFFF", R"("\u{10ffff}")"},
        {"\u65e5\u672c", "\"\u65e5\u672c\""},
        {"\u0915\u0903", "\"\u0915\u0903\""}, // a spacing mark without Grapheme_Extend
    };
    for (const auto& [input, form] : cases)
        EXPECT_EQ(quoted(input, QuoteStyle::String), form) << input;
}

TEST(Quoted, PathStyleEscapesTheSingleQuoteToo) {
    using namespace std::string_view_literals;
    const QuoteCase cases[] = {
        {"/opt/app/GLSL", R"("/opt/app/GLSL")"},
        {"/home/o'brien/GLSL", R"("/home/o\'brien/GLSL")"},
        {"C:\\dir\\\"x\"", R"("C:\\dir\\\"x\"")"},
        {"a\tb\nc\rd", R"("a\tb\nc\rd")"},
        {"/caf\u00e9/e\u0301", "\"/caf\u00e9/e\\u{301}\""},
        {"/x\u00a0y", R"("/x\u{a0}y")"},
        // The stored pipe name ends in a NUL.
        {"\\\\.\\pipe\\larkspan_operator.sock\0"sv, R"("\\\\.\\pipe\\larkspan_operator.sock\0")"},
        {"\\\\.\\pipe\\larkspan_o'neil.sock\0"sv, R"("\\\\.\\pipe\\larkspan_o\'neil.sock\0")"},
    };
    for (const auto& [input, form] : cases)
        EXPECT_EQ(quoted(input, QuoteStyle::Path), form) << input;
}

// A path on Linux is any sequence of bytes; what is not valid UTF-8 prints byte by byte, and
// the valid characters around it as usual.
TEST(Quoted, InvalidUtf8PrintsAsByteEscapes) {
    const QuoteCase cases[] = {
        {"/tmp/\xff", R"("/tmp/\xFF")"},
        {"\x80", R"("\x80")"},                         // a stray continuation byte
        {"\xc3", R"("\xC3")"},                         // truncated at the end
        {"\xc3(", R"("\xC3(")"},                       // cut short by an ASCII character
        {"\xe2\x82", R"("\xE2\x82")"},                 // truncated three-byte sequence
        {"\xc0\xaf", R"("\xC0\xAF")"},                 // overlong slash
        {"\xe0\x80\x80", R"("\xE0\x80\x80")"},         // overlong NUL
        {"\xed\xa0\x80", R"("\xED\xA0\x80")"},         // an encoded surrogate
        {"\xf4\x90\x80\x80", R"("\xF4\x90\x80\x80")"}, // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", R"("\xF8\x88\x80\x80\x80")"},
        {"a\xffz\u00e9'", R"("a\xFFz)"
                          "\u00e9"
                          R"(\'")"},
    };
    for (const auto& [input, form] : cases)
        EXPECT_EQ(quoted(input, QuoteStyle::Path), form) << input;
    EXPECT_EQ(quoted("\xff'", QuoteStyle::String), R"("\xFF'")");
}

TEST(Quoted, StopsAtTheFirstRefusedPiece) {
    const std::string_view input = "run one\ttwo\u0301\xff three";
    test_support::RefusingSink whole(1000);
    ASSERT_TRUE(text::write_quoted(whole, input, QuoteStyle::Path).has_value());
    const std::vector<std::string> expected = {"\"",       "run one", "\\t",    "two",
                                               "\\u{301}", "\\xFF",   " three", "\""};
    EXPECT_EQ(whole.pieces, expected);
    for (std::size_t accepted = 0; accepted < expected.size(); ++accepted) {
        test_support::RefusingSink sink(accepted);
        EXPECT_FALSE(text::write_quoted(sink, input, QuoteStyle::Path).has_value());
        EXPECT_EQ(sink.pieces, std::vector(expected.begin(), expected.begin() + accepted));
        EXPECT_EQ(sink.offered, accepted + 1);
    }
}

} // namespace
