#include "text/unicode_properties.hpp"
#include "text/unicode_tables.hpp"

#include <gtest/gtest.h>
#include <span>

namespace {

using text::is_grapheme_extend;
using text::is_printable;

struct PropertyCase {
    char32_t code_point;
    bool grapheme_extend;
    bool printable;
};

TEST(UnicodeProperties, ClassifiesCodePoints) {
    const PropertyCase cases[] = {
        {U'\0', false, false},
        {0x01, false, false},
        {0x1f, false, false},
        {U' ', false, true},
        {U'~', false, true},
        {0x7f, false, false},
        {0x85, false, false},     // Cc
        {0xa0, false, false},     // Zs, no-break space
        {0xad, false, false},     // Cf, soft hyphen
        {0xe9, false, true},      // é
        {0x0301, true, true},     // combining acute accent, Mn
        {0x0378, false, false},   // Cn, unassigned
        {0x0903, false, true},    // Mc without Grapheme_Extend
        {0x09be, true, true},     // Mc with Grapheme_Extend
        {0x200b, false, false},   // Cf, zero width space
        {0x200c, true, false},    // both: Grapheme_Extend and Cf
        {0x200d, false, false},   // Cf, zero width joiner
        {0x20dd, true, true},     // Me, enclosing circle
        {0x2028, false, false},   // Zl
        {0x2029, false, false},   // Zp
        {0x3000, false, false},   // Zs, ideographic space
        {0xd800, false, false},   // Cs
        {0xdfff, false, false},   // Cs
        {0xe000, false, false},   // Co
        {0xfe0f, true, true},     // variation selector 16
        {0xfeff, false, false},   // Cf, byte order mark
        {0xff9e, true, true},     // Lm with Grapheme_Extend
        {0x1f3fb, false, true},   // emoji modifier, Sk
        {0x1f600, false, true},   // emoji
        {0xe0001, false, false},  // Cf, language tag
        {0xe0100, true, true},    // variation selector 17
        {0x10fffd, false, false}, // Co
        {0x10ffff, false, false}, // Cn, noncharacter
        {0x110000, false, false}, // not a code point
        // Assigned in Unicode 15.1.
        {0x2ffc, false, true},
        {0x31ef, false, true},
        {0x2ebf0, false, true},
        {0x2ee5d, false, true},
        {0x2ee5e, false, false},
    };
    for (const auto& [code_point, grapheme_extend, printable] : cases) {
        EXPECT_EQ(is_grapheme_extend(code_point), grapheme_extend)
            << std::hex << static_cast<unsigned>(code_point);
        EXPECT_EQ(is_printable(code_point), printable)
            << std::hex << static_cast<unsigned>(code_point);
    }
}

// The lookups rely on sorted ranges that neither overlap nor touch.
TEST(UnicodeProperties, TablesAreSortedAndDisjoint) {
    for (const auto table :
         {text::unicode_tables::grapheme_extend, text::unicode_tables::not_printable}) {
        ASSERT_FALSE(table.empty());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_LE(table[i].first, table[i].last) << i;
            EXPECT_LE(table[i].last, char32_t{0x10ffff}) << i;
            if (i > 0) {
                EXPECT_GT(table[i].first, table[i - 1].last + 1) << i;
            }
        }
    }
    EXPECT_GE(text::unicode_tables::not_printable.front().first, char32_t{0x80});
}

} // namespace
