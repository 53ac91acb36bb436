/*
 * Maps POSIX errno values onto error kinds and provides the POSIX side of last_os_error,
 * from_errno and os_error_message. Here errno values are the system's own codes, so both
 * last_os_error and from_errno lead to from_os and keep the number for raw_os_error.
 */
#include "runtime/io_error.hpp"
#include "runtime/os_error_message.hpp"

#include <cerrno>
#include <cstring>

namespace runtime {

// Some codes share a kind: EPERM and EACCES are both PermissionDenied, and ENOSYS and EOPNOTSUPP
// are both Unsupported. Any value not listed, including a negative or unknown one, is
// Uncategorized.
ErrorKind kind_of_os_error(int code) {
    switch (code) {
    case EPERM:
    case EACCES:
        return ErrorKind::PermissionDenied;
    case ENOENT:
        return ErrorKind::NotFound;
    case EINTR:
        return ErrorKind::Interrupted;
    case E2BIG:
        return ErrorKind::ArgumentListTooLong;
    // On platforms where EWOULDBLOCK has the same value as EAGAIN, this one case covers both.
    case EAGAIN:
        return ErrorKind::WouldBlock;
    case ENOMEM:
        return ErrorKind::OutOfMemory;
    case EBUSY:
        return ErrorKind::ResourceBusy;
    case EEXIST:
        return ErrorKind::AlreadyExists;
    case EXDEV:
        return ErrorKind::CrossesDevices;
    case ENOTDIR:
        return ErrorKind::NotADirectory;
    case EISDIR:
        return ErrorKind::IsADirectory;
    case EINVAL:
        return ErrorKind::InvalidInput;
    case ETXTBSY:
        return ErrorKind::ExecutableFileBusy;
    case EFBIG:
        return ErrorKind::FileTooLarge;
    case ENOSPC:
        return ErrorKind::StorageFull;
    case ESPIPE:
        return ErrorKind::NotSeekable;
    case EROFS:
        return ErrorKind::ReadOnlyFilesystem;
    case EMLINK:
        return ErrorKind::TooManyLinks;
    case EPIPE:
        return ErrorKind::BrokenPipe;
    case EDEADLK:
        return ErrorKind::Deadlock;
    case ENAMETOOLONG:
        return ErrorKind::InvalidFilename;
    case ENOSYS:
    case EOPNOTSUPP:
        return ErrorKind::Unsupported;
    case ENOTEMPTY:
        return ErrorKind::DirectoryNotEmpty;
    case ELOOP:
        return ErrorKind::FilesystemLoop;
    case EADDRINUSE:
        return ErrorKind::AddrInUse;
    case EADDRNOTAVAIL:
        return ErrorKind::AddrNotAvailable;
    case ENETDOWN:
        return ErrorKind::NetworkDown;
    case ENETUNREACH:
        return ErrorKind::NetworkUnreachable;
    case ECONNABORTED:
        return ErrorKind::ConnectionAborted;
    case ECONNRESET:
        return ErrorKind::ConnectionReset;
    case ENOTCONN:
        return ErrorKind::NotConnected;
    case ETIMEDOUT:
        return ErrorKind::TimedOut;
    case ECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case EHOSTUNREACH:
        return ErrorKind::HostUnreachable;
    case EINPROGRESS:
        return ErrorKind::InProgress;
    case ESTALE:
        return ErrorKind::StaleNetworkFileHandle;
    case EDQUOT:
        return ErrorKind::QuotaExceeded;
    default:
        return ErrorKind::Uncategorized;
    }
}

// Reads errno at once, so it must be called before anything else that may set errno, such as a
// call that allocates or writes a log.
IoError IoError::last_os_error() {
    return from_os(errno);
}

IoError IoError::from_errno(int value) {
    return from_os(value);
}

// The 256-byte buffer is used only when the library writes the text there; a text that it returns
// from its own storage is used as it is.
std::string os_error_message(int code) {
    char buffer[256];
    // The GNU strerror_r gives a pointer to the text, which need not be the buffer.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    // Copied before returning, because the pointer may refer to buffer, which ends with this call.
    return std::string(message);
}

} // namespace runtime
