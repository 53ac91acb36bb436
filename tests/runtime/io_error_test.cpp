#include "runtime/io_error.hpp"
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

using runtime::ErrorKind;
using runtime::IoError;

TEST(IoError, PrintsEachOfItsFourForms) {
    EXPECT_EQ(text::debug_string(IoError::from_kind(ErrorKind::UnexpectedEof)),
              "Kind(UnexpectedEof)");
    EXPECT_EQ(text::debug_string(IoError::from_os(ENOENT)),
              "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
    EXPECT_EQ(text::debug_string(IoError::with_message(ErrorKind::InvalidInput, "bad \"input\"")),
              "Error { kind: InvalidInput, message: \"bad \\\"input\\\"\" }");
    EXPECT_EQ(text::debug_string(IoError::custom(ErrorKind::UnexpectedEof, "early eof")),
              "Custom { kind: UnexpectedEof, error: \"early eof\" }");
}

TEST(IoError, EachFormStopsAtTheFirstRefusedPiece) {
    test_support::expect_form_stops_at_each_refusal(IoError::from_kind(ErrorKind::UnexpectedEof));
    test_support::expect_form_stops_at_each_refusal(IoError::from_os(ENOENT));
    test_support::expect_form_stops_at_each_refusal(
        IoError::with_message(ErrorKind::InvalidInput, "bad \"input\""));
    test_support::expect_form_stops_at_each_refusal(
        IoError::custom(ErrorKind::UnexpectedEof, "early eof"));
}

TEST(IoError, OperatingSystemCodesMapToKinds) {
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
    for (const auto& [code, kind] : table) {
        const IoError error = IoError::from_os(code);
        EXPECT_EQ(error.kind(), kind) << code;
        EXPECT_EQ(error.raw_os_error(), code);
    }
    EXPECT_EQ(IoError::from_kind(ErrorKind::Other).raw_os_error(), std::nullopt);
}

TEST(IoError, LastOsErrorTakesErrno) {
    errno = EADDRINUSE;
    EXPECT_EQ(text::debug_string(IoError::last_os_error()),
              "Os { code: 98, kind: AddrInUse, message: \"Address already in use\" }");
}

} // namespace
