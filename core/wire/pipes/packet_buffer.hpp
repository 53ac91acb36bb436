#pragma once

#include "runtime/io_error.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace wire::pipes {

// The payload of one packet: a byte buffer of a fixed size, zeroed when it is obtained. Its
// memory is taken from the system lazily, so a large announced length costs memory only as
// the bytes arrive.
class PacketBuffer {
public:
    PacketBuffer() = default;

    // A zeroed buffer of `size` bytes, or an error of kind OutOfMemory when none can be held.
    [[nodiscard]] static runtime::IoResult<PacketBuffer> zeroed(std::uint64_t size);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::span<std::uint8_t> bytes() { return {data_.get(), size_}; }
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const { std::free(bytes); }
    };

    PacketBuffer(std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::unique_ptr<std::uint8_t[], Free> data_;
    std::size_t size_ = 0;
};

} // namespace wire::pipes
