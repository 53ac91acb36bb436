#include "runtime/stdio.hpp"

#include "runtime/blocking_pool.hpp"
#include "runtime/stdio_system.hpp"

#include <algorithm>
#include <asio/async_result.hpp>
#include <asio/dispatch.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>
#include <memory>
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

// A coroutine that waits, type-erased.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Resumes the coroutine; once only.
    virtual void resume() = 0;
};

template <class Handler>
class HandlerWaiter final : public Waiter {
public:
    explicit HandlerWaiter(Handler handler) : handler_(std::move(handler)) {}

    void resume() override {
        auto executor = asio::get_associated_executor(handler_);
        asio::dispatch(executor, std::move(handler_));
    }

private:
    Handler handler_;
};

} // namespace

class InputBuffer::ReadAhead final : public BlockingPool::Job {
public:
    explicit ReadAhead(InputBuffer& buffer)
        : buffer_(&buffer), source_(buffer.source_), room_(buffer.bytes_) {}

    // Ended without being completed, as by the shutdown of its event loop: what it read stays in
    // the buffer all the same, and a coroutine that waited for it is destroyed with it.
    ~ReadAhead() override { settle(); }

    // From the job before it, on the same thread.
    void permit() { permitted_ = true; }

    void run() override {
        if (permitted_)
            outcome_ = read_some(source_, room_);
    }

    void complete() override {
        settle();
        std::unique_ptr<Waiter> waiter = std::move(waiter_);
        delete this;
        if (waiter)
            waiter->resume();
    }

    // Resumes the caller once the read ahead has come back and the buffer holds what it read.
    Async<void> finished() {
        return asio::async_initiate<decltype(asio::use_awaitable), void()>(
            [this](auto handler) {
                waiter_ = std::make_unique<HandlerWaiter<decltype(handler)>>(std::move(handler));
            },
            asio::use_awaitable);
    }

private:
    // Hands what the read got to the buffer, once.
    void settle() {
        InputBuffer* buffer = std::exchange(buffer_, nullptr);
        if (buffer == nullptr)
            return;
        buffer->read_ahead_ = nullptr;
        if (!outcome_)
            return;
        if (*outcome_ && **outcome_ > 0) {
            buffer->begin_ = 0;
            buffer->end_ = **outcome_;
        } else {
            buffer->read_ahead_end_ = std::move(*outcome_);
        }
    }

    InputBuffer* buffer_;
    NativeHandle source_;
    std::span<std::uint8_t> room_;
    // Written and read on the pool's thread only; handed to the loop by the job's return.
    bool permitted_ = false;
    std::optional<IoResult<std::size_t>> outcome_;
    std::unique_ptr<Waiter> waiter_;
};

InputBuffer::ReadAhead* InputBuffer::prepare_read_ahead() {
    if (begin_ != end_ || read_ahead_end_ || read_ahead_ != nullptr)
        return nullptr;
    read_ahead_ = new ReadAhead(*this);
    return read_ahead_;
}

Async<IoResult<std::size_t>> InputBuffer::read(std::span<std::uint8_t> room) {
    if (room.empty())
        co_return 0;
    if (read_ahead_ != nullptr)
        co_await read_ahead_->finished();
    if (read_ahead_end_) {
        IoResult<std::size_t> end = std::move(*read_ahead_end_);
        read_ahead_end_.reset();
        co_return end;
    }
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

Async<IoResult<>> OutputBuffer::flush(InputBuffer* then_read) {
    return pass_on(then_read);
}

Async<IoResult<>> OutputBuffer::pass_on(InputBuffer* then_read) {
    InputBuffer::ReadAhead* read_ahead =
        then_read != nullptr ? then_read->prepare_read_ahead() : nullptr;
    const NativeHandle target = target_;
    const std::span<const std::uint8_t> held(bytes_.data(), held_);
    Written written = co_await spawn_blocking(
        [target, held, read_ahead] {
            Written passed = write_all(target, held);
            if (read_ahead != nullptr && passed.outcome)
                read_ahead->permit();
            return passed;
        },
        read_ahead);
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
