#pragma once

// The pieces from which every message's encoder is made: keys, varints and the fields of each
// kind. A singular field at its default writes nothing; a present message field is always
// written, as its key, the varint of its encoded length and its fields.

#include "wire/messages.hpp"
#include "wire/wire_type.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// A signed value travels sign-extended to 64 bits, so a negative one takes 10 bytes.
constexpr std::uint64_t signed_varint_value(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Lengths of the fields that a value gives, 0 for a value at its default.

inline std::uint64_t bytes_field_len(std::uint32_t field, std::size_t size) {
    return size == 0 ? 0 : key_len(field) + varint_len(size) + size;
}

// -0.0 compares equal to 0.0 and is omitted like it; NaN compares unequal and is written.
inline std::uint64_t float_field_len(std::uint32_t field, float value) {
    return value == 0.0f ? 0 : key_len(field) + 4;
}

inline std::uint64_t int32_field_len(std::uint32_t field, std::int32_t value) {
    return value == 0 ? 0 : key_len(field) + varint_len(signed_varint_value(value));
}

inline std::uint64_t uint32_field_len(std::uint32_t field, std::uint32_t value) {
    return value == 0 ? 0 : key_len(field) + varint_len(value);
}

inline std::uint64_t bool_field_len(std::uint32_t field, bool value) {
    return value ? key_len(field) + 1 : 0;
}

template <class Message>
std::uint64_t message_field_len(std::uint32_t field, const Message& message) {
    const std::uint64_t length = message.encoded_len();
    return key_len(field) + varint_len(length) + length;
}

template <class Message>
std::uint64_t optional_field_len(std::uint32_t field, const std::optional<Message>& message) {
    return message ? message_field_len(field, *message) : 0;
}

// Writers of the fields, each writing exactly what the matching length counts.

inline void put_bytes_field(Bytes& buffer, std::uint32_t field,
                            std::span<const std::uint8_t> bytes) {
    if (bytes.empty())
        return;
    put_key(buffer, field, WireType::LengthDelimited);
    put_varint(buffer, bytes.size());
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

inline void put_string_field(Bytes& buffer, std::uint32_t field, std::string_view text) {
    put_bytes_field(buffer, field,
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The four bytes of the single-precision value, little-endian, bit for bit.
inline void put_float_field(Bytes& buffer, std::uint32_t field, float value) {
    if (value == 0.0f)
        return;
    put_key(buffer, field, WireType::ThirtyTwoBit);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        buffer.push_back(static_cast<std::uint8_t>(bits >> shift));
}

inline void put_int32_field(Bytes& buffer, std::uint32_t field, std::int32_t value) {
    if (value == 0)
        return;
    put_key(buffer, field, WireType::Varint);
    put_varint(buffer, signed_varint_value(value));
}

inline void put_uint32_field(Bytes& buffer, std::uint32_t field, std::uint32_t value) {
    if (value == 0)
        return;
    put_key(buffer, field, WireType::Varint);
    put_varint(buffer, value);
}

inline void put_bool_field(Bytes& buffer, std::uint32_t field, bool value) {
    if (!value)
        return;
    put_key(buffer, field, WireType::Varint);
    buffer.push_back(1);
}

// The length prefix is computed before any byte of the sub-message is written: one pass, no
// patching.
template <class Message>
void put_message_field(Bytes& buffer, std::uint32_t field, const Message& message) {
    put_key(buffer, field, WireType::LengthDelimited);
    put_varint(buffer, message.encoded_len());
    message.encode_raw(buffer);
}

template <class Message>
void put_optional_field(Bytes& buffer, std::uint32_t field, const std::optional<Message>& message) {
    if (message)
        put_message_field(buffer, field, *message);
}

} // namespace wire::encoding
