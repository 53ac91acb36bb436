#include "runtime/io_error.hpp"

#include "runtime/os_error_message.hpp"
#include "text/quoted.hpp"

#include <array>
#include <string>

namespace runtime {
namespace {

constexpr std::array kind_names = {
    std::string_view("NotFound"),
    std::string_view("PermissionDenied"),
    std::string_view("ConnectionRefused"),
    std::string_view("ConnectionReset"),
    std::string_view("HostUnreachable"),
    std::string_view("NetworkUnreachable"),
    std::string_view("ConnectionAborted"),
    std::string_view("NotConnected"),
    std::string_view("AddrInUse"),
    std::string_view("AddrNotAvailable"),
    std::string_view("NetworkDown"),
    std::string_view("BrokenPipe"),
    std::string_view("AlreadyExists"),
    std::string_view("WouldBlock"),
    std::string_view("NotADirectory"),
    std::string_view("IsADirectory"),
    std::string_view("DirectoryNotEmpty"),
    std::string_view("ReadOnlyFilesystem"),
    std::string_view("FilesystemLoop"),
    std::string_view("StaleNetworkFileHandle"),
    std::string_view("InvalidInput"),
    std::string_view("InvalidData"),
    std::string_view("TimedOut"),
    std::string_view("WriteZero"),
    std::string_view("StorageFull"),
    std::string_view("NotSeekable"),
    std::string_view("QuotaExceeded"),
    std::string_view("FileTooLarge"),
    std::string_view("ResourceBusy"),
    std::string_view("ExecutableFileBusy"),
    std::string_view("Deadlock"),
    std::string_view("CrossesDevices"),
    std::string_view("TooManyLinks"),
    std::string_view("InvalidFilename"),
    std::string_view("ArgumentListTooLong"),
    std::string_view("Interrupted"),
    std::string_view("Unsupported"),
    std::string_view("UnexpectedEof"),
    std::string_view("OutOfMemory"),
    std::string_view("InProgress"),
    std::string_view("Other"),
    std::string_view("Uncategorized"),
};
static_assert(kind_names.size() == static_cast<std::size_t>(ErrorKind::Uncategorized) + 1);

text::FormatResult write_all(text::TextSink& sink, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces) {
        if (auto written = sink.write(piece); !written)
            return written;
    }
    return {};
}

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

IoError IoError::from_error_code(const std::error_code& code) {
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return from_os(code.value());
    return custom(ErrorKind::Other, code.message());
}

std::optional<int> IoError::raw_os_error() const {
    if (form_ == Form::Os)
        return code_;
    return std::nullopt;
}

text::FormatResult IoError::debug_form(text::TextSink& sink) const {
    const std::string_view kind = kind_name(kind_);
    switch (form_) {
    case Form::Kind:
        return write_all(sink, {"Kind(", kind, ")"});
    case Form::Os: {
        const std::string code = std::to_string(code_);
        if (auto written = write_all(sink, {"Os { code: ", code, ", kind: ", kind, ", message: "});
            !written)
            return written;
        if (auto written =
                text::write_quoted(sink, os_error_message(code_), text::QuoteStyle::String);
            !written)
            return written;
        return sink.write(" }");
    }
    case Form::Message:
    case Form::Custom: {
        const bool custom = form_ == Form::Custom;
        if (auto written = write_all(sink, {custom ? "Custom { kind: " : "Error { kind: ", kind,
                                            custom ? ", error: " : ", message: "});
            !written)
            return written;
        if (auto written = text::write_quoted(sink, text_, text::QuoteStyle::String); !written)
            return written;
        return sink.write(" }");
    }
    }
    return {};
}

} // namespace runtime
