#pragma once

// The encoder of every message, made from its field description: keys, varints and the fields
// of each kind. A singular field at its default writes nothing; a present message field, one-of
// member or list element is always written, as its key, the varint of its encoded length and
// its fields. Lengths are computed before any byte of a sub-message is written: one pass, no
// patching.

#include "wire/messages.hpp"
#include "wire/schema.hpp"
#include "wire/wire_type.hpp"

#include <bit>
#include <cstdint>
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

inline void put_varint(Bytes& buffer, std::uint64_t value) {
    while (value >= 0x80) {
        buffer.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    buffer.push_back(static_cast<std::uint8_t>(value));
}

// Every field number of the schema is below 16, so every key is one byte.
inline void put_key(Bytes& buffer, std::uint32_t field, WireType type) {
    put_varint(buffer, (static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint8_t>(type));
}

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

template <class Message>
std::uint64_t fields_len(const Message& message);

template <class Message>
void put_fields(Bytes& buffer, const Message& message);

// A message under a key, as a present optional field, a one-of member or a list element.
template <class Message>
std::uint64_t nested_len(std::uint32_t number, const Message& message) {
    const std::uint64_t length = fields_len(message);
    return key_len(number) + varint_len(length) + length;
}

template <class Message>
void put_nested(Bytes& buffer, std::uint32_t number, const Message& message) {
    put_key(buffer, number, WireType::LengthDelimited);
    put_varint(buffer, fields_len(message));
    put_fields(buffer, message);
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
template <schema::Kind FieldKind, class Message, class Value>
std::uint64_t field_len(const schema::Field<FieldKind, Message, Value>& field,
                        const Message& message) {
    using enum schema::Kind;
    const Value& value = message.*field.member;
    if constexpr (FieldKind == OptionalMessage) {
        return value ? nested_len(field.number, *value) : 0;
    } else if constexpr (FieldKind == RepeatedMessage) {
        // One record per element, never packed.
        std::uint64_t length = 0;
        for (const auto& element : value)
            length += nested_len(field.number, element);
        return length;
    } else {
        if (is_default(value))
            return 0;
        if constexpr (FieldKind == String || FieldKind == Bytes)
            return key_len(field.number) + varint_len(value.size()) + value.size();
        else if constexpr (FieldKind == Float)
            return key_len(field.number) + 4;
        else if constexpr (FieldKind == Bool)
            return key_len(field.number) + 1;
        else if constexpr (FieldKind == Enumeration)
            return key_len(field.number) +
                   varint_len(varint_value(static_cast<std::int32_t>(value)));
        else
            return key_len(field.number) + varint_len(varint_value(value));
    }
}

// A one-of member is written like a present message field under the member's own number.
template <class Message, class Variant>
std::uint64_t field_len(const schema::OneOf<Message, Variant>& one_of, const Message& message) {
    const std::optional<Variant>& value = message.*one_of.member;
    if (!value)
        return 0;
    const std::uint32_t number = one_of.members[value->index()].number;
    return std::visit([number](const auto& member) { return nested_len(number, member); }, *value);
}

// Writes one field, exactly the bytes that field_len counts.
template <schema::Kind FieldKind, class Message, class Value>
void put_field(Bytes& buffer, const schema::Field<FieldKind, Message, Value>& field,
               const Message& message) {
    using enum schema::Kind;
    const Value& value = message.*field.member;
    if constexpr (FieldKind == OptionalMessage) {
        if (value)
            put_nested(buffer, field.number, *value);
    } else if constexpr (FieldKind == RepeatedMessage) {
        for (const auto& element : value)
            put_nested(buffer, field.number, element);
    } else {
        if (is_default(value))
            return;
        if constexpr (FieldKind == String || FieldKind == Bytes) {
            const std::span<const std::uint8_t> bytes = bytes_of(value);
            put_key(buffer, field.number, WireType::LengthDelimited);
            put_varint(buffer, bytes.size());
            buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        } else if constexpr (FieldKind == Float) {
            // The four bytes of the single-precision value, little-endian, bit for bit.
            put_key(buffer, field.number, WireType::ThirtyTwoBit);
            const auto bits = std::bit_cast<std::uint32_t>(value);
            for (int shift = 0; shift < 32; shift += 8)
                buffer.push_back(static_cast<std::uint8_t>(bits >> shift));
        } else if constexpr (FieldKind == Bool) {
            put_key(buffer, field.number, WireType::Varint);
            buffer.push_back(1);
        } else if constexpr (FieldKind == Enumeration) {
            put_key(buffer, field.number, WireType::Varint);
            put_varint(buffer, varint_value(static_cast<std::int32_t>(value)));
        } else {
            put_key(buffer, field.number, WireType::Varint);
            put_varint(buffer, varint_value(value));
        }
    }
}

template <class Message, class Variant>
void put_field(Bytes& buffer, const schema::OneOf<Message, Variant>& one_of,
               const Message& message) {
    const std::optional<Variant>& value = message.*one_of.member;
    if (!value)
        return;
    const std::uint32_t number = one_of.members[value->index()].number;
    std::visit([&buffer, number](const auto& member) { put_nested(buffer, number, member); },
               *value);
}

// What encode_raw appends: the fields in field-number order.
template <class Message>
std::uint64_t fields_len(const Message& message) {
    std::uint64_t length = 0;
    schema::for_each_field<Message>(
        [&](const auto& field) { length += field_len(field, message); });
    return length;
}

template <class Message>
void put_fields(Bytes& buffer, const Message& message) {
    schema::for_each_field<Message>([&](const auto& field) { put_field(buffer, field, message); });
}

} // namespace wire::encoding
