/*
 * Checks the printed debug form of WorkerError: each variant's name wraps the printed form of what
 * it carries, whether that is an IoError built from a kind, a custom message or an OS code, or a
 * RendererError. Each value is also passed to expect_form_stops_at_each_refusal. The RendererError
 * test checks that a NUL error prints its index and then every byte as an unsigned decimal list.
 */
#include "runtime/io_error.hpp"
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"
#include "veldrake/renderer_error.hpp"
#include "veldrake/worker_error.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

using runtime::ErrorKind;
using runtime::IoError;
using veldrake::NulError;
using veldrake::RendererError;
using veldrake::WorkerError;

TEST(WorkerError, PrintsItsVariantAroundWhatItCarries) {
    const std::pair<WorkerError, std::string> table[] = {
        {WorkerError{WorkerError::IO{IoError::from_kind(ErrorKind::UnexpectedEof)}},
         "IO(Kind(UnexpectedEof))"},
        {WorkerError{WorkerError::IO{IoError::custom(ErrorKind::UnexpectedEof, "early eof")}},
         "IO(Custom { kind: UnexpectedEof, error: \"early eof\" })"},
        {WorkerError{WorkerError::IO{IoError::from_os(ENOENT)}},
         "IO(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })"},
        {WorkerError{WorkerError::ThumbnailEngine{RendererError{RendererError::InvalidPath{}}}},
         "ThumbnailEngine(InvalidPath)"},
        {WorkerError{WorkerError::ThumbnailEngine{
             RendererError{RendererError::Nul{NulError{2, {97, 98, 0, 99}}}}}},
         "ThumbnailEngine(Nul(NulError(2, [97, 98, 0, 99])))"},
    };
    // Each row is both compared with its expected text and checked for stopping at a refused
    // write.
    for (const auto& [error, form] : table) {
        EXPECT_EQ(text::debug_string(error), form);
        test_support::expect_form_stops_at_each_refusal(error);
    }
}

TEST(RendererError, PrintsEveryByteOfTheTextAndNoTerminator) {
    EXPECT_EQ(text::debug_string(RendererError{RendererError::Nul{NulError{0, {0}}}}),
              "Nul(NulError(0, [0]))");
    // 255 prints as 255 and not as a negative number, and the trailing 0 is printed as an ordinary
    // element.
    EXPECT_EQ(text::debug_string(RendererError{RendererError::Nul{NulError{3, {47, 255, 1, 0}}}}),
              "Nul(NulError(3, [47, 255, 1, 0]))");
    EXPECT_EQ(text::debug_string(RendererError{RendererError::InvalidPath{}}), "InvalidPath");
}

} // namespace
