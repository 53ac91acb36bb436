#include "wire/encoding.hpp"
#include "wire/messages.hpp"

#include <algorithm>
#include <limits>

namespace wire {
namespace {

// The most bytes a buffer may hold: 2^63 - 1.
constexpr std::uint64_t buffer_limit = std::numeric_limits<std::int64_t>::max();

// Makes room for `required` more bytes in one step. The room grows geometrically, so appending
// message after message to one buffer moves its bytes a logarithmic number of times, not once
// per message.
void make_room(Bytes& buffer, std::uint64_t required) {
    const std::size_t needed = buffer.size() + static_cast<std::size_t>(required);
    if (needed <= buffer.capacity())
        return;
    const std::size_t doubled =
        buffer.capacity() <= buffer.max_size() / 2 ? 2 * buffer.capacity() : buffer.max_size();
    buffer.reserve(std::max(needed, doubled));
}

// The whole encoding of a message is made one function (flatten: everything it calls is inlined
// into it), so the write position stays in a register from the first byte to the last and no
// call is made per field or nested message.
template <class Message>
[[gnu::flatten]] std::expected<void, EncodeError> encode_message(const Message& message,
                                                                 Bytes& buffer) {
    encoding::NestedLengths lengths;
    const std::uint64_t required = encoding::fields_len(message, lengths);
    const std::uint64_t remaining = buffer_limit - buffer.size();
    if (required > remaining)
        return std::unexpected(EncodeError{required, remaining});
    make_room(buffer, required);
    encoding::append_fields(buffer, message, required, lengths);
    return {};
}

} // namespace

#define WIRE_DEFINE_ENCODER(Message)                                                               \
    std::uint64_t Message::encoded_len() const {                                                   \
        encoding::NestedLengths lengths;                                                           \
        return encoding::fields_len(*this, lengths);                                               \
    }                                                                                              \
    void Message::encode_raw(Bytes& buffer) const {                                                \
        encoding::NestedLengths lengths;                                                           \
        encoding::append_fields(buffer, *this, encoding::fields_len(*this, lengths), lengths);     \
    }                                                                                              \
    std::expected<void, EncodeError> Message::encode(Bytes& buffer) const {                        \
        return encode_message(*this, buffer);                                                      \
    }

WIRE_MESSAGES(WIRE_DEFINE_ENCODER)

#undef WIRE_DEFINE_ENCODER

} // namespace wire
