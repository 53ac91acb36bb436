#pragma once

// UTF-16, the encoding of the names that Windows takes and gives, beside the UTF-8 of the rest of
// the system. A Windows name may hold a surrogate without its partner, which no UTF-8 text can.

#include <array>
#include <cstddef>
#include <cstdint>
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

// The UTF-16 form of a UTF-8 text that comes in pieces, as the writes to a stream bring it: a
// character whose bytes are split between two pieces is carried over from the end of the first
// to the next, so that it comes out whole, never as two replacements. Bytes that cannot become
// well-formed UTF-8 stand as U+FFFD each, as in utf16_from_utf8: the pieces give together, with
// `finish` at the end, what utf16_from_utf8 gives for all of them at once. A plain value, with no
// system call: the state of one stream, which its owner keeps.
class Utf16FromUtf8Pieces {
public:
    // Appends to `out` the UTF-16 of what was carried and `piece`, up to the start of a character
    // that `piece` leaves unfinished at its end, which is carried over to the next piece.
    void convert(std::string_view piece, std::u16string& out);

    // Ends the text: appends U+FFFD for each byte carried, and carries nothing after that.
    void finish(std::u16string& out);

    // How many bytes are carried over: up to 3, the start of an unfinished character.
    std::size_t carried() const { return carried_; }

private:
    std::array<char, 3> carry_{};
    std::uint8_t carried_ = 0;
};

} // namespace runtime
