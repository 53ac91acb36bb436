// The printed forms of the messages: one line that names the message, its fields and its one-of
// members, such as
//   Request { url: "", transformation: Some(Transformation { effects: [Effect], ... }) }

#include "text/quoted.hpp"
#include "text/wrapped_form.hpp"
#include "wire/float_form.hpp"
#include "wire/messages.hpp"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wire {
namespace {

using text::FormatResult;
using text::TextSink;

template <std::integral Integer>
FormatResult write_integer(TextSink& sink, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return sink.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The form of one field's value, by the field's type.

FormatResult write_value(TextSink& sink, const std::string& value) {
    return text::write_quoted(sink, value, text::QuoteStyle::String);
}

FormatResult write_value(TextSink& sink, float value) {
    return write_float(sink, value);
}

FormatResult write_value(TextSink& sink, std::uint32_t value) {
    return write_integer(sink, value);
}

FormatResult write_value(TextSink& sink, std::int32_t value) {
    return write_integer(sink, value);
}

// A byte of `snapshot`, as an unsigned decimal number.
FormatResult write_value(TextSink& sink, std::uint8_t value) {
    return write_integer(sink, static_cast<unsigned>(value));
}

FormatResult write_value(TextSink& sink, bool value) {
    return sink.write(value ? "true" : "false");
}

// Messages, one-ofs and enumerations: their own debug_form.
template <class T>
requires requires(const T& value, TextSink& sink) {
    text::write_debug_form(sink, value);
}
FormatResult write_value(TextSink& sink, const T& value) {
    return text::write_debug_form(sink, value);
}

// An optional message or one-of: None, or Some(...) around its form.
template <class T>
FormatResult write_value(TextSink& sink, const std::optional<T>& value) {
    if (!value)
        return sink.write("None");
    return text::write_wrapped(sink, "Some", *value);
}

// A repeated field or bytes: [a, b, c].
template <class T>
FormatResult write_value(TextSink& sink, const std::vector<T>& list) {
    if (auto written = sink.write("["); !written)
        return written;
    bool first = true;
    for (const T& element : list) {
        if (!first) {
            if (auto written = sink.write(", "); !written)
                return written;
        }
        first = false;
        if (auto written = write_value(sink, element); !written)
            return written;
    }
    return sink.write("]");
}

// Writes a message with fields: Name { a: ..., b: ... }. Once the sink refuses a piece, nothing
// more is written and finish() hands the failure on.
class StructWriter {
public:
    StructWriter(TextSink& sink, std::string_view name) : sink_(sink) { put(name); }

    template <class T>
    StructWriter& field(std::string_view name, const T& value) {
        put(first_ ? " { " : ", ");
        first_ = false;
        put(name);
        put(": ");
        if (result_)
            result_ = write_value(sink_, value);
        return *this;
    }

    FormatResult finish() {
        put(" }");
        return result_;
    }

private:
    void put(std::string_view piece) {
        if (result_)
            result_ = sink_.write(piece);
    }

    TextSink& sink_;
    bool first_ = true;
    FormatResult result_;
};

template <class Enumeration, std::size_t Count>
FormatResult write_enumeration(TextSink& sink, Enumeration value,
                               const std::string_view (&names)[Count]) {
    const auto number = static_cast<std::int32_t>(value);
    if (number >= 0 && static_cast<std::size_t>(number) < Count)
        return sink.write(names[number]);
    return write_integer(sink, number);
}

} // namespace

FormatResult debug_form(ContentType value, TextSink& sink) {
    static constexpr std::string_view names[] = {"Unknown", "Audio", "Image", "Video"};
    return write_enumeration(sink, value, names);
}

FormatResult debug_form(ErrorCode value, TextSink& sink) {
    static constexpr std::string_view names[] = {"CorruptMedia", "InternalError"};
    return write_enumeration(sink, value, names);
}

FormatResult debug_form(const MediaReference::State& state, TextSink& sink) {
    if (const auto* success = std::get_if<MediaReferenceInfo>(&state))
        return text::write_wrapped(sink, "Success", *success);
    if (const auto* error = std::get_if<MediaReference::Error>(&state))
        return text::write_wrapped(sink, "Error", *error);
    if (const auto* progress = std::get_if<Progress>(&state))
        return text::write_wrapped(sink, "Progress", *progress);
    return {};
}

FormatResult debug_form(const ResponseEnvelope::Result& result, TextSink& sink) {
    if (const auto* response = std::get_if<Response>(&result))
        return text::write_wrapped(sink, "Response", *response);
    if (const auto* error = std::get_if<ResponseEnvelope::Error>(&result))
        return text::write_wrapped(sink, "Error", *error);
    return {};
}

FormatResult Effect::debug_form(TextSink& sink) const {
    return sink.write("Effect");
}

FormatResult Progress::debug_form(TextSink& sink) const {
    return sink.write("Progress");
}

FormatResult Transformation::debug_form(TextSink& sink) const {
    return StructWriter(sink, "Transformation")
        .field("effects", effects)
        .field("position", position)
        .field("rotation", rotation)
        .field("insets_top", insets_top)
        .field("insets_left", insets_left)
        .field("insets_right", insets_right)
        .field("insets_bottom", insets_bottom)
        .field("flip_mode", flip_mode)
        .finish();
}

FormatResult Request::debug_form(TextSink& sink) const {
    return StructWriter(sink, "Request")
        .field("url", url)
        .field("transformation", transformation)
        .finish();
}

FormatResult MediaInfo::debug_form(TextSink& sink) const {
    return StructWriter(sink, "MediaInfo")
        .field("url", url)
        .field("width", width)
        .field("height", height)
        .field("fps", fps)
        .field("duration", duration)
        .field("num_audio_channels", num_audio_channels)
        .field("codec", codec)
        .field("artist", artist)
        .field("title", title)
        .field("rotation", rotation)
        .field("content_type", content_type)
        .field("has_alpha_channel", has_alpha_channel)
        .finish();
}

FormatResult ThumbnailInfo::debug_form(TextSink& sink) const {
    return StructWriter(sink, "ThumbnailInfo").field("url", url).finish();
}

FormatResult MediaReferenceInfo::debug_form(TextSink& sink) const {
    return StructWriter(sink, "MediaReferenceInfo")
        .field("media_info", media_info)
        .field("thumbnail_info", thumbnail_info)
        .finish();
}

FormatResult MediaReference::Error::debug_form(TextSink& sink) const {
    return StructWriter(sink, "Error").field("error_code", error_code).finish();
}

FormatResult MediaReference::debug_form(TextSink& sink) const {
    return StructWriter(sink, "MediaReference").field("uuid", uuid).field("state", state).finish();
}

FormatResult Response::debug_form(TextSink& sink) const {
    return StructWriter(sink, "Response")
        .field("metadata", metadata)
        .field("snapshot", snapshot)
        .finish();
}

FormatResult ResponseEnvelope::Error::debug_form(TextSink& sink) const {
    return StructWriter(sink, "Error").field("message", message).finish();
}

FormatResult ResponseEnvelope::debug_form(TextSink& sink) const {
    return StructWriter(sink, "ResponseEnvelope").field("result", result).finish();
}

} // namespace wire
