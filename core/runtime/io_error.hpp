#pragma once

#include "text/text_sink.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace runtime {

// The category of an I/O error. Each prints by its own name.
enum class ErrorKind : std::uint8_t {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    HostUnreachable,
    NetworkUnreachable,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    NetworkDown,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    NotADirectory,
    IsADirectory,
    DirectoryNotEmpty,
    ReadOnlyFilesystem,
    FilesystemLoop,
    StaleNetworkFileHandle,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    StorageFull,
    NotSeekable,
    QuotaExceeded,
    FileTooLarge,
    ResourceBusy,
    ExecutableFileBusy,
    Deadlock,
    CrossesDevices,
    TooManyLinks,
    InvalidFilename,
    ArgumentListTooLong,
    Interrupted,
    Unsupported,
    UnexpectedEof,
    OutOfMemory,
    InProgress,
    Other,
    Uncategorized,
};

std::string_view kind_name(ErrorKind kind);

// The kind that an operating-system error code belongs to.
ErrorKind kind_of_os_error(int code);

// An I/O error: a bare kind, an operating-system error, a kind with a fixed text, or a kind
// with an error text of its own. Each prints in its own form:
//   Kind(UnexpectedEof)
//   Os { code: 2, kind: NotFound, message: "No such file or directory" }
//   Error { kind: InvalidInput, message: "..." }
//   Custom { kind: UnexpectedEof, error: "early eof" }
class IoError {
public:
    static IoError from_kind(ErrorKind kind);
    static IoError from_os(int code);
    // The operating system's error of the call that failed last on this thread.
    static IoError last_os_error();
    static IoError with_message(ErrorKind kind, std::string message);
    static IoError custom(ErrorKind kind, std::string error);
    // The error that a standard library error code stands for: the operating system's error for
    // a code of the system or generic category, else a kind-Other error with the code's message.
    static IoError from_error_code(const std::error_code& code);

    ErrorKind kind() const { return kind_; }
    std::optional<int> raw_os_error() const;

    text::FormatResult debug_form(text::TextSink& sink) const;

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    enum class Form : std::uint8_t { Kind, Os, Message, Custom };

    IoError(Form form, ErrorKind kind, int code, std::string text)
        : form_(form), kind_(kind), code_(code), text_(std::move(text)) {}

    Form form_;
    ErrorKind kind_;
    int code_;
    std::string text_;
};

// The result of an I/O operation.
template <class T = void>
using IoResult = std::expected<T, IoError>;

} // namespace runtime
