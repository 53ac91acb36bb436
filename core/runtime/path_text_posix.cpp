#include "runtime/path_text.hpp"
#include "text/quoted.hpp"

#include <cstdint>
#include <string_view>

namespace runtime {
namespace {

// Whether `bytes` are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool is_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        char32_t code_point = 0;
        char32_t minimum = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2, code_point = lead & 0x1f, minimum = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3, code_point = lead & 0x0f, minimum = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4, code_point = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (bytes.size() - at < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<std::uint8_t>(bytes[at + i]);
            if ((next & 0xc0) != 0x80)
                return false;
            code_point = (code_point << 6) | (next & 0x3f);
        }
        if (code_point < minimum || code_point > 0x10ffff ||
            (code_point >= 0xd800 && code_point <= 0xdfff))
            return false;
        at += length;
    }
    return true;
}

} // namespace

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
    // A name here is a sequence of bytes; it is Unicode text when those bytes are UTF-8.
    if (!is_utf8(path.native()))
        return std::nullopt;
    return path.native();
}

text::FormatResult write_path(text::TextSink& sink, const std::filesystem::path& path) {
    return text::write_quoted(sink, path.native(), text::QuoteStyle::Path);
}

} // namespace runtime
