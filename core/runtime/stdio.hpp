#pragma once

// Asynchronous standard input and output of the process. Every read and every write that has to
// reach the system, and every flush, runs as a job on the blocking pool of the calling coroutine's
// runtime; the handles themselves stay as the process inherited them (blocking, synchronous).

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "runtime/owned_handle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime {

// The system's handle of an open stream that a buffer reads or writes and does not own, in the
// form an OwnedHandle keeps it: a file descriptor on POSIX systems, a HANDLE on Windows.
using NativeHandle = OwnedHandle::Native;

// A read-ahead buffer over an input stream that it does not own, like the buffer of a C stdio
// stream. A read is served from the buffer while it holds bytes, with no job on the pool; a read
// that finds it empty refills it with one read of the stream, or reads straight into the caller's
// room when that is at least as large as the buffer. What has been read ahead stays here until a
// later read takes it, so readers can come and go between reads without losing a byte.
//
// One read at a time: a read must have finished before the next one starts.
class InputBuffer {
public:
    static constexpr std::size_t capacity = 8 * 1024;

    explicit InputBuffer(NativeHandle source) : source_(source) {}
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    // Places between 1 and room.size() bytes at the start of `room` and says how many; 0 means the
    // end of the stream (or empty room).
    Async<IoResult<std::size_t>> read(std::span<std::uint8_t> room);

    // How many bytes have been read ahead and not taken yet.
    std::size_t buffered() const { return end_ - begin_; }

private:
    NativeHandle source_;
    std::array<std::uint8_t, capacity> bytes_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// A reader on an InputBuffer. It holds nothing of its own, so releasing it loses nothing.
class BufferedInput {
public:
    explicit BufferedInput(InputBuffer& buffer) : buffer_(&buffer) {}

    Async<IoResult<std::size_t>> read(std::span<std::uint8_t> room) { return buffer_->read(room); }

private:
    InputBuffer* buffer_;
};

// A handle on the process's standard input, read through the one buffer of the process.
BufferedInput standard_input();

// A write-behind buffer over an output stream that it does not own, like the buffer of a C stdio
// stream. A write that fits beside what the buffer holds is copied in and accepted whole, with no
// job on the pool; one that does not fit first passes on what is held, and one at least as large
// as the buffer then goes to the stream straight from the caller's bytes, in one system call. A
// flush passes on everything held, in one job on the pool, so after a flush that succeeds the
// buffer is empty and whatever else writes to the stream comes after the bytes flushed. A failed
// write or flush keeps what did not reach the stream.
//
// One operation at a time: a write or flush must have finished before the next one starts.
class OutputBuffer {
public:
    static constexpr std::size_t capacity = 8 * 1024;

    explicit OutputBuffer(NativeHandle target) : target_(target) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Accepts a prefix of `bytes` (all of them unless a system write takes fewer) and says how
    // many; nothing for empty bytes.
    Async<IoResult<std::size_t>> write(std::span<const std::uint8_t> bytes);

    // Passes on everything held, as one job on the pool (also when nothing is held).
    Async<IoResult<>> flush();

    // How many bytes have been accepted and not passed on yet.
    std::size_t held() const { return held_; }

private:
    // Passes the held bytes on; keeps those that did not reach the stream.
    Async<IoResult<>> pass_on();

    NativeHandle target_;
    std::array<std::uint8_t, capacity> bytes_{};
    std::size_t held_ = 0;
};

// A writer on an OutputBuffer. It holds nothing of its own: what it wrote stays in the buffer
// until a flush, through this writer or a later one, passes it on.
class BufferedOutput {
public:
    explicit BufferedOutput(OutputBuffer& buffer) : buffer_(&buffer) {}

    Async<IoResult<std::size_t>> write(std::span<const std::uint8_t> bytes) {
        return buffer_->write(bytes);
    }
    Async<IoResult<>> flush() { return buffer_->flush(); }

private:
    OutputBuffer* buffer_;
};

// A handle on the process's standard output, written through the one buffer of the process.
BufferedOutput standard_output();

} // namespace runtime
