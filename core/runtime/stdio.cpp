#include "runtime/stdio.hpp"

#include "runtime/blocking_pool.hpp"
#include "runtime/stdio_system.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace runtime {
namespace {

// How much of a run of writes reached the stream, and how the last write ended.
struct Written {
    std::size_t count = 0;
    IoResult<> outcome;
};

// Writes all of `bytes`, with as many system writes as it takes; a write that takes nothing
// ends the run with Kind(WriteZero).
Written write_all(NativeHandle target, std::span<const std::uint8_t> bytes) {
    Written written;
    while (written.count < bytes.size()) {
        IoResult<std::size_t> accepted = write_some(target, bytes.subspan(written.count));
        if (!accepted || *accepted == 0) {
            written.outcome = std::unexpected(accepted ? IoError::from_kind(ErrorKind::WriteZero)
                                                       : std::move(accepted.error()));
            break;
        }
        written.count += *accepted;
    }
    return written;
}

} // namespace

Async<IoResult<std::size_t>> InputBuffer::read(std::span<std::uint8_t> room) {
    if (room.empty())
        co_return 0;
    if (begin_ == end_) {
        const NativeHandle source = source_;
        if (room.size() >= capacity)
            co_return co_await spawn_blocking([source, room] { return read_some(source, room); });
        const std::span<std::uint8_t> whole(bytes_);
        IoResult<std::size_t> filled =
            co_await spawn_blocking([source, whole] { return read_some(source, whole); });
        if (!filled || *filled == 0)
            co_return filled;
        begin_ = 0;
        end_ = *filled;
    }
    const std::size_t count = std::min(room.size(), end_ - begin_);
    std::memcpy(room.data(), bytes_.data() + begin_, count);
    begin_ += count;
    co_return count;
}

BufferedInput standard_input() {
    // The one buffer of the process: it outlives every handle, so bytes read ahead for one
    // handle are there for the next.
    static InputBuffer buffer(standard_input_handle());
    return BufferedInput(buffer);
}

Async<IoResult<std::size_t>> OutputBuffer::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        co_return 0;
    if (held_ > 0 && held_ + bytes.size() > capacity)
        if (IoResult<> passed = co_await pass_on(); !passed)
            co_return std::unexpected(std::move(passed.error()));
    if (bytes.size() >= capacity) {
        const NativeHandle target = target_;
        co_return co_await spawn_blocking([target, bytes] { return write_some(target, bytes); });
    }
    std::memcpy(bytes_.data() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    co_return bytes.size();
}

Async<IoResult<>> OutputBuffer::flush() {
    return pass_on();
}

Async<IoResult<>> OutputBuffer::pass_on() {
    const NativeHandle target = target_;
    const std::span<const std::uint8_t> held(bytes_.data(), held_);
    Written written = co_await spawn_blocking([target, held] { return write_all(target, held); });
    std::memmove(bytes_.data(), bytes_.data() + written.count, held_ - written.count);
    held_ -= written.count;
    co_return std::move(written.outcome);
}

BufferedOutput standard_output() {
    // The one buffer of the process: it outlives every handle, and every packet written through
    // it is flushed before the next handle is taken.
    static OutputBuffer buffer(standard_output_handle());
    return BufferedOutput(buffer);
}

} // namespace runtime
