#pragma once

// The decoder of every message, made from its field description: varints, keys, the values of
// each field kind, nested messages and skipped fields. Each reader starts at the cursor and moves
// it past what it consumed; a length is always compared with what remains before anything is taken
// or allocated. Nesting is bounded by a depth budget that every field merge and every skip is
// handed.

#include "text/utf8.hpp"
#include "wire/decode_cursor.hpp"
#include "wire/decode_error.hpp"
#include "wire/messages.hpp"
#include "wire/schema.hpp"
#include "wire/wire_type.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wire::decoding {

// The budget with which a top-level message merges its fields; each level of nesting, a nested
// message or a skipped group, costs one.
inline constexpr std::uint32_t top_level_budget = 100;

// The fixed failure texts.
inline constexpr std::string_view invalid_varint = "invalid varint";
inline constexpr std::string_view buffer_underflow = "buffer underflow";
inline constexpr std::string_view delimited_length_exceeded = "delimited length exceeded";
inline constexpr std::string_view invalid_utf8 = "invalid string value: data is not UTF-8 encoded";
inline constexpr std::string_view recursion_limit_reached = "recursion limit reached";
inline constexpr std::string_view unexpected_end_group_tag = "unexpected end group tag";

// A failure with a fixed text. Out of line and cold: the success paths stay small.
[[nodiscard]] [[gnu::cold]] std::unexpected<DecodeError> fail(std::string_view description);

// "invalid wire type: Varint (expected LengthDelimited)"
[[nodiscard]] [[gnu::cold]] std::unexpected<DecodeError> wrong_wire_type(WireType found,
                                                                         WireType expected);

[[nodiscard]] [[gnu::cold]] std::unexpected<DecodeError> invalid_key(std::uint64_t key);

[[nodiscard]] [[gnu::cold]] DecodeResult<std::uint64_t> decode_long_varint(DecodeCursor& cursor,
                                                                           std::uint8_t first);

// The readers of varints, keys and lengths run for every field, and a call would cost about as
// much as their work: they are always inlined.

// At most 10 bytes, least significant group first; longer forms than needed are accepted. Fails
// when the input ends before the last byte or when the tenth byte is above 1.
[[nodiscard]] [[gnu::always_inline]] inline DecodeResult<std::uint64_t>
decode_varint(DecodeCursor& cursor) {
    if (cursor.at_end())
        return fail(invalid_varint);
    const std::uint8_t first = cursor.take_byte();
    if (first < 0x80)
        return first;
    return decode_long_varint(cursor, first);
}

struct Key {
    std::uint32_t tag;
    WireType wire_type;
};

// A key is tag * 8 + wire type. The tests run in this order: the value fits 32 bits, the wire
// type is one of the six, the tag is not 0.
[[nodiscard]] [[gnu::always_inline]] inline DecodeResult<Key> decode_key(DecodeCursor& cursor) {
    DecodeResult<std::uint64_t> value = decode_varint(cursor);
    if (!value)
        return std::unexpected(std::move(value.error()));
    if (*value > 0xffff'ffffu || (*value & 7) >= 6 || *value < 8)
        return invalid_key(*value);
    return Key{static_cast<std::uint32_t>(*value >> 3), static_cast<WireType>(*value & 7)};
}

// A length prefix, which must not reach past the end of the input.
[[nodiscard]] [[gnu::always_inline]] inline DecodeResult<std::size_t>
decode_length(DecodeCursor& cursor) {
    DecodeResult<std::uint64_t> length = decode_varint(cursor);
    if (!length)
        return std::unexpected(std::move(length.error()));
    if (*length > cursor.remaining())
        return fail(buffer_underflow);
    return static_cast<std::size_t>(*length);
}

// Passes over one field that the message does not define; a group is skipped up to its own end
// key, each level of nesting with one less budget. Nothing inside is interpreted.
[[nodiscard]] DecodeResult<> skip_field(WireType wire_type, std::uint32_t tag, DecodeCursor& cursor,
                                        std::uint32_t budget);

// Records the defined field through which a failure passes on its way out.
[[nodiscard]] inline DecodeResult<> in_field(DecodeResult<> result, std::string_view message,
                                             std::string_view field) {
    if (!result)
        result.error().push(message, field);
    return result;
}

[[nodiscard]] inline DecodeResult<> expect(WireType found, WireType expected) {
    if (found != expected)
        return wrong_wire_type(found, expected);
    return {};
}

// Values of the scalar kinds. The last occurrence wins.

// The bytes of a length-delimited value, in place in the input.
[[nodiscard]] inline DecodeResult<std::span<const std::uint8_t>>
take_delimited(WireType wire_type, DecodeCursor& cursor) {
    if (DecodeResult<> ok = expect(wire_type, WireType::LengthDelimited); !ok)
        return std::unexpected(std::move(ok.error()));
    DecodeResult<std::size_t> length = decode_length(cursor);
    if (!length)
        return std::unexpected(std::move(length.error()));
    return cursor.take(*length);
}

[[nodiscard]] inline DecodeResult<> merge_bytes(Bytes& field, WireType wire_type,
                                                DecodeCursor& cursor) {
    DecodeResult<std::span<const std::uint8_t>> bytes = take_delimited(wire_type, cursor);
    if (!bytes)
        return std::unexpected(std::move(bytes.error()));
    field.assign(bytes->begin(), bytes->end());
    return {};
}

[[nodiscard]] inline DecodeResult<> merge_string(std::string& field, WireType wire_type,
                                                 DecodeCursor& cursor) {
    DecodeResult<std::span<const std::uint8_t>> bytes = take_delimited(wire_type, cursor);
    if (!bytes)
        return std::unexpected(std::move(bytes.error()));
    if (!text::is_utf8(*bytes))
        return fail(invalid_utf8);
    field.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return {};
}

// Four little-endian bytes, stored bit for bit: NaN payloads and the sign of a zero survive.
[[nodiscard]] inline DecodeResult<> merge_float(float& field, WireType wire_type,
                                                DecodeCursor& cursor) {
    if (DecodeResult<> ok = expect(wire_type, WireType::ThirtyTwoBit); !ok)
        return ok;
    if (cursor.remaining() < 4)
        return fail(buffer_underflow);
    const std::span<const std::uint8_t> bytes = cursor.take(4);
    field = std::bit_cast<float>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    return {};
}

[[nodiscard]] inline DecodeResult<std::uint64_t> varint_value(WireType wire_type,
                                                              DecodeCursor& cursor) {
    if (DecodeResult<> ok = expect(wire_type, WireType::Varint); !ok)
        return std::unexpected(std::move(ok.error()));
    return decode_varint(cursor);
}

// The low 32 bits; higher ones are dropped.
[[nodiscard]] inline DecodeResult<> merge_uint32(std::uint32_t& field, WireType wire_type,
                                                 DecodeCursor& cursor) {
    DecodeResult<std::uint64_t> value = varint_value(wire_type, cursor);
    if (!value)
        return std::unexpected(std::move(value.error()));
    field = static_cast<std::uint32_t>(*value);
    return {};
}

// The low 32 bits as a two's-complement value; an enumeration keeps values without a name.
template <class Integer>
[[nodiscard]] DecodeResult<> merge_int32(Integer& field, WireType wire_type, DecodeCursor& cursor) {
    static_assert(sizeof(Integer) == 4);
    DecodeResult<std::uint64_t> value = varint_value(wire_type, cursor);
    if (!value)
        return std::unexpected(std::move(value.error()));
    field = static_cast<Integer>(static_cast<std::int32_t>(static_cast<std::uint32_t>(*value)));
    return {};
}

// True for any non-zero value, 2^32 included.
[[nodiscard]] inline DecodeResult<> merge_bool(bool& field, WireType wire_type,
                                               DecodeCursor& cursor) {
    DecodeResult<std::uint64_t> value = varint_value(wire_type, cursor);
    if (!value)
        return std::unexpected(std::move(value.error()));
    field = *value != 0;
    return {};
}

// A nested message: its length, then its fields through the same cursor up to the point where
// it ends. The fields are read against the whole input, so one that runs past the end is read
// whole (or fails on its own) before the overrun is reported.
template <class Message>
[[nodiscard]] DecodeResult<> merge_nested(Message& message, DecodeCursor& cursor,
                                          std::uint32_t budget) {
    DecodeResult<std::size_t> length = decode_length(cursor);
    if (!length)
        return std::unexpected(std::move(length.error()));
    const std::size_t end = cursor.remaining() - *length;
    while (cursor.remaining() > end) {
        DecodeResult<Key> key = decode_key(cursor);
        if (!key)
            return std::unexpected(std::move(key.error()));
        if (DecodeResult<> merged = message.merge_field(key->tag, key->wire_type, cursor, budget);
            !merged)
            return merged;
    }
    if (cursor.remaining() < end)
        return fail(delimited_length_exceeded);
    return {};
}

// The tests shared by every message-valued field: the wire type first, then the budget. Always
// inlined, like the readers.
[[nodiscard]] [[gnu::always_inline]] inline DecodeResult<> enter_nested(WireType wire_type,
                                                                        std::uint32_t budget) {
    if (DecodeResult<> ok = expect(wire_type, WireType::LengthDelimited); !ok)
        return ok;
    if (budget == 0)
        return fail(recursion_limit_reached);
    return {};
}

// An optional message: the first occurrence makes it present, every one merges into it.
template <class Message>
[[nodiscard]] DecodeResult<> merge_optional(std::optional<Message>& field, WireType wire_type,
                                            DecodeCursor& cursor, std::uint32_t budget) {
    if (DecodeResult<> ok = enter_nested(wire_type, budget); !ok)
        return ok;
    if (!field)
        field.emplace();
    return merge_nested(*field, cursor, budget - 1);
}

// A repeated message: every occurrence appends one element, once it has decoded.
template <class Message>
[[nodiscard]] DecodeResult<> merge_repeated(std::vector<Message>& field, WireType wire_type,
                                            DecodeCursor& cursor, std::uint32_t budget) {
    if (DecodeResult<> ok = enter_nested(wire_type, budget); !ok)
        return ok;
    Message element;
    if (DecodeResult<> merged = merge_nested(element, cursor, budget - 1); !merged)
        return merged;
    field.push_back(std::move(element));
    return {};
}

// A member of a one-of: it merges into the one-of's message when the one-of already holds this
// member; otherwise a new default message of this member replaces whatever the one-of held and
// is filled in place. (Filling first and replacing after would be the same: a failure releases
// the whole message under construction.)
template <std::size_t Member, class OneOf>
[[nodiscard]] DecodeResult<> merge_member(std::optional<OneOf>& one_of, WireType wire_type,
                                          DecodeCursor& cursor, std::uint32_t budget) {
    if (DecodeResult<> ok = enter_nested(wire_type, budget); !ok)
        return ok;
    if (!one_of || one_of->index() != Member)
        one_of.emplace(std::in_place_index<Member>);
    return merge_nested(std::get<Member>(*one_of), cursor, budget - 1);
}

// The member of a one-of whose number is `tag`.
template <class At, std::size_t Member = 0, class Variant>
[[nodiscard]] DecodeResult<> merge_one_of(std::optional<Variant>& one_of, std::uint32_t tag,
                                          WireType wire_type, DecodeCursor& cursor,
                                          std::uint32_t budget) {
    if constexpr (Member + 1 < std::variant_size_v<Variant>) {
        if (tag != At::description.members[Member].number)
            return merge_one_of<At, Member + 1>(one_of, tag, wire_type, cursor, budget);
    }
    return merge_member<Member>(one_of, wire_type, cursor, budget);
}

// One field of a message, by its kind; a one-of member merges under the member whose number is
// `tag`.
template <class At, class Message>
[[nodiscard]] DecodeResult<> merge_value(At, Message& message, std::uint32_t tag,
                                         WireType wire_type, DecodeCursor& cursor,
                                         std::uint32_t budget) {
    using enum schema::Kind;
    auto& value = message.*At::description.member;
    if constexpr (At::kind == String)
        return merge_string(value, wire_type, cursor);
    else if constexpr (At::kind == Bytes)
        return merge_bytes(value, wire_type, cursor);
    else if constexpr (At::kind == Float)
        return merge_float(value, wire_type, cursor);
    else if constexpr (At::kind == Int32 || At::kind == Enumeration)
        return merge_int32(value, wire_type, cursor);
    else if constexpr (At::kind == Uint32)
        return merge_uint32(value, wire_type, cursor);
    else if constexpr (At::kind == Bool)
        return merge_bool(value, wire_type, cursor);
    else if constexpr (At::kind == OptionalMessage)
        return merge_optional(value, wire_type, cursor, budget);
    else if constexpr (At::kind == RepeatedMessage)
        return merge_repeated(value, wire_type, cursor, budget);
    else
        return merge_one_of<At>(value, tag, wire_type, cursor, budget);
}

// Whether the field is the one of `tag`, or a one-of one of whose members is.
template <class At>
constexpr bool defines(std::uint32_t tag) {
    if constexpr (At::kind == schema::Kind::OneOf)
        return At::description.defines(tag);
    else
        return At::description.number == tag;
}

// Merges the field of `tag` into the message: the field that the message defines under that tag
// (its Index-th or a later one), or a skip when it defines none. A failure inside a defined field
// records that field on its way out, under the one-of's name for a one-of member; a skipped
// field records nothing. The tests of all the fields are inlined into one function, which the
// compiler turns into one switch on the tag.
template <class Message, std::size_t Index = 0>
[[nodiscard]] [[gnu::always_inline]] inline DecodeResult<>
merge_fields_from(Message& message, std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                  std::uint32_t budget) {
    if constexpr (Index == schema::field_count<Message>) {
        return skip_field(wire_type, tag, cursor, budget);
    } else {
        using At = schema::FieldAt<Message, Index>;
        if (!defines<At>(tag))
            return merge_fields_from<Message, Index + 1>(message, tag, wire_type, cursor, budget);
        return in_field(merge_value(At{}, message, tag, wire_type, cursor, budget),
                        Message::message_name, At::description.name);
    }
}

// What each message's merge_field is made of.
template <class Message>
[[nodiscard]] [[gnu::always_inline]] inline DecodeResult<>
merge_fields(Message& message, std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
             std::uint32_t budget) {
    return merge_fields_from(message, tag, wire_type, cursor, budget);
}

} // namespace wire::decoding
