/*
 * Checks that runtime::write_standard_error passes its bytes to the process's standard error
 * unchanged. A helper redirects standard error into a pipe, and the test compares what arrives.
 * The helper must be built before the writes and taken from after them. Its take puts the saved
 * stream back and closes the pipe's write end before reading, so the read stops at the end of the
 * stream rather than waiting.
 */
#include "runtime/standard_error.hpp"

#include <gtest/gtest.h>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The process's standard error, redirected into a pipe until `take`, which gives what came.
class CapturedStandardError {
public:
    CapturedStandardError() {
#if defined(_WIN32)
        EXPECT_TRUE(::CreatePipe(&read_end_, &write_end_, nullptr, 0));
        saved_ = ::GetStdHandle(STD_ERROR_HANDLE);
        EXPECT_TRUE(::SetStdHandle(STD_ERROR_HANDLE, write_end_));
#else
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read_end_ = ends[0];
        // The original standard error is kept so that take can restore it.
        saved_ = ::dup(STDERR_FILENO);
        // Once ends[1] is closed, descriptor 2 is the pipe's only write end, so restoring it in
        // take ends the stream for the reader.
        EXPECT_EQ(::dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
        ::close(ends[1]);
#endif
    }

    std::string take() {
        std::string bytes;
        char chunk[256];
#if defined(_WIN32)
        ::SetStdHandle(STD_ERROR_HANDLE, saved_);
        ::CloseHandle(write_end_);
        DWORD placed = 0;
        // Once the write end is closed and the pipe is empty, ReadFile fails or gives zero bytes,
        // which ends the loop.
        while (::ReadFile(read_end_, chunk, sizeof chunk, &placed, nullptr) && placed > 0)
            bytes.append(chunk, placed);
        ::CloseHandle(read_end_);
#else
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ssize_t placed = 0;
        while ((placed = ::read(read_end_, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, static_cast<std::size_t>(placed));
        ::close(read_end_);
#endif
        return bytes;
    }

private:
#if defined(_WIN32)
    HANDLE read_end_ = nullptr;
    HANDLE write_end_ = nullptr;
    HANDLE saved_ = nullptr;
#else
    int read_end_ = -1;
    int saved_ = -1;
#endif
};

TEST(StandardError, WritesTheBytesAsGivenWithEachLineFeedAlone) {
    CapturedStandardError captured;
    runtime::write_standard_error("Server running at\n");
    runtime::write_standard_error("\nTerminating...\n");
    // A "\r\n" already in the bytes must come out as it is, with no carriage return added or
    // removed.
    runtime::write_standard_error("kept\r\n");
    EXPECT_EQ(captured.take(), "Server running at\n\nTerminating...\nkept\r\n");
}

} // namespace
