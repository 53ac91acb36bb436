/*
 * Builds a named-pipe path by prefixing the local pipe namespace to a name and rejects any NUL in
 * it, reporting the NUL's position in UTF-16 units. The path is stored with one terminating NUL;
 * path() strips it, and debug_form prints all of it.
 */
#include "runtime/named_pipe.hpp"

#include "text/text_writer.hpp"

#include <cstddef>
#include <string>

namespace runtime {
namespace {

constexpr std::string_view pipe_namespace = "\\\\.\\pipe\\";

// The position of `utf8[offset]` in UTF-16 code units: a character beyond the Basic
// Multilingual Plane (a four-byte sequence) takes two, every other character one.
std::size_t utf16_position(std::string_view utf8, std::size_t offset) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes (10xxxxxx) are skipped, so each character counts once, at its lead
        // byte: "é" (C3 A9) gives one unit.
        if ((byte & 0xC0) == 0x80)
            continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

} // namespace

IoResult<PipeName> PipeName::from_name(std::string_view name) {
    std::string path(pipe_namespace);
    path.append(name);
    // The position counts the nine-character prefix too: the name "a\0" puts the NUL at 10.
    if (const std::size_t nul = path.find('\0'); nul != std::string::npos)
        return std::unexpected(
            IoError::custom(ErrorKind::InvalidInput,
                            "invalid named pipe path: invalid nul value found at position " +
                                std::to_string(utf16_position(path, nul))));
    // The NUL is added only after the check, so text_ always ends in exactly one NUL, which path()
    // relies on.
    path.push_back('\0');
    return PipeName(std::move(path));
}

std::string_view PipeName::path() const {
    // text_ is never empty, so size() - 1 cannot wrap.
    return std::string_view(text_).substr(0, text_.size() - 1);
}

text::FormatResult PipeName::debug_form(text::TextSink& sink) const {
    return text::TextWriter(sink)
        .write("Name(NamedPipe(")
        .write_quoted(text_, text::QuoteStyle::Path)
        .write("))")
        .result();
}

} // namespace runtime
