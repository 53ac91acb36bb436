#include "runtime/utf16.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace runtime {
namespace {

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t code_point) {
    const auto unit = [](char32_t bits) { return static_cast<char>(bits); };
    if (code_point < 0x80) {
        out += unit(code_point);
    } else if (code_point < 0x800) {
        out += unit(0xC0 | code_point >> 6);
        out += unit(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += unit(0xE0 | code_point >> 12);
        out += unit(0x80 | (code_point >> 6 & 0x3F));
        out += unit(0x80 | (code_point & 0x3F));
    } else {
        out += unit(0xF0 | code_point >> 18);
        out += unit(0x80 | (code_point >> 12 & 0x3F));
        out += unit(0x80 | (code_point >> 6 & 0x3F));
        out += unit(0x80 | (code_point & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t code_point) {
    if (code_point < 0x10000) {
        out += static_cast<char16_t>(code_point);
    } else {
        out += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    }
}

// Whether `rest`, which is not empty, is the start of a well-formed UTF-8 sequence that needs
// more bytes than `rest` has: a lead byte of 2 to 4 bytes and as many bytes after it as could
// still be part of that sequence (the second byte's range narrowed as the Unicode Standard's
// table 3-7 has it, for no overlong form, surrogate or value above U+10FFFF).
bool is_unfinished_sequence(std::string_view rest) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(rest[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            second_low = 0xA0;
        else if (lead == 0xED)
            second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            second_low = 0x90;
        else if (lead == 0xF4)
            second_high = 0x8F;
    } else {
        return false;
    }
    if (rest.size() >= length)
        return false;
    if (rest.size() > 1 && (byte(1) < second_low || byte(1) > second_high))
        return false;
    for (std::size_t i = 2; i < rest.size(); ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return false;
    return true;
}

// Converts the characters of `in` that start before `stop`, one U+FFFD for each byte that is no
// part of a well-formed sequence, and gives where it stopped: at or after `stop`, or at an
// unfinished sequence at the end of `in`, which it leaves.
std::size_t convert_run(std::string_view in, std::size_t stop, std::u16string& out) {
    std::size_t at = 0;
    while (at < stop && at < in.size()) {
        const std::string_view rest = in.substr(at);
        if (is_unfinished_sequence(rest))
            return at;
        const std::optional<text::DecodedChar> decoded = text::decode_utf8(rest);
        append_utf16(out, decoded ? decoded->code_point : U'\uFFFD');
        at += decoded ? decoded->length : 1;
    }
    return at;
}

} // namespace

std::vector<Utf16Piece> utf16_pieces(std::u16string_view utf16) {
    std::vector<Utf16Piece> pieces;
    std::string run;
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        const char16_t unit = utf16[at];
        if (is_high_surrogate(unit) && at + 1 < utf16.size() && is_low_surrogate(utf16[at + 1])) {
            const char16_t low = utf16[++at];
            append_utf8(run, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            if (!run.empty())
                pieces.emplace_back(std::exchange(run, {}));
            pieces.emplace_back(unit);
        } else {
            append_utf8(run, unit);
        }
    }
    if (!run.empty())
        pieces.emplace_back(std::move(run));
    return pieces;
}

std::optional<std::string> utf8_from_utf16(std::u16string_view utf16) {
    std::vector<Utf16Piece> pieces = utf16_pieces(utf16);
    if (pieces.empty())
        return std::string();
    if (pieces.size() > 1 || !std::holds_alternative<std::string>(pieces.front()))
        return std::nullopt;
    return std::get<std::string>(std::move(pieces.front()));
}

std::u16string utf16_from_utf8(std::string_view utf8) {
    std::u16string out;
    while (!utf8.empty()) {
        const std::optional<text::DecodedChar> decoded = text::decode_utf8(utf8);
        append_utf16(out, decoded ? decoded->code_point : U'\uFFFD');
        utf8.remove_prefix(decoded ? decoded->length : 1);
    }
    return out;
}

void Utf16FromUtf8Pieces::convert(std::string_view piece, std::u16string& out) {
    if (carried_ > 0) {
        // The carried bytes with as many of the piece as the longest sequence could take. What
        // is left unfinished in there takes in the whole piece, which is then carried in turn.
        std::string head(carry_.data(), carried_);
        head.append(piece.substr(0, 3));
        const std::size_t stopped = convert_run(head, carried_, out);
        if (stopped < carried_) {
            carried_ = static_cast<std::uint8_t>(head.size() - stopped);
            std::copy(head.begin() + static_cast<std::ptrdiff_t>(stopped), head.end(),
                      carry_.begin());
            return;
        }
        piece.remove_prefix(stopped - carried_);
        carried_ = 0;
    }
    const std::size_t stopped = convert_run(piece, piece.size(), out);
    carried_ = static_cast<std::uint8_t>(piece.size() - stopped);
    std::copy(piece.begin() + static_cast<std::ptrdiff_t>(stopped), piece.end(), carry_.begin());
}

void Utf16FromUtf8Pieces::finish(std::u16string& out) {
    out.append(carried_, u'\uFFFD');
    carried_ = 0;
}

} // namespace runtime
