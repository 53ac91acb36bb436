#pragma once

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

// The byte streams that the packet framing (packet.hpp) reads and writes.

namespace wire::pipes {

// An asynchronous byte stream to write to: a write accepts a prefix of the bytes offered (any
// number from 0 to all of them) and says how many; a flush passes on what the stream holds.
template <class Stream>
concept AsyncByteWriter = requires(Stream& stream, std::span<const std::uint8_t> bytes) {
    { stream.write(bytes) } -> std::same_as<runtime::Async<runtime::IoResult<std::size_t>>>;
    { stream.flush() } -> std::same_as<runtime::Async<runtime::IoResult<>>>;
};

// An asynchronous byte stream to read from: a read fills a prefix of the room it is given
// (never empty room) and says how many bytes it placed, 0 meaning the end of the stream.
template <class Stream>
concept AsyncByteReader = requires(Stream& stream, std::span<std::uint8_t> room) {
    { stream.read(room) } -> std::same_as<runtime::Async<runtime::IoResult<std::size_t>>>;
};

} // namespace wire::pipes
