/*
 * Tests runtime::IoError. The checks cover the printed form of each of its four constructors, that
 * printing a form stops at the first refused piece, and how system error codes map to an ErrorKind
 * while the code is kept. They also cover how last_os_error reads the current error and how error
 * codes of the standard and I/O-library categories convert. The expected texts depend on the
 * platform, with separate Windows and Wine texts, so the code tables and the category behaviour
 * sit in two preprocessor branches.
 */
#include "runtime/io_error.hpp"
#include "support/platform.hpp"
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"

#include <asio/error.hpp>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using runtime::ErrorKind;
using runtime::IoError;

// The printed form of the system's file-not-found error, code 2 on both systems; Wine's message
// texts are its own.
std::string not_found_form() {
#if defined(_WIN32)
    // Wine supplies its own message texts, so the expected string is picked at run time, not at
    // build time.
    if (test_support::running_under_wine())
        return "Os { code: 2, kind: NotFound, message: \"File not found.\" }";
    // The expected message has no trailing line end, although the system text has one.
    return "Os { code: 2, kind: NotFound, message: \"The system cannot find the file specified.\" "
           "}";
#else
    return "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }";
#endif
}

// The four forms are Kind(kind), Os { code, kind, message }, Error { kind, message } and Custom {
// kind, error }. Quotes inside a message are escaped, so bad "input" prints as "bad \"input\"".
TEST(IoError, PrintsEachOfItsFourForms) {
    EXPECT_EQ(text::debug_string(IoError::from_kind(ErrorKind::UnexpectedEof)),
              "Kind(UnexpectedEof)");
    EXPECT_EQ(text::debug_string(IoError::from_os(2)), not_found_form());
    EXPECT_EQ(text::debug_string(IoError::with_message(ErrorKind::InvalidInput, "bad \"input\"")),
              "Error { kind: InvalidInput, message: \"bad \\\"input\\\"\" }");
    EXPECT_EQ(text::debug_string(IoError::custom(ErrorKind::UnexpectedEof, "early eof")),
              "Custom { kind: UnexpectedEof, error: \"early eof\" }");
}

TEST(IoError, EachFormStopsAtTheFirstRefusedPiece) {
    // These are the same four forms, except that the system one is built from ENOENT here. Each is
    // handed to the support helper, which by this test's name expects printing to stop at every
    // refused piece.
    test_support::expect_form_stops_at_each_refusal(IoError::from_kind(ErrorKind::UnexpectedEof));
    test_support::expect_form_stops_at_each_refusal(IoError::from_os(ENOENT));
    test_support::expect_form_stops_at_each_refusal(
        IoError::with_message(ErrorKind::InvalidInput, "bad \"input\""));
    test_support::expect_form_stops_at_each_refusal(
        IoError::custom(ErrorKind::UnexpectedEof, "early eof"));
}

// Each system code of the table gives its kind and keeps its code; an error made from a kind has
// no code.
void expect_kinds(std::span<const std::pair<int, ErrorKind>> table) {
    // Streaming the code into the failure message tells which table row broke.
    for (const auto& [code, kind] : table) {
        const IoError error = IoError::from_os(code);
        EXPECT_EQ(error.kind(), kind) << code;
        EXPECT_EQ(error.raw_os_error(), code);
    }
    // A kind-only error reports nullopt, not a zero code.
    EXPECT_EQ(IoError::from_kind(ErrorKind::Other).raw_os_error(), std::nullopt);
}

#if !defined(_WIN32)

TEST(IoError, OperatingSystemCodesMapToKinds) {
    // Several codes share one kind: 1 and 13 give PermissionDenied, and 38 and 95 give
    // Unsupported. Both 5 and 9999 fall to Uncategorized.
    const std::pair<int, ErrorKind> table[] = {
        {1, ErrorKind::PermissionDenied},
        {13, ErrorKind::PermissionDenied},
        {2, ErrorKind::NotFound},
        {4, ErrorKind::Interrupted},
        {7, ErrorKind::ArgumentListTooLong},
        {11, ErrorKind::WouldBlock},
        {12, ErrorKind::OutOfMemory},
        {16, ErrorKind::ResourceBusy},
        {17, ErrorKind::AlreadyExists},
        {18, ErrorKind::CrossesDevices},
        {20, ErrorKind::NotADirectory},
        {21, ErrorKind::IsADirectory},
        {22, ErrorKind::InvalidInput},
        {26, ErrorKind::ExecutableFileBusy},
        {27, ErrorKind::FileTooLarge},
        {28, ErrorKind::StorageFull},
        {29, ErrorKind::NotSeekable},
        {30, ErrorKind::ReadOnlyFilesystem},
        {31, ErrorKind::TooManyLinks},
        {32, ErrorKind::BrokenPipe},
        {35, ErrorKind::Deadlock},
        {36, ErrorKind::InvalidFilename},
        {38, ErrorKind::Unsupported},
        {95, ErrorKind::Unsupported},
        {39, ErrorKind::DirectoryNotEmpty},
        {40, ErrorKind::FilesystemLoop},
        {98, ErrorKind::AddrInUse},
        {99, ErrorKind::AddrNotAvailable},
        {100, ErrorKind::NetworkDown},
        {101, ErrorKind::NetworkUnreachable},
        {103, ErrorKind::ConnectionAborted},
        {104, ErrorKind::ConnectionReset},
        {107, ErrorKind::NotConnected},
        {110, ErrorKind::TimedOut},
        {111, ErrorKind::ConnectionRefused},
        {113, ErrorKind::HostUnreachable},
        {115, ErrorKind::InProgress},
        {116, ErrorKind::StaleNetworkFileHandle},
        {122, ErrorKind::QuotaExceeded},
        {5, ErrorKind::Uncategorized},
        {9999, ErrorKind::Uncategorized},
    };
    expect_kinds(table);
}

TEST(IoError, LastOsErrorTakesErrno) {
    // The error is set straight into errno just before the call, so last_os_error must read it at
    // that moment. EADDRINUSE prints as code 98 here.
    errno = EADDRINUSE;
    EXPECT_EQ(text::debug_string(IoError::last_os_error()),
              "Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }");
}

// The I/O library's operations and exceptions carry a system category of its own.
TEST(IoError, ErrorCodesOfBothStandardCategoriesAndTheIoLibrarysAreTheSystemsErrors) {
    // Three error codes of different categories must all print as this one Os form with code 11.
    const std::string expected =
        "Os { code: 11, kind: WouldBlock, message: \"Resource temporarily unavailable\" }";
    // On this platform even a generic-category code becomes an Os error that keeps its number,
    // unlike the Windows branch.
    EXPECT_EQ(text::debug_string(IoError::from_error_code(
                  std::make_error_code(std::errc::resource_unavailable_try_again))),
              expected);
    EXPECT_EQ(text::debug_string(
                  IoError::from_error_code(std::error_code(EAGAIN, std::system_category()))),
              expected);
    // The I/O library's own system category must convert the same way as std::system_category.
    EXPECT_EQ(text::debug_string(IoError::from_error_code(
                  asio::error_code(EAGAIN, asio::error::get_system_category()))),
              expected);
}

#else

TEST(IoError, WindowsCodesMapToKinds) {
    // Many distinct Windows and socket codes collapse to TimedOut. Codes 1, 231 and 9999 fall to
    // Uncategorized.
    const std::pair<int, ErrorKind> table[] = {
        {5, ErrorKind::PermissionDenied},
        {183, ErrorKind::AlreadyExists},
        {80, ErrorKind::AlreadyExists},
        {109, ErrorKind::BrokenPipe},
        {232, ErrorKind::BrokenPipe},
        {2, ErrorKind::NotFound},
        {3, ErrorKind::NotFound},
        {15, ErrorKind::NotFound},
        {53, ErrorKind::NotFound},
        {67, ErrorKind::NotFound},
        {123, ErrorKind::InvalidFilename},
        {161, ErrorKind::InvalidFilename},
        {206, ErrorKind::InvalidFilename},
        {87, ErrorKind::InvalidInput},
        {8, ErrorKind::OutOfMemory},
        {14, ErrorKind::OutOfMemory},
        {121, ErrorKind::TimedOut},
        {258, ErrorKind::TimedOut},
        {594, ErrorKind::TimedOut},
        {995, ErrorKind::TimedOut},
        {1053, ErrorKind::TimedOut},
        {1121, ErrorKind::TimedOut},
        {1460, ErrorKind::TimedOut},
        {5910, ErrorKind::TimedOut},
        {7012, ErrorKind::TimedOut},
        {7040, ErrorKind::TimedOut},
        {8014, ErrorKind::TimedOut},
        {8226, ErrorKind::TimedOut},
        {9705, ErrorKind::TimedOut},
        {13805, ErrorKind::TimedOut},
        {15402, ErrorKind::TimedOut},
        {15403, ErrorKind::TimedOut},
        {120, ErrorKind::Unsupported},
        {1232, ErrorKind::HostUnreachable},
        {1231, ErrorKind::NetworkUnreachable},
        {267, ErrorKind::NotADirectory},
        {336, ErrorKind::IsADirectory},
        {145, ErrorKind::DirectoryNotEmpty},
        {19, ErrorKind::ReadOnlyFilesystem},
        {112, ErrorKind::StorageFull},
        {39, ErrorKind::StorageFull},
        {132, ErrorKind::NotSeekable},
        {1295, ErrorKind::QuotaExceeded},
        {223, ErrorKind::FileTooLarge},
        {170, ErrorKind::ResourceBusy},
        {1131, ErrorKind::Deadlock},
        {17, ErrorKind::CrossesDevices},
        {1142, ErrorKind::TooManyLinks},
        {1921, ErrorKind::FilesystemLoop},
        {10013, ErrorKind::PermissionDenied},
        {10048, ErrorKind::AddrInUse},
        {10049, ErrorKind::AddrNotAvailable},
        {10053, ErrorKind::ConnectionAborted},
        {10061, ErrorKind::ConnectionRefused},
        {10054, ErrorKind::ConnectionReset},
        {10022, ErrorKind::InvalidInput},
        {10057, ErrorKind::NotConnected},
        {10035, ErrorKind::WouldBlock},
        {10060, ErrorKind::TimedOut},
        {10065, ErrorKind::HostUnreachable},
        {10050, ErrorKind::NetworkDown},
        {10051, ErrorKind::NetworkUnreachable},
        {10069, ErrorKind::QuotaExceeded},
        {1, ErrorKind::Uncategorized},
        {231, ErrorKind::Uncategorized},
        {9999, ErrorKind::Uncategorized},
    };
    expect_kinds(table);
}

// SetLastError sets the thread's last error, which last_os_error must read before any other call
// can change it.
TEST(IoError, LastOsErrorTakesTheThreadsLastErrorWithTheSystemsTextWithoutItsLineEnd) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    const std::string message =
        test_support::running_under_wine() ? "Access denied." : "Access is denied.";
    EXPECT_EQ(text::debug_string(IoError::last_os_error()),
              "Os { code: 5, kind: PermissionDenied, message: \"" + message + "\" }");
    // A code that the system has no text for.
    EXPECT_EQ(text::debug_string(IoError::from_os(123456789)),
              "Os { code: 123456789, kind: Uncategorized, message: \"Unknown error 123456789\" }");
}

// The C runtime's errno values are no Windows codes: EAGAIN (11) is not ERROR_BAD_FORMAT.
TEST(IoError, ErrorCodesOfTheGenericCategoryKeepTheirOwnText) {
    // On Windows a generic-category code is not a system code: it keeps no raw code and becomes
    // Custom with kind Other and the category's own message text.
    const IoError error =
        IoError::from_error_code(std::make_error_code(std::errc::resource_unavailable_try_again));
    EXPECT_EQ(error.raw_os_error(), std::nullopt);
    EXPECT_EQ(text::debug_string(error),
              "Custom { kind: Other, error: \"" + std::generic_category().message(EAGAIN) + "\" }");
    // A system-category code, by contrast, prints exactly like from_os with the same number.
    EXPECT_EQ(
        text::debug_string(IoError::from_error_code(std::error_code(5, std::system_category()))),
        text::debug_string(IoError::from_os(5)));
    // The I/O library's own system category, which its completions carry.
    EXPECT_EQ(text::debug_string(IoError::from_error_code(
                  asio::error_code(5, asio::error::get_system_category()))),
              text::debug_string(IoError::from_os(5)));
}

#endif

} // namespace
