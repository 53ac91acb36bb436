#pragma once

// Asynchronous standard input and output of the process. Every read that has to wait on the system,
// and every write and flush, runs as a job on the blocking pool of the calling coroutine's runtime;
// the descriptors themselves stay as the process inherited them (blocking).

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime {

// The operating system's handle of an open stream.
#if defined(_WIN32)
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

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

// A writer on an output stream that it does not own. Each write goes straight to the stream, in
// one system call on the blocking pool, and accepts what that call took: nothing is held back
// here, so releasing the writer loses nothing.
class UnbufferedOutput {
public:
    explicit UnbufferedOutput(NativeHandle target) : target_(target) {}

    Async<IoResult<std::size_t>> write(std::span<const std::uint8_t> bytes);

    // A job on the pool like the writes. As every write has reached the stream by the time it
    // is awaited, there is nothing left to pass on.
    Async<IoResult<>> flush();

private:
    NativeHandle target_;
};

// A handle on the process's standard output.
UnbufferedOutput standard_output();

} // namespace runtime
