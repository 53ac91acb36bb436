#pragma once

// The messages that the supervisor, the worker and their clients exchange: plain value types
// that own what they hold, with their fields in field-number order. A new message holds every
// field at its default.

#include "text/text_sink.hpp"
#include "wire/decode_error.hpp"
#include "wire/encode_error.hpp"
#include "wire/wire_type.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace wire {

using Bytes = std::vector<std::uint8_t>;

class DecodeCursor;

// The operations that every message offers:
// - encoded_len: how many bytes encode_raw appends;
// - encode_raw: appends the message's fields (no key or length of the message itself);
// - encode: encode_raw, unless the buffer cannot take that many bytes;
// - merge_field: merges one field, whose key has just been read, into the message;
// - debug_form: the one-line printed form.
#define WIRE_MESSAGE_OPERATIONS(Message)                                                           \
    std::uint64_t encoded_len() const;                                                             \
    void encode_raw(Bytes& buffer) const;                                                          \
    std::expected<void, EncodeError> encode(Bytes& buffer) const;                                  \
    DecodeResult merge_field(std::uint32_t tag, WireType wire_type, DecodeCursor& cursor,          \
                             std::uint32_t budget);                                                \
    text::FormatResult debug_form(text::TextSink& sink) const;                                     \
    friend bool operator==(const Message&, const Message&) = default

// An element of a transformation's effect list; it has no fields.
struct Effect {
    WIRE_MESSAGE_OPERATIONS(Effect);
};

struct Transformation {
    std::vector<Effect> effects; // 1
    float position = 0.0f;       // 2
    float rotation = 0.0f;       // 3
    float insets_top = 0.0f;     // 4
    float insets_left = 0.0f;    // 5
    float insets_right = 0.0f;   // 6
    float insets_bottom = 0.0f;  // 7
    std::int32_t flip_mode = 0;  // 8

    WIRE_MESSAGE_OPERATIONS(Transformation);
};

// What a sender of work writes to the worker's standard input.
struct Request {
    std::string url;                              // 1
    std::optional<Transformation> transformation; // 2

    static std::expected<Request, DecodeError> decode(std::span<const std::uint8_t> input);

    WIRE_MESSAGE_OPERATIONS(Request);
};

// Enumerations hold any signed 32-bit value, named or not.
enum class ContentType : std::int32_t {
    Unknown = 0,
    Audio = 1,
    Image = 2,
    Video = 3,
};

enum class ErrorCode : std::int32_t {
    CorruptMedia = 0,
    InternalError = 1,
};

text::FormatResult debug_form(ContentType value, text::TextSink& sink);
text::FormatResult debug_form(ErrorCode value, text::TextSink& sink);

struct MediaInfo {
    std::string url;                                 // 1
    std::uint32_t width = 0;                         // 2
    std::uint32_t height = 0;                        // 3
    float fps = 0.0f;                                // 4
    float duration = 0.0f;                           // 5
    std::uint32_t num_audio_channels = 0;            // 6
    std::string codec;                               // 7
    std::string artist;                              // 8
    std::string title;                               // 9
    float rotation = 0.0f;                           // 10
    ContentType content_type = ContentType::Unknown; // 11
    bool has_alpha_channel = false;                  // 12

    WIRE_MESSAGE_OPERATIONS(MediaInfo);
};

struct ThumbnailInfo {
    std::string url; // 1

    WIRE_MESSAGE_OPERATIONS(ThumbnailInfo);
};

struct MediaReferenceInfo {
    std::optional<MediaInfo> media_info;         // 1
    std::optional<ThumbnailInfo> thumbnail_info; // 2

    WIRE_MESSAGE_OPERATIONS(MediaReferenceInfo);
};

// A member of MediaReference's `state` that carries nothing but its presence.
struct Progress {
    WIRE_MESSAGE_OPERATIONS(Progress);
};

struct MediaReference {
    // Printed and named in decode errors as "Error".
    struct Error {
        ErrorCode error_code = ErrorCode::CorruptMedia; // 1

        WIRE_MESSAGE_OPERATIONS(Error);
    };

    // The one-of `state`; its members, by alternative: Success (2), Error (3), Progress (4).
    using State = std::variant<MediaReferenceInfo, Error, Progress>;

    std::string uuid;           // 1
    std::optional<State> state; // 2, 3 or 4

    WIRE_MESSAGE_OPERATIONS(MediaReference);
};

text::FormatResult debug_form(const MediaReference::State& state, text::TextSink& sink);

struct Response {
    std::optional<MediaReference> metadata; // 1
    Bytes snapshot;                         // 2

    WIRE_MESSAGE_OPERATIONS(Response);
};

// What the worker answers to each request.
struct ResponseEnvelope {
    // Printed and named in decode errors as "Error".
    struct Error {
        std::string message; // 1

        WIRE_MESSAGE_OPERATIONS(Error);
    };

    // The one-of `result`; its members, by alternative: Response (1), Error (2).
    using Result = std::variant<Response, Error>;

    std::optional<Result> result; // 1 or 2

    static std::expected<ResponseEnvelope, DecodeError> decode(std::span<const std::uint8_t> input);

    WIRE_MESSAGE_OPERATIONS(ResponseEnvelope);
};

text::FormatResult debug_form(const ResponseEnvelope::Result& result, text::TextSink& sink);

#undef WIRE_MESSAGE_OPERATIONS

} // namespace wire
