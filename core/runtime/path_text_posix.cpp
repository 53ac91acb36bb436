#include "runtime/path_text.hpp"
#include "text/quoted.hpp"
#include "text/utf8.hpp"

#include <cstdint>
#include <string_view>

namespace runtime {
std::optional<std::string> path_utf8(const std::filesystem::path& path) {
    // A name here is a sequence of bytes; it is Unicode text when those bytes are UTF-8.
    if (!text::is_utf8(path.native()))
        return std::nullopt;
    return path.native();
}

text::FormatResult write_path(text::TextSink& sink, const std::filesystem::path& path) {
    return text::write_quoted(sink, path.native(), text::QuoteStyle::Path);
}

} // namespace runtime
