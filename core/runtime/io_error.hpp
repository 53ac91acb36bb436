#pragma once

#include "text/text_sink.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace runtime {

// The categories of an I/O error, each with the name by which it prints: X(name) for each.
#define RUNTIME_ERROR_KINDS(X)                                                                     \
    X(NotFound)                                                                                    \
    X(PermissionDenied)                                                                            \
    X(ConnectionRefused)                                                                           \
    X(ConnectionReset)                                                                             \
    X(HostUnreachable)                                                                             \
    X(NetworkUnreachable)                                                                          \
    X(ConnectionAborted)                                                                           \
    X(NotConnected)                                                                                \
    X(AddrInUse)                                                                                   \
    X(AddrNotAvailable)                                                                            \
    X(NetworkDown)                                                                                 \
    X(BrokenPipe)                                                                                  \
    X(AlreadyExists)                                                                               \
    X(WouldBlock)                                                                                  \
    X(NotADirectory)                                                                               \
    X(IsADirectory)                                                                                \
    X(DirectoryNotEmpty)                                                                           \
    X(ReadOnlyFilesystem)                                                                          \
    X(FilesystemLoop)                                                                              \
    X(StaleNetworkFileHandle)                                                                      \
    X(InvalidInput)                                                                                \
    X(InvalidData)                                                                                 \
    X(TimedOut)                                                                                    \
    X(WriteZero)                                                                                   \
    X(StorageFull)                                                                                 \
    X(NotSeekable)                                                                                 \
    X(QuotaExceeded)                                                                               \
    X(FileTooLarge)                                                                                \
    X(ResourceBusy)                                                                                \
    X(ExecutableFileBusy)                                                                          \
    X(Deadlock)                                                                                    \
    X(CrossesDevices)                                                                              \
    X(TooManyLinks)                                                                                \
    X(InvalidFilename)                                                                             \
    X(ArgumentListTooLong)                                                                         \
    X(Interrupted)                                                                                 \
    X(Unsupported)                                                                                 \
    X(UnexpectedEof)                                                                               \
    X(OutOfMemory)                                                                                 \
    X(InProgress)                                                                                  \
    X(Other)                                                                                       \
    X(Uncategorized)

// The category of an I/O error.
enum class ErrorKind : std::uint8_t {
#define RUNTIME_ERROR_KIND_ENUMERATOR(name) name,
    RUNTIME_ERROR_KINDS(RUNTIME_ERROR_KIND_ENUMERATOR)
#undef RUNTIME_ERROR_KIND_ENUMERATOR
};

// The name by which a kind prints: NotFound, UnexpectedEof.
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
    // An errno value of the C library. Where errno values are the operating system's own codes
    // (POSIX) it is that error; on Windows, whose codes are others, it is a kind-Other error with
    // the C library's text for it.
    static IoError from_errno(int value);
    // The error that a standard library error code stands for: the operating system's error for
    // a code of the system category (the standard library's, or the I/O library's own, which its
    // operations and exceptions carry), from_errno for one of the generic category, else a
    // kind-Other error with the code's message.
    static IoError from_error_code(const std::error_code& code);

    ErrorKind kind() const { return kind_; }
    std::optional<int> raw_os_error() const;

    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;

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
