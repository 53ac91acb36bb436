#include "text/quoted.hpp"

#include "text/text_writer.hpp"
#include "text/unicode_properties.hpp"
#include "text/utf8.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace text {
namespace {

void write_code_point_escape(TextWriter& out, char32_t code_point) {
    static constexpr char digits[] = "0123456789abcdef";
    std::array<char, 16> buffer{};
    std::size_t at = buffer.size();
    buffer[--at] = '}';
    do {
        buffer[--at] = digits[code_point & 0xf];
        code_point >>= 4;
    } while (code_point != 0);
    buffer[--at] = '{';
    buffer[--at] = 'u';
    buffer[--at] = '\\';
    out.write(std::string_view(buffer.data() + at, buffer.size() - at));
}

void write_byte_escape(TextWriter& out, std::uint8_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const char escape[] = {'\\', 'x', digits[value >> 4], digits[value & 0xf]};
    out.write(std::string_view(escape, sizeof escape));
}

// The fixed escape of a character, if it has one.
std::optional<std::string_view> fixed_escape(char32_t code_point, QuoteStyle style) {
    switch (code_point) {
    case U'\0':
        return "\\0";
    case U'\t':
        return "\\t";
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'"':
        return "\\\"";
    case U'\\':
        return "\\\\";
    case U'\'':
        if (style == QuoteStyle::Path)
            return "\\'";
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// How one character (or one invalid byte) at the start of the rest of the text is written.
struct Piece {
    enum class Form { Itself, Fixed, CodePoint, Byte };
    Form form;
    std::size_t length;
    char32_t value = 0;          // the code point, or the invalid byte
    std::string_view fixed = {}; // the fixed escape
};

Piece next_piece(std::string_view rest, QuoteStyle style) {
    const auto byte = static_cast<std::uint8_t>(rest[0]);
    // The common case first: printable ASCII without an escape of its own.
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' &&
        (byte != '\'' || style == QuoteStyle::String))
        return {Piece::Form::Itself, 1};

    const auto decoded = decode_utf8(rest);
    if (!decoded)
        return {Piece::Form::Byte, 1, byte};
    if (const auto fixed = fixed_escape(decoded->code_point, style))
        return {Piece::Form::Fixed, decoded->length, 0, *fixed};
    if (is_grapheme_extend(decoded->code_point) || !is_printable(decoded->code_point))
        return {Piece::Form::CodePoint, decoded->length, decoded->code_point};
    return {Piece::Form::Itself, decoded->length};
}

void write_escape(TextWriter& out, const Piece& piece) {
    switch (piece.form) {
    case Piece::Form::Fixed:
        out.write(piece.fixed);
        break;
    case Piece::Form::CodePoint:
        write_code_point_escape(out, piece.value);
        break;
    case Piece::Form::Byte:
        write_byte_escape(out, static_cast<std::uint8_t>(piece.value));
        break;
    case Piece::Form::Itself:
        break;
    }
}

} // namespace

FormatResult write_quoted(TextSink& sink, std::string_view utf8, QuoteStyle style) {
    TextWriter out(sink);
    out.write("\"");
    // Characters that stand as themselves are written in runs, one piece per run.
    std::size_t run_start = 0;
    std::size_t at = 0;
    const auto write_run = [&] {
        if (at != run_start)
            out.write(utf8.substr(run_start, at - run_start));
    };
    // After a refusal the rest is only read: the writer offers nothing more.
    while (at < utf8.size()) {
        const Piece piece = next_piece(utf8.substr(at), style);
        if (piece.form != Piece::Form::Itself) {
            write_run();
            write_escape(out, piece);
            run_start = at + piece.length;
        }
        at += piece.length;
    }
    write_run();
    return out.write("\"").result();
}

} // namespace text
