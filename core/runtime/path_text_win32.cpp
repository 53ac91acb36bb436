#include "runtime/path_text.hpp"
#include "runtime/utf16.hpp"
#include "runtime/wide_text_win32.hpp"
#include "text/quoted.hpp"
#include "text/text_writer.hpp"

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runtime {
namespace {

// \u{d800}: the escape of a surrogate without its partner, in lowercase hex.
void write_lone_surrogate(text::TextWriter& out, char16_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    const std::array<char, 8> escape = {'\\',
                                        'u',
                                        '{',
                                        digits[unit >> 12 & 0xf],
                                        digits[unit >> 8 & 0xf],
                                        digits[unit >> 4 & 0xf],
                                        digits[unit & 0xf],
                                        '}'};
    out.write(std::string_view(escape.data(), escape.size()));
}

// A run of well-formed text in the escapes of a path, without the double quotes around it.
void write_run(text::TextWriter& out, std::string_view utf8) {
    std::string quoted;
    text::StringSink quoting(quoted);
    (void)text::write_quoted(quoting, utf8, text::QuoteStyle::Path);
    out.write(std::string_view(quoted).substr(1, quoted.size() - 2));
}

} // namespace

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
    // A name here is UTF-16, which is Unicode text unless it holds an unpaired surrogate.
    return utf8_from_wide(path.native());
}

text::FormatResult write_path(text::TextSink& sink, const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    const std::vector<Utf16Piece> pieces = utf16_pieces(std::u16string(wide.begin(), wide.end()));
    text::TextWriter out(sink);
    out.write("\"");
    for (const Utf16Piece& piece : pieces) {
        if (std::holds_alternative<std::string>(piece))
            write_run(out, std::get<std::string>(piece));
        else
            write_lone_surrogate(out, std::get<char16_t>(piece));
    }
    return out.write("\"").result();
}

} // namespace runtime
