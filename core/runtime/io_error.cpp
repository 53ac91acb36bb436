/*
 * Builds IoError values in their four forms, maps standard error codes onto them, and prints each
 * form for debugging. The kind names come from the same X-macro list as the enum, so a kind added
 * to that list gets its name too.
 */
#include "runtime/io_error.hpp"

#include "runtime/os_error_message.hpp"
#include "text/text_writer.hpp"

#include <array>
#include <asio/error.hpp>
#include <string>

namespace runtime {
namespace {

// Expanded from the same list as ErrorKind and in the same order, so element N is the name of the
// enumerator whose value is N.
constexpr std::array kind_names = {
#define RUNTIME_ERROR_KIND_NAME(name) std::string_view(#name),
    RUNTIME_ERROR_KINDS(RUNTIME_ERROR_KIND_NAME)
#undef RUNTIME_ERROR_KIND_NAME
};

} // namespace

std::string_view kind_name(ErrorKind kind) {
    return kind_names[static_cast<std::size_t>(kind)];
}

IoError IoError::from_kind(ErrorKind kind) {
    return IoError(Form::Kind, kind, 0, {});
}

IoError IoError::from_os(int code) {
    return IoError(Form::Os, kind_of_os_error(code), code, {});
}

IoError IoError::with_message(ErrorKind kind, std::string message) {
    return IoError(Form::Message, kind, 0, std::move(message));
}

IoError IoError::custom(ErrorKind kind, std::string error) {
    return IoError(Form::Custom, kind, 0, std::move(error));
}

// A code of either system category holds a native operating-system code and keeps its number; a
// generic one holds an errno value, which from_errno handles per platform.
IoError IoError::from_error_code(const std::error_code& code) {
    if (code.category() == std::system_category() ||
        code.category() == asio::error::get_system_category())
        return from_os(code.value());
    if (code.category() == std::generic_category())
        return from_errno(code.value());
    return custom(ErrorKind::Other, code.message());
}

// Only the Os form holds a system code; the other forms keep code_ at zero, and that zero is not
// reported.
std::optional<int> IoError::raw_os_error() const {
    if (form_ == Form::Os)
        return code_;
    return std::nullopt;
}

text::FormatResult IoError::debug_form(text::TextSink& sink) const {
    const std::string_view kind = kind_name(kind_);
    text::TextWriter out(sink);
    switch (form_) {
    case Form::Kind:
        out.write("Kind(").write(kind).write(")");
        break;
    // The message is looked up from code_ each time the error prints; the error does not store it.
    case Form::Os:
        out.write("Os { code: ")
            .write_integer(code_)
            .write(", kind: ")
            .write(kind)
            .write(", message: ")
            .write_quoted(os_error_message(code_), text::QuoteStyle::String)
            .write(" }");
        break;
    case Form::Message:
    case Form::Custom: {
        const bool custom = form_ == Form::Custom;
        out.write(custom ? "Custom { kind: " : "Error { kind: ")
            .write(kind)
            .write(custom ? ", error: " : ", message: ")
            .write_quoted(text_, text::QuoteStyle::String)
            .write(" }");
        break;
    }
    }
    return out.result();
}

} // namespace runtime
