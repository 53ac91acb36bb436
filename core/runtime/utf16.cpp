#include "runtime/utf16.hpp"

#include "text/utf8.hpp"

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
        const char32_t code_point = decoded ? decoded->code_point : U'\uFFFD';
        utf8.remove_prefix(decoded ? decoded->length : 1);
        if (code_point < 0x10000) {
            out += static_cast<char16_t>(code_point);
        } else {
            out += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
        }
    }
    return out;
}

} // namespace runtime
