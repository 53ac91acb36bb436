#pragma once

// The encoder of every message, made from its field description: keys, varints and the fields
// of each kind. A singular field at its default writes nothing; a present message field, one-of
// member or list element is always written, as its key, the varint of its encoded length and
// its fields. Lengths are computed before any byte of a sub-message is written, and room for
// the whole encoding is made before its first byte: one pass, no patching.

#include "wire/messages.hpp"
#include "wire/schema.hpp"
#include "wire/wire_type.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace wire::encoding {

// The number of 7-bit groups that the varint of `value` needs: 1 to 10.
constexpr std::uint64_t varint_len(std::uint64_t value) {
    return value == 0 ? 1 : (static_cast<std::uint64_t>(std::bit_width(value)) + 6) / 7;
}

// Where the bytes of one encoding go: room made for all of them before the first is written, so
// each write only stores and moves on.
class ByteWriter {
public:
    explicit ByteWriter(std::uint8_t* room) : at_(room) {}

    void put_byte(std::uint8_t byte) { *at_++ = byte; }

    void put_bytes(std::span<const std::uint8_t> bytes) {
        if (!bytes.empty())
            std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }

    void put_varint(std::uint64_t value) {
        while (value >= 0x80) {
            put_byte(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        put_byte(static_cast<std::uint8_t>(value));
    }

    // Every field number of the schema is below 16, so every key is one byte.
    void put_key(std::uint32_t field, WireType type) {
        put_varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint8_t>(type));
    }

    const std::uint8_t* position() const { return at_; }

private:
    std::uint8_t* at_;
};

constexpr std::uint64_t key_len(std::uint32_t field) {
    return varint_len(std::uint64_t{field} << 3);
}

// A signed value travels sign-extended to 64 bits, so a negative one takes 10 bytes; an
// unsigned one zero-extended.
constexpr std::uint64_t varint_value(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

constexpr std::uint64_t varint_value(std::uint32_t value) {
    return value;
}

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::span<const std::uint8_t> bytes_of(std::span<const std::uint8_t> bytes) {
    return bytes;
}

// The lengths of the nested messages of one encoding, in the order in which they are written.
// Measuring the encoding keeps them (the first 32); writing it takes them back in that order, so a
// nested message is measured once, not again for every message around it. One that was not kept
// is measured again where it is written.
class NestedLengths {
public:
    // The place of the next nested message's length, to be kept once it is measured.
    std::size_t open() { return measured_++; }

    void keep(std::size_t place, std::uint64_t length) {
        if (place < kept_.size())
            kept_[place] = length;
    }

    // The length of the next nested message to be written, if it was kept.
    std::optional<std::uint64_t> take() {
        const std::size_t place = taken_++;
        if (place < kept_.size())
            return kept_[place];
        return std::nullopt;
    }

private:
    std::array<std::uint64_t, 32> kept_;
    std::size_t measured_ = 0;
    std::size_t taken_ = 0;
};

template <class Message>
std::uint64_t fields_len(const Message& message, NestedLengths& lengths);

template <class Message>
void put_fields(ByteWriter& out, const Message& message, NestedLengths& lengths);

// A message under a key, as a present optional field, a one-of member or a list element.
template <class Message>
std::uint64_t nested_len(std::uint32_t number, const Message& message, NestedLengths& lengths) {
    const std::size_t place = lengths.open();
    const std::uint64_t length = fields_len(message, lengths);
    lengths.keep(place, length);
    return key_len(number) + varint_len(length) + length;
}

template <class Message>
void put_nested(ByteWriter& out, std::uint32_t number, const Message& message,
                NestedLengths& lengths) {
    std::optional<std::uint64_t> length = lengths.take();
    if (!length) {
        NestedLengths again;
        length = fields_len(message, again);
    }
    out.put_key(number, WireType::LengthDelimited);
    out.put_varint(*length);
    put_fields(out, message, lengths);
}

// Whether a singular value is at its default and so is not written. -0.0 compares equal to 0.0
// and is omitted like it; NaN compares unequal and is written.
template <class Value>
bool is_default(const Value& value) {
    if constexpr (requires { value.empty(); })
        return value.empty();
    else
        return value == Value{};
}

// The bytes that one field of a message gives; 0 for a singular field at its default.
template <class At, class Message>
std::uint64_t field_len(At, const Message& message, NestedLengths& lengths) {
    using enum schema::Kind;
    constexpr const auto& field = At::description;
    const auto& value = message.*field.member;
    if constexpr (At::kind == OneOf) {
        // A one-of member counts like a present message field under the member's own number.
        if (!value)
            return 0;
        const std::uint32_t number = field.members[value->index()].number;
        return std::visit(
            [number, &lengths](const auto& member) { return nested_len(number, member, lengths); },
            *value);
    } else if constexpr (At::kind == OptionalMessage) {
        return value ? nested_len(field.number, *value, lengths) : 0;
    } else if constexpr (At::kind == RepeatedMessage) {
        // One record per element, never packed.
        std::uint64_t length = 0;
        for (const auto& element : value)
            length += nested_len(field.number, element, lengths);
        return length;
    } else {
        constexpr std::uint64_t key = key_len(field.number);
        if (is_default(value))
            return 0;
        if constexpr (At::kind == String || At::kind == Bytes)
            return key + varint_len(value.size()) + value.size();
        else if constexpr (At::kind == Float)
            return key + 4;
        else if constexpr (At::kind == Bool)
            return key + 1;
        else if constexpr (At::kind == Enumeration)
            return key + varint_len(varint_value(static_cast<std::int32_t>(value)));
        else
            return key + varint_len(varint_value(value));
    }
}

// Writes one field: exactly the bytes that field_len counts.
template <class At, class Message>
void put_field(ByteWriter& out, At, const Message& message, NestedLengths& lengths) {
    using enum schema::Kind;
    constexpr const auto& field = At::description;
    const auto& value = message.*field.member;
    if constexpr (At::kind == OneOf) {
        if (!value)
            return;
        const std::uint32_t number = field.members[value->index()].number;
        std::visit([&out, number,
                    &lengths](const auto& member) { put_nested(out, number, member, lengths); },
                   *value);
    } else if constexpr (At::kind == OptionalMessage) {
        if (value)
            put_nested(out, field.number, *value, lengths);
    } else if constexpr (At::kind == RepeatedMessage) {
        for (const auto& element : value)
            put_nested(out, field.number, element, lengths);
    } else {
        if (is_default(value))
            return;
        if constexpr (At::kind == String || At::kind == Bytes) {
            const std::span<const std::uint8_t> bytes = bytes_of(value);
            out.put_key(field.number, WireType::LengthDelimited);
            out.put_varint(bytes.size());
            out.put_bytes(bytes);
        } else if constexpr (At::kind == Float) {
            // The four bytes of the single-precision value, little-endian, bit for bit.
            out.put_key(field.number, WireType::ThirtyTwoBit);
            const auto bits = std::bit_cast<std::uint32_t>(value);
            for (int shift = 0; shift < 32; shift += 8)
                out.put_byte(static_cast<std::uint8_t>(bits >> shift));
        } else if constexpr (At::kind == Bool) {
            out.put_key(field.number, WireType::Varint);
            out.put_byte(1);
        } else if constexpr (At::kind == Enumeration) {
            out.put_key(field.number, WireType::Varint);
            out.put_varint(varint_value(static_cast<std::int32_t>(value)));
        } else {
            out.put_key(field.number, WireType::Varint);
            out.put_varint(varint_value(value));
        }
    }
}

// What encode_raw appends: the fields in field-number order.
template <class Message>
std::uint64_t fields_len(const Message& message, NestedLengths& lengths) {
    std::uint64_t length = 0;
    schema::for_each_field<Message>(
        [&](auto field) { length += field_len(field, message, lengths); });
    return length;
}

template <class Message>
void put_fields(ByteWriter& out, const Message& message, NestedLengths& lengths) {
    schema::for_each_field<Message>([&](auto field) { put_field(out, field, message, lengths); });
}

// Appends the fields of a message that fields_len has measured as `length`, keeping `lengths`:
// the buffer grows by that much at once, then the fields are written into the new room.
template <class Message>
void append_fields(Bytes& buffer, const Message& message, std::uint64_t length,
                   NestedLengths& lengths) {
    const std::size_t start = buffer.size();
    buffer.resize(start + static_cast<std::size_t>(length));
    ByteWriter out(buffer.data() + start);
    put_fields(out, message, lengths);
    // The fields take exactly the room that was measured for them.
    assert(out.position() == buffer.data() + buffer.size());
}

} // namespace wire::encoding
