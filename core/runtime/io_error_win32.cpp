/*
 * Maps Win32 and Winsock error codes onto error kinds, takes the last error from GetLastError,
 * turns C runtime errno values into kind-Other errors with their text, and fetches the system's
 * message text through FormatMessageW, converted to UTF-8. Windows error codes and errno values
 * are kept apart, so only last_os_error and from_os give an error that carries raw_os_error.
 */
#include "runtime/io_error.hpp"
#include "runtime/os_error_message.hpp"
#include "runtime/wide_text_win32.hpp"

#include <string>
#include <system_error>
#include <windows.h>

namespace runtime {
namespace {

// Codes that mingw-w64's winerror.h does not name.
constexpr int error_driver_cancel_timeout = 594;
constexpr int error_directory_not_supported = 336;
constexpr int error_disk_quota_exceeded = 1295;
constexpr int error_resource_call_timed_out = 5910;

} // namespace

// Case labels must be distinct, so the Winsock codes (WSAE...) are listed beside their Win32
// counterparts even when they map to the same kind. Many codes fall under TimedOut, and any code
// not listed is Uncategorized.
ErrorKind kind_of_os_error(int code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return ErrorKind::PermissionDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return ErrorKind::AlreadyExists;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return ErrorKind::BrokenPipe;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ErrorKind::NotFound;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return ErrorKind::InvalidFilename;
    case ERROR_INVALID_PARAMETER:
        return ErrorKind::InvalidInput;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ErrorKind::OutOfMemory;
    // ERROR_OPERATION_ABORTED counts as a timeout here, not as an interruption.
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT:
    case error_driver_cancel_timeout:
    case ERROR_OPERATION_ABORTED:
    case ERROR_SERVICE_REQUEST_TIMEOUT:
    case ERROR_COUNTER_TIMEOUT:
    case ERROR_TIMEOUT:
    case error_resource_call_timed_out:
    case ERROR_CTX_MODEM_RESPONSE_TIMEOUT:
    case ERROR_CTX_CLIENT_QUERY_TIMEOUT:
    case FRS_ERR_SYSVOL_POPULATE_TIMEOUT:
    case ERROR_DS_TIMELIMIT_EXCEEDED:
    case DNS_ERROR_RECORD_TIMED_OUT:
    case ERROR_IPSEC_IKE_TIMED_OUT:
    case ERROR_RUNLEVEL_SWITCH_TIMEOUT:
    case ERROR_RUNLEVEL_SWITCH_AGENT_TIMEOUT:
        return ErrorKind::TimedOut;
    case ERROR_CALL_NOT_IMPLEMENTED:
        return ErrorKind::Unsupported;
    case ERROR_HOST_UNREACHABLE:
        return ErrorKind::HostUnreachable;
    case ERROR_NETWORK_UNREACHABLE:
        return ErrorKind::NetworkUnreachable;
    case ERROR_DIRECTORY:
        return ErrorKind::NotADirectory;
    case error_directory_not_supported:
        return ErrorKind::IsADirectory;
    case ERROR_DIR_NOT_EMPTY:
        return ErrorKind::DirectoryNotEmpty;
    case ERROR_WRITE_PROTECT:
        return ErrorKind::ReadOnlyFilesystem;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorKind::StorageFull;
    case ERROR_SEEK_ON_DEVICE:
        return ErrorKind::NotSeekable;
    case error_disk_quota_exceeded:
        return ErrorKind::QuotaExceeded;
    case ERROR_FILE_TOO_LARGE:
        return ErrorKind::FileTooLarge;
    case ERROR_BUSY:
        return ErrorKind::ResourceBusy;
    case ERROR_POSSIBLE_DEADLOCK:
        return ErrorKind::Deadlock;
    case ERROR_NOT_SAME_DEVICE:
        return ErrorKind::CrossesDevices;
    case ERROR_TOO_MANY_LINKS:
        return ErrorKind::TooManyLinks;
    // A file name that cannot be resolved counts as a link loop, the kind that ELOOP maps to on
    // POSIX.
    case ERROR_CANT_RESOLVE_FILENAME:
        return ErrorKind::FilesystemLoop;
    case WSAEACCES:
        return ErrorKind::PermissionDenied;
    case WSAEADDRINUSE:
        return ErrorKind::AddrInUse;
    case WSAEADDRNOTAVAIL:
        return ErrorKind::AddrNotAvailable;
    case WSAECONNABORTED:
        return ErrorKind::ConnectionAborted;
    case WSAECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case WSAECONNRESET:
        return ErrorKind::ConnectionReset;
    case WSAEINVAL:
        return ErrorKind::InvalidInput;
    case WSAENOTCONN:
        return ErrorKind::NotConnected;
    case WSAEWOULDBLOCK:
        return ErrorKind::WouldBlock;
    case WSAETIMEDOUT:
        return ErrorKind::TimedOut;
    case WSAEHOSTUNREACH:
        return ErrorKind::HostUnreachable;
    case WSAENETDOWN:
        return ErrorKind::NetworkDown;
    case WSAENETUNREACH:
        return ErrorKind::NetworkUnreachable;
    case WSAEDQUOT:
        return ErrorKind::QuotaExceeded;
    default:
        return ErrorKind::Uncategorized;
    }
}

// GetLastError is kept per thread and is overwritten by later calls, so this must follow straight
// after the call that failed.
IoError IoError::last_os_error() {
    return from_os(static_cast<int>(::GetLastError()));
}

// The C runtime's errno values (a thread that cannot start reports EAGAIN through one) are no
// Windows error codes: read as one, EAGAIN would print as ERROR_BAD_FORMAT.
IoError IoError::from_errno(int value) {
    // generic_category gives the C library's text for the errno value. The result carries no
    // operating-system code, so raw_os_error is empty for it.
    return custom(ErrorKind::Other, std::generic_category().message(value));
}

// Gives the system's text for a Windows error code, or "Unknown error N" when the system has no
// text or the text cannot be converted to UTF-8.
std::string os_error_message(int code) {
    // The system's text in its own language, without the line end that it brings.
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
    // buffer, hence the cast of &buffer. Language 0 lets the system choose, and inserts are
    // ignored because no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure the length is 0 and buffer stays null, so the message is empty and the fallback
    // text below is used.
    std::wstring message(buffer != nullptr ? buffer : L"", length);
    ::LocalFree(buffer);
    // System texts end with a line break, often CR LF, and sometimes with spaces; these are
    // trimmed so that the text sits cleanly inside the quoted debug form.
    while (!message.empty() && (message.back() == L' ' || message.back() == L'\t' ||
                                message.back() == L'\r' || message.back() == L'\n'))
        message.pop_back();
    std::optional<std::string> utf8 = utf8_from_wide(message);
    // A text that is empty after trimming, or that fails conversion, falls back to the code's
    // number: code 1234 gives "Unknown error 1234".
    if (message.empty() || !utf8)
        return "Unknown error " + std::to_string(code);
    return std::move(*utf8);
}

} // namespace runtime
