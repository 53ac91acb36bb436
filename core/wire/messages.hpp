#pragma once

// The messages that the supervisor, the worker and their clients exchange: plain value types
// that own what they hold. A new message holds every field at its default.
//
// Each message gives its name in `message_name` and describes its fields once, in `fields()`
// (wire/schema.hpp), in field-number order with their names as in the schema: its encoder,
// decoder and printed form are all made from that description.

#include "text/text_sink.hpp"
#include "wire/decode_error.hpp"
#include "wire/encode_error.hpp"
#include "wire/schema.hpp"
#include "wire/wire_type.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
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
    [[nodiscard]] std::expected<void, EncodeError> encode(Bytes& buffer) const;                    \
    [[nodiscard]] DecodeResult<> merge_field(std::uint32_t tag, WireType wire_type,                \
                                             DecodeCursor& cursor, std::uint32_t budget);          \
    [[nodiscard]] text::FormatResult debug_form(text::TextSink& sink) const;                       \
    friend bool operator==(const Message&, const Message&) = default

// An element of a transformation's effect list; it has no fields.
struct Effect {
    static constexpr std::string_view message_name = "Effect";
    static constexpr auto fields() { return std::tuple{}; }

    WIRE_MESSAGE_OPERATIONS(Effect);
};

struct Transformation {
    static constexpr std::string_view message_name = "Transformation";

    std::vector<Effect> effects;
    float position = 0.0f;
    float rotation = 0.0f;
    float insets_top = 0.0f;
    float insets_left = 0.0f;
    float insets_right = 0.0f;
    float insets_bottom = 0.0f;
    std::int32_t flip_mode = 0;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            repeated_message(1, "effects", &Transformation::effects),
            float_field(2, "position", &Transformation::position),
            float_field(3, "rotation", &Transformation::rotation),
            float_field(4, "insets_top", &Transformation::insets_top),
            float_field(5, "insets_left", &Transformation::insets_left),
            float_field(6, "insets_right", &Transformation::insets_right),
            float_field(7, "insets_bottom", &Transformation::insets_bottom),
            int32_field(8, "flip_mode", &Transformation::flip_mode),
        };
    }

    WIRE_MESSAGE_OPERATIONS(Transformation);
};

// What a sender of work writes to the worker's standard input.
struct Request {
    static constexpr std::string_view message_name = "Request";

    std::string url;
    std::optional<Transformation> transformation;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            string_field(1, "url", &Request::url),
            optional_message(2, "transformation", &Request::transformation),
        };
    }

    [[nodiscard]] static DecodeResult<Request> decode(std::span<const std::uint8_t> input);

    WIRE_MESSAGE_OPERATIONS(Request);
};

// The enumerations of the schema, each with its named values and the names by which they print:
// X(name, number) for each. An enumeration holds any signed 32-bit value, named or not.
#define WIRE_CONTENT_TYPES(X)                                                                      \
    X(Unknown, 0)                                                                                  \
    X(Audio, 1)                                                                                    \
    X(Image, 2)                                                                                    \
    X(Video, 3)

#define WIRE_ERROR_CODES(X)                                                                        \
    X(CorruptMedia, 0)                                                                             \
    X(InternalError, 1)

#define WIRE_ENUMERATOR(name, number) name = number,
enum class ContentType : std::int32_t { WIRE_CONTENT_TYPES(WIRE_ENUMERATOR) };
enum class ErrorCode : std::int32_t { WIRE_ERROR_CODES(WIRE_ENUMERATOR) };
#undef WIRE_ENUMERATOR

[[nodiscard]] text::FormatResult debug_form(ContentType value, text::TextSink& sink);
[[nodiscard]] text::FormatResult debug_form(ErrorCode value, text::TextSink& sink);

struct MediaInfo {
    static constexpr std::string_view message_name = "MediaInfo";

    std::string url;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float fps = 0.0f;
    float duration = 0.0f;
    std::uint32_t num_audio_channels = 0;
    std::string codec;
    std::string artist;
    std::string title;
    float rotation = 0.0f;
    ContentType content_type = ContentType::Unknown;
    bool has_alpha_channel = false;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            string_field(1, "url", &MediaInfo::url),
            uint32_field(2, "width", &MediaInfo::width),
            uint32_field(3, "height", &MediaInfo::height),
            float_field(4, "fps", &MediaInfo::fps),
            float_field(5, "duration", &MediaInfo::duration),
            uint32_field(6, "num_audio_channels", &MediaInfo::num_audio_channels),
            string_field(7, "codec", &MediaInfo::codec),
            string_field(8, "artist", &MediaInfo::artist),
            string_field(9, "title", &MediaInfo::title),
            float_field(10, "rotation", &MediaInfo::rotation),
            enum_field(11, "content_type", &MediaInfo::content_type),
            bool_field(12, "has_alpha_channel", &MediaInfo::has_alpha_channel),
        };
    }

    WIRE_MESSAGE_OPERATIONS(MediaInfo);
};

struct ThumbnailInfo {
    static constexpr std::string_view message_name = "ThumbnailInfo";

    std::string url;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{string_field(1, "url", &ThumbnailInfo::url)};
    }

    WIRE_MESSAGE_OPERATIONS(ThumbnailInfo);
};

struct MediaReferenceInfo {
    static constexpr std::string_view message_name = "MediaReferenceInfo";

    std::optional<MediaInfo> media_info;
    std::optional<ThumbnailInfo> thumbnail_info;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            optional_message(1, "media_info", &MediaReferenceInfo::media_info),
            optional_message(2, "thumbnail_info", &MediaReferenceInfo::thumbnail_info),
        };
    }

    WIRE_MESSAGE_OPERATIONS(MediaReferenceInfo);
};

// A member of MediaReference's `state` that carries nothing but its presence.
struct Progress {
    static constexpr std::string_view message_name = "Progress";
    static constexpr auto fields() { return std::tuple{}; }

    WIRE_MESSAGE_OPERATIONS(Progress);
};

struct MediaReference {
    struct Error {
        static constexpr std::string_view message_name = "Error";

        ErrorCode error_code = ErrorCode::CorruptMedia;

        static constexpr auto fields() {
            using namespace schema;
            return std::tuple{enum_field(1, "error_code", &Error::error_code)};
        }

        WIRE_MESSAGE_OPERATIONS(Error);
    };

    // The one-of `state`, by alternative: Success, Error, Progress.
    using State = std::variant<MediaReferenceInfo, Error, Progress>;

    static constexpr std::string_view message_name = "MediaReference";

    std::string uuid;
    std::optional<State> state;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            string_field(1, "uuid", &MediaReference::uuid),
            one_of("state", &MediaReference::state, Member{2, "Success"}, Member{3, "Error"},
                   Member{4, "Progress"}),
        };
    }

    WIRE_MESSAGE_OPERATIONS(MediaReference);
};

[[nodiscard]] text::FormatResult debug_form(const MediaReference::State& state,
                                            text::TextSink& sink);

struct Response {
    static constexpr std::string_view message_name = "Response";

    std::optional<MediaReference> metadata;
    Bytes snapshot;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            optional_message(1, "metadata", &Response::metadata),
            bytes_field(2, "snapshot", &Response::snapshot),
        };
    }

    WIRE_MESSAGE_OPERATIONS(Response);
};

// What the worker answers to each request.
struct ResponseEnvelope {
    struct Error {
        static constexpr std::string_view message_name = "Error";

        std::string message;

        static constexpr auto fields() {
            using namespace schema;
            return std::tuple{string_field(1, "message", &Error::message)};
        }

        WIRE_MESSAGE_OPERATIONS(Error);
    };

    // The one-of `result`, by alternative: Response, Error.
    using Result = std::variant<Response, Error>;

    static constexpr std::string_view message_name = "ResponseEnvelope";

    std::optional<Result> result;

    static constexpr auto fields() {
        using namespace schema;
        return std::tuple{
            one_of("result", &ResponseEnvelope::result, Member{1, "Response"}, Member{2, "Error"}),
        };
    }

    [[nodiscard]] static DecodeResult<ResponseEnvelope> decode(std::span<const std::uint8_t> input);

    WIRE_MESSAGE_OPERATIONS(ResponseEnvelope);
};

[[nodiscard]] text::FormatResult debug_form(const ResponseEnvelope::Result& result,
                                            text::TextSink& sink);

#undef WIRE_MESSAGE_OPERATIONS

// Every message of the schema, for the files that define their operations: X(Message) for each.
#define WIRE_MESSAGES(X)                                                                           \
    X(Effect)                                                                                      \
    X(Transformation)                                                                              \
    X(Request)                                                                                     \
    X(MediaInfo)                                                                                   \
    X(ThumbnailInfo)                                                                               \
    X(MediaReferenceInfo)                                                                          \
    X(Progress)                                                                                    \
    X(MediaReference::Error)                                                                       \
    X(MediaReference)                                                                              \
    X(Response)                                                                                    \
    X(ResponseEnvelope::Error)                                                                     \
    X(ResponseEnvelope)

} // namespace wire
