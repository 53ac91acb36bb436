#pragma once

// Checks of how a printer treats a sink that refuses a piece: it stops at that piece, what it
// wrote before stays written, nothing more is offered, and the refusal reaches its caller.

#include "text/text_sink.hpp"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A sink that takes the first `accepted` pieces and refuses every piece after them, counting
// what it is offered.
class RefusingSink final : public text::TextSink {
public:
    explicit RefusingSink(std::size_t accepted) : accepted_(accepted) {}

    text::FormatResult write(std::string_view piece) override {
        if (++offered > accepted_)
            return std::unexpected(text::FormatError{});
        pieces.emplace_back(piece);
        return {};
    }

    std::string text() const {
        std::string joined;
        for (const std::string& piece : pieces)
            joined += piece;
        return joined;
    }

    std::size_t offered = 0;
    std::vector<std::string> pieces;

private:
    std::size_t accepted_;
};

// Runs `print(sink)` once with every piece accepted, then once for each piece refused in turn:
// each of those fails, has written exactly the pieces before the refused one, and is offered
// nothing after it.
template <class Print>
void expect_stops_at_each_refusal(Print print) {
    RefusingSink whole(static_cast<std::size_t>(-1));
    ASSERT_TRUE(print(whole).has_value());
    ASSERT_FALSE(whole.pieces.empty());
    for (std::size_t accepted = 0; accepted < whole.pieces.size(); ++accepted) {
        RefusingSink sink(accepted);
        EXPECT_FALSE(print(sink).has_value()) << "refused piece " << accepted;
        EXPECT_EQ(sink.pieces, std::vector(whole.pieces.begin(), whole.pieces.begin() + accepted));
        EXPECT_EQ(sink.offered, accepted + 1) << "written on after refused piece " << accepted;
    }
}

// The same for the printed form of `value`.
template <class T>
void expect_form_stops_at_each_refusal(const T& value) {
    expect_stops_at_each_refusal(
        [&value](text::TextSink& sink) { return text::write_debug_form(sink, value); });
}

} // namespace test_support
