#include "wire/pipes/packet_buffer.hpp"

#include <limits>
#include <string>

namespace wire::pipes {

runtime::IoResult<PacketBuffer> PacketBuffer::zeroed(std::uint64_t size) {
    if (size == 0)
        return PacketBuffer();
    // calloc takes fresh pages, already zero, straight from the system for a large buffer, so
    // nothing is written to them up front.
    void* data = size <= std::numeric_limits<std::int64_t>::max() ? std::calloc(size, 1) : nullptr;
    if (data == nullptr)
        return std::unexpected(
            runtime::IoError::custom(runtime::ErrorKind::OutOfMemory,
                                     "cannot hold a packet of " + std::to_string(size) + " bytes"));
    return PacketBuffer(static_cast<std::uint8_t*>(data), size);
}

} // namespace wire::pipes
