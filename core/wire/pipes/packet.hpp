#pragma once

// Packets on a byte stream: an unsigned 64-bit little-endian payload length, then exactly that
// many payload bytes. Nothing else: no magic number, no checksum, no maximum length.
//
// wire/pipes/ is the packet framing on any byte stream (the worker's standard input and output
// among them); the supervisor's named pipe is another thing, in runtime/named_pipe.hpp.

#include "runtime/async.hpp"
#include "runtime/io_error.hpp"
#include "wire/messages.hpp"
#include "wire/pipes/byte_stream.hpp"
#include "wire/pipes/packet_buffer.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace wire::pipes {

inline constexpr std::size_t packet_header_size = 8;

namespace detail {

// Offers the bytes to the writer until it has accepted them all; a write that accepts nothing
// fails with Kind(WriteZero).
template <AsyncByteWriter Writer>
runtime::Async<runtime::IoResult<>> write_all(Writer& writer, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        auto accepted = co_await writer.write(bytes);
        if (!accepted)
            co_return std::unexpected(std::move(accepted.error()));
        if (*accepted == 0)
            co_return std::unexpected(runtime::IoError::from_kind(runtime::ErrorKind::WriteZero));
        bytes = bytes.subspan(*accepted);
    }
    co_return runtime::IoResult<>{};
}

} // namespace detail

// Writes one packet: the header and the payload as separate writes, the header first, then one
// flush. The payload is lent and written straight from the caller's bytes; an empty payload
// makes no write.
template <AsyncByteWriter Writer>
runtime::Async<runtime::IoResult<>> write_packet(Writer& writer,
                                                 std::span<const std::uint8_t> payload) {
    std::array<std::uint8_t, packet_header_size> header{};
    const std::uint64_t length = payload.size();
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<std::uint8_t>(length >> (8 * i));

    if (auto written = co_await detail::write_all(writer, header); !written)
        co_return written;
    if (auto written = co_await detail::write_all(writer, payload); !written)
        co_return written;
    co_return co_await writer.flush();
}

// Writes one packet whose payload is handed over; the payload is released when the call ends,
// whatever its outcome.
template <AsyncByteWriter Writer>
runtime::Async<runtime::IoResult<>> write_packet(Writer& writer, Bytes payload) {
    co_return co_await write_packet(writer, std::span<const std::uint8_t>(payload));
}

// Reads one packet and gives its payload. No read asks for more than is still missing from the
// header or the payload, so the bytes of the next packet stay in the stream.
//
// The end of the stream inside the header (or before it) gives Kind(UnexpectedEof); inside the
// payload, Custom { kind: UnexpectedEof, error: "early eof" }.
template <AsyncByteReader Reader>
runtime::Async<runtime::IoResult<PacketBuffer>> read_packet(Reader& reader) {
    std::array<std::uint8_t, packet_header_size> header{};
    std::size_t filled = 0;
    while (filled < header.size()) {
        auto placed = co_await reader.read(std::span(header).subspan(filled));
        if (!placed)
            co_return std::unexpected(std::move(placed.error()));
        if (*placed == 0)
            co_return std::unexpected(
                runtime::IoError::from_kind(runtime::ErrorKind::UnexpectedEof));
        filled += *placed;
    }

    std::uint64_t length = 0;
    for (std::size_t i = 0; i < header.size(); ++i)
        length |= std::uint64_t{header[i]} << (8 * i);

    auto buffer = PacketBuffer::zeroed(length);
    if (!buffer)
        co_return std::unexpected(std::move(buffer.error()));

    std::span<std::uint8_t> unfilled = buffer->bytes();
    while (!unfilled.empty()) {
        auto placed = co_await reader.read(unfilled);
        if (!placed)
            co_return std::unexpected(std::move(placed.error()));
        if (*placed == 0)
            co_return std::unexpected(
                runtime::IoError::custom(runtime::ErrorKind::UnexpectedEof, "early eof"));
        unfilled = unfilled.subspan(*placed);
    }
    co_return std::move(*buffer);
}

} // namespace wire::pipes
