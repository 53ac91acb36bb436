#include "wire/encoding.hpp"
#include "wire/messages.hpp"

#include <limits>

namespace wire {
namespace {

using namespace encoding;

// The most bytes a buffer may hold: 2^63 - 1.
constexpr std::uint64_t buffer_limit = std::numeric_limits<std::int64_t>::max();

template <class Message>
std::expected<void, EncodeError> encode_message(const Message& message, Bytes& buffer) {
    const std::uint64_t required = message.encoded_len();
    const std::uint64_t remaining = buffer_limit - buffer.size();
    if (required > remaining)
        return std::unexpected(EncodeError{required, remaining});
    buffer.reserve(buffer.size() + required);
    message.encode_raw(buffer);
    return {};
}

// A one-of member is written like a present message field under the member's own number.
template <class OneOf>
std::uint64_t one_of_len(const std::optional<OneOf>& one_of, std::uint32_t first_field) {
    if (!one_of)
        return 0;
    return std::visit(
        [&](const auto& member) {
            return message_field_len(first_field + static_cast<std::uint32_t>(one_of->index()),
                                     member);
        },
        *one_of);
}

template <class OneOf>
void put_one_of(Bytes& buffer, const std::optional<OneOf>& one_of, std::uint32_t first_field) {
    if (!one_of)
        return;
    std::visit(
        [&](const auto& member) {
            put_message_field(buffer, first_field + static_cast<std::uint32_t>(one_of->index()),
                              member);
        },
        *one_of);
}

} // namespace

#define WIRE_ENCODE(Message)                                                                       \
    std::expected<void, EncodeError> Message::encode(Bytes& buffer) const {                        \
        return encode_message(*this, buffer);                                                      \
    }

WIRE_ENCODE(Effect)
WIRE_ENCODE(Transformation)
WIRE_ENCODE(Request)
WIRE_ENCODE(MediaInfo)
WIRE_ENCODE(ThumbnailInfo)
WIRE_ENCODE(MediaReferenceInfo)
WIRE_ENCODE(Progress)
WIRE_ENCODE(MediaReference::Error)
WIRE_ENCODE(MediaReference)
WIRE_ENCODE(Response)
WIRE_ENCODE(ResponseEnvelope::Error)
WIRE_ENCODE(ResponseEnvelope)

#undef WIRE_ENCODE

// Effect and Progress have no fields.

std::uint64_t Effect::encoded_len() const {
    return 0;
}
void Effect::encode_raw(Bytes&) const {}

std::uint64_t Progress::encoded_len() const {
    return 0;
}
void Progress::encode_raw(Bytes&) const {}

// Repeated effects are one record each, never packed.
std::uint64_t Transformation::encoded_len() const {
    std::uint64_t length = 0;
    for (const Effect& effect : effects)
        length += message_field_len(1, effect);
    return length + float_field_len(2, position) + float_field_len(3, rotation) +
           float_field_len(4, insets_top) + float_field_len(5, insets_left) +
           float_field_len(6, insets_right) + float_field_len(7, insets_bottom) +
           int32_field_len(8, flip_mode);
}

void Transformation::encode_raw(Bytes& buffer) const {
    for (const Effect& effect : effects)
        put_message_field(buffer, 1, effect);
    put_float_field(buffer, 2, position);
    put_float_field(buffer, 3, rotation);
    put_float_field(buffer, 4, insets_top);
    put_float_field(buffer, 5, insets_left);
    put_float_field(buffer, 6, insets_right);
    put_float_field(buffer, 7, insets_bottom);
    put_int32_field(buffer, 8, flip_mode);
}

std::uint64_t Request::encoded_len() const {
    return bytes_field_len(1, url.size()) + optional_field_len(2, transformation);
}

void Request::encode_raw(Bytes& buffer) const {
    put_string_field(buffer, 1, url);
    put_optional_field(buffer, 2, transformation);
}

std::uint64_t MediaInfo::encoded_len() const {
    return bytes_field_len(1, url.size()) + uint32_field_len(2, width) +
           uint32_field_len(3, height) + float_field_len(4, fps) + float_field_len(5, duration) +
           uint32_field_len(6, num_audio_channels) + bytes_field_len(7, codec.size()) +
           bytes_field_len(8, artist.size()) + bytes_field_len(9, title.size()) +
           float_field_len(10, rotation) +
           int32_field_len(11, static_cast<std::int32_t>(content_type)) +
           bool_field_len(12, has_alpha_channel);
}

void MediaInfo::encode_raw(Bytes& buffer) const {
    put_string_field(buffer, 1, url);
    put_uint32_field(buffer, 2, width);
    put_uint32_field(buffer, 3, height);
    put_float_field(buffer, 4, fps);
    put_float_field(buffer, 5, duration);
    put_uint32_field(buffer, 6, num_audio_channels);
    put_string_field(buffer, 7, codec);
    put_string_field(buffer, 8, artist);
    put_string_field(buffer, 9, title);
    put_float_field(buffer, 10, rotation);
    put_int32_field(buffer, 11, static_cast<std::int32_t>(content_type));
    put_bool_field(buffer, 12, has_alpha_channel);
}

std::uint64_t ThumbnailInfo::encoded_len() const {
    return bytes_field_len(1, url.size());
}

void ThumbnailInfo::encode_raw(Bytes& buffer) const {
    put_string_field(buffer, 1, url);
}

std::uint64_t MediaReferenceInfo::encoded_len() const {
    return optional_field_len(1, media_info) + optional_field_len(2, thumbnail_info);
}

void MediaReferenceInfo::encode_raw(Bytes& buffer) const {
    put_optional_field(buffer, 1, media_info);
    put_optional_field(buffer, 2, thumbnail_info);
}

std::uint64_t MediaReference::Error::encoded_len() const {
    return int32_field_len(1, static_cast<std::int32_t>(error_code));
}

void MediaReference::Error::encode_raw(Bytes& buffer) const {
    put_int32_field(buffer, 1, static_cast<std::int32_t>(error_code));
}

// `uuid` (1) comes first, then the member of `state` (2, 3 or 4).
std::uint64_t MediaReference::encoded_len() const {
    return bytes_field_len(1, uuid.size()) + one_of_len(state, 2);
}

void MediaReference::encode_raw(Bytes& buffer) const {
    put_string_field(buffer, 1, uuid);
    put_one_of(buffer, state, 2);
}

std::uint64_t Response::encoded_len() const {
    return optional_field_len(1, metadata) + bytes_field_len(2, snapshot.size());
}

void Response::encode_raw(Bytes& buffer) const {
    put_optional_field(buffer, 1, metadata);
    put_bytes_field(buffer, 2, snapshot);
}

std::uint64_t ResponseEnvelope::Error::encoded_len() const {
    return bytes_field_len(1, message.size());
}

void ResponseEnvelope::Error::encode_raw(Bytes& buffer) const {
    put_string_field(buffer, 1, message);
}

std::uint64_t ResponseEnvelope::encoded_len() const {
    return one_of_len(result, 1);
}

void ResponseEnvelope::encode_raw(Bytes& buffer) const {
    put_one_of(buffer, result, 1);
}

} // namespace wire
