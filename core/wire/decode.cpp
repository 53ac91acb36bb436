#include "wire/decode_cursor.hpp"
#include "wire/decoding.hpp"
#include "wire/messages.hpp"

#include <cstring>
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
    if (key > 0xffff'ffffu)
        return std::unexpected(DecodeError("invalid key value: " + std::to_string(key)));
    if ((key & 7) >= 6)
        return std::unexpected(DecodeError("invalid wire type value: " + std::to_string(key & 7)));
    return fail("invalid tag value: 0");
}

DecodeOutcome<std::uint64_t> decode_long_varint(DecodeCursor& cursor, std::uint8_t first) {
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

DecodeResult skip_bytes(DecodeCursor& cursor, std::uint64_t count) {
    if (count > cursor.remaining())
        return fail(buffer_underflow);
    cursor.skip(static_cast<std::size_t>(count));
    return {};
}

} // namespace

DecodeResult skip_field(WireType wire_type, std::uint32_t tag, DecodeCursor& cursor,
                        std::uint32_t budget) {
    if (budget == 0)
        return fail(recursion_limit_reached);
    switch (wire_type) {
    case WireType::Varint: {
        DecodeOutcome<std::uint64_t> value = decode_varint(cursor);
        if (!value)
            return std::unexpected(std::move(value.error()));
        return {};
    }
    case WireType::SixtyFourBit:
        return skip_bytes(cursor, 8);
    case WireType::ThirtyTwoBit:
        return skip_bytes(cursor, 4);
    case WireType::LengthDelimited: {
        DecodeOutcome<std::uint64_t> length = decode_varint(cursor);
        if (!length)
            return std::unexpected(std::move(length.error()));
        return skip_bytes(cursor, *length);
    }
    case WireType::StartGroup:
        // Each level of nested groups costs one, so the recursion is at most `budget` deep.
        for (;;) {
            DecodeOutcome<Key> key = decode_key(cursor);
            if (!key)
                return std::unexpected(std::move(key.error()));
            if (key->wire_type == WireType::EndGroup) {
                if (key->tag != tag)
                    return fail(unexpected_end_group_tag);
                return {};
            }
            if (DecodeResult skipped = skip_field(key->wire_type, key->tag, cursor, budget - 1);
                !skipped)
                return skipped;
        }
    case WireType::EndGroup:
        return fail(unexpected_end_group_tag);
    }
    return fail(unexpected_end_group_tag); // not reached: decode_key gives only the six types
}

} // namespace decoding

namespace {

using namespace decoding;

template <class Message>
std::expected<Message, DecodeError> decode_message(std::span<const std::uint8_t> input) {
    Message message;
    DecodeCursor cursor(input);
    while (!cursor.at_end()) {
        DecodeOutcome<Key> key = decode_key(cursor);
        if (!key)
            return std::unexpected(std::move(key.error()));
        if (DecodeResult merged =
                message.merge_field(key->tag, key->wire_type, cursor, top_level_budget);
            !merged)
            return std::unexpected(std::move(merged.error()));
    }
    return message;
}

} // namespace

std::expected<Request, DecodeError> Request::decode(std::span<const std::uint8_t> input) {
    return decode_message<Request>(input);
}

std::expected<ResponseEnvelope, DecodeError>
ResponseEnvelope::decode(std::span<const std::uint8_t> input) {
    return decode_message<ResponseEnvelope>(input);
}

// Each message merges the fields that it defines and skips every other tag. A failure inside a
// defined field records that field on its way out; a skipped field records nothing.

DecodeResult Effect::merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                                 std::uint32_t budget) {
    return skip_field(wire_type, tag, cursor, budget);
}

DecodeResult Progress::merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                                   std::uint32_t budget) {
    return skip_field(wire_type, tag, cursor, budget);
}

DecodeResult Transformation::merge_field(std::uint32_t tag, WireType wire_type,
                                         DecodeCursor& cursor, std::uint32_t budget) {
    constexpr std::string_view name = "Transformation";
    switch (tag) {
    case 1:
        return in_field(merge_repeated(effects, wire_type, cursor, budget), name, "effects");
    case 2:
        return in_field(merge_float(position, wire_type, cursor), name, "position");
    case 3:
        return in_field(merge_float(rotation, wire_type, cursor), name, "rotation");
    case 4:
        return in_field(merge_float(insets_top, wire_type, cursor), name, "insets_top");
    case 5:
        return in_field(merge_float(insets_left, wire_type, cursor), name, "insets_left");
    case 6:
        return in_field(merge_float(insets_right, wire_type, cursor), name, "insets_right");
    case 7:
        return in_field(merge_float(insets_bottom, wire_type, cursor), name, "insets_bottom");
    case 8:
        return in_field(merge_int32(flip_mode, wire_type, cursor), name, "flip_mode");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

DecodeResult Request::merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                                  std::uint32_t budget) {
    constexpr std::string_view name = "Request";
    switch (tag) {
    case 1:
        return in_field(merge_string(url, wire_type, cursor), name, "url");
    case 2:
        return in_field(merge_optional(transformation, wire_type, cursor, budget), name,
                        "transformation");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

DecodeResult MediaInfo::merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                                    std::uint32_t budget) {
    constexpr std::string_view name = "MediaInfo";
    switch (tag) {
    case 1:
        return in_field(merge_string(url, wire_type, cursor), name, "url");
    case 2:
        return in_field(merge_uint32(width, wire_type, cursor), name, "width");
    case 3:
        return in_field(merge_uint32(height, wire_type, cursor), name, "height");
    case 4:
        return in_field(merge_float(fps, wire_type, cursor), name, "fps");
    case 5:
        return in_field(merge_float(duration, wire_type, cursor), name, "duration");
    case 6:
        return in_field(merge_uint32(num_audio_channels, wire_type, cursor), name,
                        "num_audio_channels");
    case 7:
        return in_field(merge_string(codec, wire_type, cursor), name, "codec");
    case 8:
        return in_field(merge_string(artist, wire_type, cursor), name, "artist");
    case 9:
        return in_field(merge_string(title, wire_type, cursor), name, "title");
    case 10:
        return in_field(merge_float(rotation, wire_type, cursor), name, "rotation");
    case 11:
        return in_field(merge_int32(content_type, wire_type, cursor), name, "content_type");
    case 12:
        return in_field(merge_bool(has_alpha_channel, wire_type, cursor), name,
                        "has_alpha_channel");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

DecodeResult ThumbnailInfo::merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                                        std::uint32_t budget) {
    if (tag == 1)
        return in_field(merge_string(url, wire_type, cursor), "ThumbnailInfo", "url");
    return skip_field(wire_type, tag, cursor, budget);
}

DecodeResult MediaReferenceInfo::merge_field(std::uint32_t tag, WireType wire_type,
                                             DecodeCursor& cursor, std::uint32_t budget) {
    constexpr std::string_view name = "MediaReferenceInfo";
    switch (tag) {
    case 1:
        return in_field(merge_optional(media_info, wire_type, cursor, budget), name, "media_info");
    case 2:
        return in_field(merge_optional(thumbnail_info, wire_type, cursor, budget), name,
                        "thumbnail_info");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

DecodeResult MediaReference::Error::merge_field(std::uint32_t tag, WireType wire_type,
                                                DecodeCursor& cursor, std::uint32_t budget) {
    if (tag == 1)
        return in_field(merge_int32(error_code, wire_type, cursor), "Error", "error_code");
    return skip_field(wire_type, tag, cursor, budget);
}

// The members of `state` are tags 2, 3 and 4; each reports the one-of's name.
DecodeResult MediaReference::merge_field(std::uint32_t tag, WireType wire_type,
                                         DecodeCursor& cursor, std::uint32_t budget) {
    constexpr std::string_view name = "MediaReference";
    switch (tag) {
    case 1:
        return in_field(merge_string(uuid, wire_type, cursor), name, "uuid");
    case 2:
        return in_field(merge_member<0>(state, wire_type, cursor, budget), name, "state");
    case 3:
        return in_field(merge_member<1>(state, wire_type, cursor, budget), name, "state");
    case 4:
        return in_field(merge_member<2>(state, wire_type, cursor, budget), name, "state");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

DecodeResult Response::merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,
                                   std::uint32_t budget) {
    constexpr std::string_view name = "Response";
    switch (tag) {
    case 1:
        return in_field(merge_optional(metadata, wire_type, cursor, budget), name, "metadata");
    case 2:
        return in_field(merge_bytes(snapshot, wire_type, cursor), name, "snapshot");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

DecodeResult ResponseEnvelope::Error::merge_field(std::uint32_t tag, WireType wire_type,
                                                  DecodeCursor& cursor, std::uint32_t budget) {
    if (tag == 1)
        return in_field(merge_string(message, wire_type, cursor), "Error", "message");
    return skip_field(wire_type, tag, cursor, budget);
}

// The members of `result` are tags 1 and 2; each reports the one-of's name.
DecodeResult ResponseEnvelope::merge_field(std::uint32_t tag, WireType wire_type,
                                           DecodeCursor& cursor, std::uint32_t budget) {
    constexpr std::string_view name = "ResponseEnvelope";
    switch (tag) {
    case 1:
        return in_field(merge_member<0>(result, wire_type, cursor, budget), name, "result");
    case 2:
        return in_field(merge_member<1>(result, wire_type, cursor, budget), name, "result");
    default:
        return skip_field(wire_type, tag, cursor, budget);
    }
}

} // namespace wire
