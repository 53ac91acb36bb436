/*
 * Builds wire messages and compares their debug_string output with exact text. Messages print as
 * "Name { field: value }" and optional fields as None or Some(...). One-of members print as their
 * member name wrapped around the value. Floats print with a fractional part or an exponent,
 * enumerations by name or else by number, and byte fields as decimal lists. The last test passes
 * several messages to expect_form_stops_at_each_refusal to check that printing ends at the first
 * piece the sink refuses.
 */
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"
#include "wire/messages.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using text::debug_string;
using namespace wire;

// The values are chosen to show float formatting: 90.0f prints as 90.0, 0.00001f as 1e-5 and -1 in
// full, and the two default effects print as [Effect, Effect].
Request request_with_transformation() {
    Transformation transformation;
    transformation.effects.resize(2);
    transformation.position = 0.5f;
    transformation.rotation = 90.0f;
    transformation.insets_top = 0.1f;
    transformation.insets_left = 12.75f;
    transformation.insets_right = 0.00001f;
    transformation.insets_bottom = 0.0f;
    transformation.flip_mode = -1;
    return Request{"", transformation};
}

// A state holding MediaReferenceInfo prints under the member name Success, and the four snapshot
// bytes print as decimals.
ResponseEnvelope full_response() {
    MediaInfo info;
    info.width = 640;
    info.height = 360;
    info.fps = 29.97f;
    info.duration = 12.5f;
    info.num_audio_channels = 2;
    info.content_type = ContentType::Video;
    MediaReference reference;
    reference.state = MediaReferenceInfo{info, ThumbnailInfo{}};
    ResponseEnvelope envelope;
    envelope.result = Response{reference, Bytes{137, 80, 78, 71}};
    return envelope;
}

// The metadata is present but holds no state, so it prints as Some(MediaReference { ... state:
// None }) rather than None.
ResponseEnvelope fixed_response() {
    ResponseEnvelope envelope;
    envelope.result = Response{MediaReference{}, {}};
    return envelope;
}

// Wraps a one-of state in an otherwise default reference so that each member name can be checked
// on its own.
MediaReference reference_in(MediaReference::State state) {
    MediaReference reference;
    reference.state = std::move(state);
    return reference;
}

// Holds the printed text next to the expected text, so that every case is printed when the array
// is built and compared afterwards.
struct FormCase {
    std::string printed;
    std::string expected;
};

TEST(DebugForm, PrintsWholeMessages) {
    const FormCase cases[] = {
        {debug_string(Request{}), R"(Request { url: "", transformation: None })"},
        {debug_string(request_with_transformation()),
         R"(Request { url: "", transformation: Some(Transformation { effects: [Effect, Effect], )"
         R"(position: 0.5, rotation: 90.0, insets_top: 0.1, insets_left: 12.75, )"
         R"(insets_right: 1e-5, insets_bottom: 0.0, flip_mode: -1 }) })"},
        {debug_string(Request{"", Transformation{}}),
         R"(Request { url: "", transformation: Some(Transformation { effects: [], position: 0.0, )"
         R"(rotation: 0.0, insets_top: 0.0, insets_left: 0.0, insets_right: 0.0, )"
         R"(insets_bottom: 0.0, flip_mode: 0 }) })"},
        {debug_string(full_response()),
         R"(ResponseEnvelope { result: Some(Response(Response { metadata: Some(MediaReference { )"
         R"(uuid: "", state: Some(Success(MediaReferenceInfo { media_info: Some(MediaInfo { )"
         R"(url: "", width: 640, height: 360, fps: 29.97, duration: 12.5, num_audio_channels: 2, )"
         R"(codec: "", artist: "", title: "", rotation: 0.0, content_type: Video, )"
         R"(has_alpha_channel: false }), thumbnail_info: Some(ThumbnailInfo { url: "" }) })) }), )"
         R"(snapshot: [137, 80, 78, 71] })) })"},
        {debug_string(fixed_response()),
         R"(ResponseEnvelope { result: Some(Response(Response { metadata: Some(MediaReference { )"
         R"(uuid: "", state: None }), snapshot: [] })) })"},
        {debug_string(ResponseEnvelope{}), "ResponseEnvelope { result: None }"},
        {debug_string(ResponseEnvelope{ResponseEnvelope::Error{}}),
         R"(ResponseEnvelope { result: Some(Error(Error { message: "" })) })"},
        {debug_string(ResponseEnvelope{ResponseEnvelope::Error{"bad\n\"packet\""}}),
         R"(ResponseEnvelope { result: Some(Error(Error { message: "bad\n\"packet\"" })) })"},
        {debug_string(Response{}), "Response { metadata: None, snapshot: [] }"},
        {debug_string(Response{std::nullopt, Bytes{0, 255}}),
         "Response { metadata: None, snapshot: [0, 255] }"},
        {debug_string(Effect{}), "Effect"},
        {debug_string(Progress{}), "Progress"},
        {debug_string(reference_in(Progress{})),
         R"(MediaReference { uuid: "", state: Some(Progress(Progress)) })"},
        {debug_string(reference_in(MediaReference::Error{})),
         R"(MediaReference { uuid: "", state: Some(Error(Error { error_code: CorruptMedia })) })"},
        {debug_string(reference_in(MediaReferenceInfo{})),
         R"(MediaReference { uuid: "", state: Some(Success(MediaReferenceInfo { )"
         R"(media_info: None, thumbnail_info: None })) })"},
        {debug_string(ThumbnailInfo{"file:///a b/c.png"}),
         R"(ThumbnailInfo { url: "file:///a b/c.png" })"},
    };
    // Each case is compared independently, so one mismatch does not hide the others.
    for (const auto& [printed, expected] : cases)
        EXPECT_EQ(printed, expected);
}

// Every field is set to a value away from its default, so a field left out of the form would show.
TEST(DebugForm, PrintsEveryFieldOfMediaInfo) {
    MediaInfo info;
    info.url = "u";
    // The largest uint32 value must print as 4294967295, not as a signed value.
    info.width = std::numeric_limits<std::uint32_t>::max();
    info.height = 1;
    info.fps = 60.0f;
    // A negative zero keeps its sign in the output.
    info.duration = -0.0f;
    info.num_audio_channels = 6;
    info.codec = "h264";
    info.artist = "Ann's";
    // The tab prints as the escape \t inside the quotes, while the apostrophe in the previous
    // field is left as it is.
    info.title = "t\tt";
    info.rotation = 180.0f;
    info.content_type = ContentType::Audio;
    info.has_alpha_channel = true;
    EXPECT_EQ(debug_string(info),
              R"(MediaInfo { url: "u", width: 4294967295, height: 1, fps: 60.0, duration: -0.0, )"
              R"(num_audio_channels: 6, codec: "h264", artist: "Ann's", title: "t\tt", )"
              R"(rotation: 180.0, content_type: Audio, has_alpha_channel: true })");
}

// An enumeration value with no name prints as a signed decimal, including both ends of the int32
// range.
TEST(DebugForm, PrintsEnumerationsByNameElseByNumber) {
    // The casts produce enumeration values outside the named ones without going through any
    // decoder.
    const auto content = [](std::int32_t value) {
        return debug_string(static_cast<ContentType>(value));
    };
    const auto code = [](std::int32_t value) {
        return debug_string(static_cast<ErrorCode>(value));
    };
    const FormCase cases[] = {
        {content(0), "Unknown"},
        {content(1), "Audio"},
        {content(2), "Image"},
        {content(3), "Video"},
        {content(4), "4"},
        {content(-1), "-1"},
        {content(std::numeric_limits<std::int32_t>::min()), "-2147483648"},
        {content(std::numeric_limits<std::int32_t>::max()), "2147483647"},
        {code(0), "CorruptMedia"},
        {code(1), "InternalError"},
        {code(2), "2"},
        {code(-1), "-1"},
        {debug_string(MediaReference::Error{static_cast<ErrorCode>(1)}),
         "Error { error_code: InternalError }"},
        {debug_string(MediaReference::Error{static_cast<ErrorCode>(-1)}),
         "Error { error_code: -1 }"},
    };
    for (const auto& [printed, expected] : cases)
        EXPECT_EQ(printed, expected);
}

// INT32_MIN prints in full, so printing cannot rely on negating the value.
TEST(DebugForm, PrintsSignedIntegersInFull) {
    Transformation transformation;
    transformation.flip_mode = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(debug_string(transformation),
              "Transformation { effects: [], position: 0.0, rotation: 0.0, insets_top: 0.0, "
              "insets_left: 0.0, insets_right: 0.0, insets_bottom: 0.0, flip_mode: -2147483648 }");
}

// Neither the 10,000-character string nor the 1,000-byte field is shortened.
TEST(DebugForm, PrintsLongStringsAndBytesInFull) {
    const std::string url(10'000, 'a');
    EXPECT_EQ(debug_string(Request{url, std::nullopt}),
              "Request { url: \"" + url + "\", transformation: None }");
    Response response;
    response.snapshot.assign(1000, 7);
    std::string bytes;
    // Builds "7, 7, ..." with no separator before the first element, matching the printed list.
    for (int i = 0; i < 1000; ++i)
        bytes += i == 0 ? "7" : ", 7";
    EXPECT_EQ(debug_string(response), "Response { metadata: None, snapshot: [" + bytes + "] }");
}

// The cases cover nested options, repeated fields, an escaped message with multibyte UTF-8 and a
// combining mark, and a one-of member.
TEST(DebugForm, StopsAtTheFirstRefusedPiece) {
    test_support::expect_form_stops_at_each_refusal(full_response());
    test_support::expect_form_stops_at_each_refusal(request_with_transformation());
    test_support::expect_form_stops_at_each_refusal(
        ResponseEnvelope{ResponseEnvelope::Error{"a\tb\u00e9\u0301c"}});
    test_support::expect_form_stops_at_each_refusal(reference_in(Progress{}));
}

} // namespace
