/*
 * Out-of-line parts of the decoder: the cold failure builders, the long varint path, the skipping
 * of undefined fields and the top-level decode of Request and ResponseEnvelope. A top-level decode
 * walks its input with one cursor. It reads a key and hands it to the message's merge_field with
 * the top-level budget, until the input ends. Each merge_field forwards to the schema-driven merge
 * in decoding.hpp. The first failure ends the decode and is returned as it stands.
 */
#include "wire/decode_cursor.hpp"
#include "wire/decoding.hpp"
#include "wire/messages.hpp"

#include <string>

namespace wire {
namespace decoding {

std::unexpected<DecodeError> fail(std::string_view description) {
    return std::unexpected(DecodeError(std::string(description)));
}

std::unexpected<DecodeError> wrong_wire_type(WireType found, WireType expected) {
    std::string description = "invalid wire type: ";
    description += wire_type_name(found);
    description += " (expected ";
    description += wire_type_name(expected);
    description += ')';
    return std::unexpected(DecodeError(std::move(description)));
}

std::unexpected<DecodeError> invalid_key(std::uint64_t key) {
    // Tested in the same order as decode_key, so the first broken rule names the failure. A key
    // above 2^32 - 1 reports the whole key. Key 14 (tag 1, wire type 6) reports wire type 6. Only
    // keys 0 to 5 reach the tag-0 text.
    if (key > 0xffff'ffffu)
        return std::unexpected(DecodeError("invalid key value: " + std::to_string(key)));
    if ((key & 7) >= 6)
        return std::unexpected(DecodeError("invalid wire type value: " + std::to_string(key & 7)));
    return fail("invalid tag value: 0");
}

DecodeResult<std::uint64_t> decode_long_varint(DecodeCursor& cursor, std::uint8_t first) {
    // The caller took the first byte and saw its high bit set. For bytes 0x96 0x01 the value is
    // 0x16 | 1 << 7 = 150.
    std::uint64_t value = first & 0x7f;
    for (int index = 1; index < 10; ++index) {
        if (cursor.at_end())
            return fail(invalid_varint);
        const std::uint8_t byte = cursor.take_byte();
        // The tenth byte holds bit 63 alone and must end the varint.
        if (index == 9 && byte > 1)
            return fail(invalid_varint);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * index);
        if (byte < 0x80)
            return value;
    }
    return fail(invalid_varint); // not reached: the tenth byte either ends the varint or fails
}

namespace {

DecodeResult<> skip_bytes(DecodeCursor& cursor, std::uint64_t count) {
    // Tests before moving, so a length beyond the input fails with the cursor unmoved. The 64-bit
    // count is compared before it is narrowed.
    if (count > cursor.remaining())
        return fail(buffer_underflow);
    cursor.skip(static_cast<std::size_t>(count));
    return {};
}

} // namespace

DecodeResult<> skip_field(WireType wire_type, std::uint32_t tag, DecodeCursor& cursor,
                          std::uint32_t budget) {
    // A budget of zero fails even for a scalar, so a field at the deepest level cannot be skipped.
    if (budget == 0)
        return fail(recursion_limit_reached);
    switch (wire_type) {
    case WireType::Varint: {
        DecodeResult<std::uint64_t> value = decode_varint(cursor);
        if (!value)
            return std::unexpected(std::move(value.error()));
        return {};
    }
    case WireType::SixtyFourBit:
        return skip_bytes(cursor, 8);
    case WireType::ThirtyTwoBit:
        return skip_bytes(cursor, 4);
    case WireType::LengthDelimited: {
        DecodeResult<std::uint64_t> length = decode_varint(cursor);
        if (!length)
            return std::unexpected(std::move(length.error()));
        return skip_bytes(cursor, *length);
    }
    case WireType::StartGroup:
        // Each level of nested groups costs one, so the recursion is at most `budget` deep.
        for (;;) {
            DecodeResult<Key> key = decode_key(cursor);
            if (!key)
                return std::unexpected(std::move(key.error()));
            // A group closes only on an end key with its own tag.
            if (key->wire_type == WireType::EndGroup) {
                if (key->tag != tag)
                    return fail(unexpected_end_group_tag);
                return {};
            }
            if (DecodeResult<> skipped = skip_field(key->wire_type, key->tag, cursor, budget - 1);
                !skipped)
                return skipped;
        }
    // An end key with no group open; matched end keys are consumed by the loop above.
    case WireType::EndGroup:
        return fail(unexpected_end_group_tag);
    }
    return fail(unexpected_end_group_tag); // not reached: decode_key gives only the six types
}

} // namespace decoding

namespace {

using namespace decoding;

template <class Message>
DecodeResult<Message> decode_message(std::span<const std::uint8_t> input) {
    Message message;
    DecodeCursor cursor(input);
    while (!cursor.at_end()) {
        DecodeResult<Key> key = decode_key(cursor);
        if (!key)
            return std::unexpected(std::move(key.error()));
        // Fields merge in order of appearance, so a later scalar overwrites an earlier one.
        if (DecodeResult<> merged =
                message.merge_field(key->tag, key->wire_type, cursor, top_level_budget);
            !merged)
            return std::unexpected(std::move(merged.error()));
    }
    return message;
}

} // namespace

DecodeResult<Request> Request::decode(std::span<const std::uint8_t> input) {
    return decode_message<Request>(input);
}

DecodeResult<ResponseEnvelope> ResponseEnvelope::decode(std::span<const std::uint8_t> input) {
    return decode_message<ResponseEnvelope>(input);
}

// Gives each message in WIRE_MESSAGES a merge_field that forwards to merge_fields; decode_message
// and merge_nested call it for every key.
#define WIRE_DEFINE_MERGE_FIELD(Message)                                                           \
    DecodeResult<> Message::merge_field(std::uint32_t tag, WireType wire_type,                     \
                                        DecodeCursor& cursor, std::uint32_t budget) {              \
        return merge_fields(*this, tag, wire_type, cursor, budget);                                \
    }

WIRE_MESSAGES(WIRE_DEFINE_MERGE_FIELD)

#undef WIRE_DEFINE_MERGE_FIELD

} // namespace wire
