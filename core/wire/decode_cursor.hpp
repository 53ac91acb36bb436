#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

// The read position of one decode in its input. Every reader moves it forward past what it
// consumed; nested messages and skipped fields are read through the same cursor, in place, so
// the input is read once from start to end and never copied.
class DecodeCursor {
public:
    explicit DecodeCursor(std::span<const std::uint8_t> input)
        : position_(input.data()), end_(input.data() + input.size()) {}

    // The bytes from the cursor to the end of the input.
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - position_); }
    bool at_end() const { return position_ == end_; }

    // The next byte, and the cursor moves past it; the input must not be at its end.
    std::uint8_t take_byte() { return *position_++; }

    // The next `count` bytes, which must lie inside the input, and the cursor moves past them.
    std::span<const std::uint8_t> take(std::size_t count) {
        const std::uint8_t* start = position_;
        position_ += count;
        return {start, count};
    }

    // Moves past `count` bytes, which must lie inside the input.
    void skip(std::size_t count) { position_ += count; }

private:
    const std::uint8_t* position_;
    const std::uint8_t* end_;
};

} // namespace wire
