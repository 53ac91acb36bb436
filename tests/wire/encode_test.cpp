/*
 * Pins down the protobuf wire encoding of the project's message types against hand-written hex.
 * Each parameterised row builds a message through small helpers, encodes it into an empty buffer
 * and checks two things: the exact bytes, and that encoded_len() predicted their count. The other
 * tests cover appending to a buffer that already holds data, geometric growth over many encodes,
 * the length that encode_raw appends, and how EncodeError prints.
 */
#include "support/hex.hpp"
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"
#include "wire/messages.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using test_support::from_hex;
using test_support::to_hex;
using namespace wire;

struct Encoded {
    Bytes bytes;
    std::uint64_t encoded_len;
};

template <class Message>
Encoded encode(const Message& message) {
    // encoded_len() is read before encode() runs, so it is a prediction that the test later
    // measures against what was really written.
    Encoded out{{}, message.encoded_len()};
    EXPECT_TRUE(message.encode(out.bytes).has_value());
    return out;
}

Request request_with_url(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

// The setter runs on a default Transformation, so each row changes only the fields it names and
// leaves every other field at its default.
Transformation transformation_with(std::function<void(Transformation&)> set) {
    Transformation transformation;
    set(transformation);
    return transformation;
}

MediaReference reference_with_state(MediaReference::State state) {
    MediaReference reference;
    reference.state = std::move(state);
    return reference;
}

MediaInfo media_info_with(std::function<void(MediaInfo&)> set) {
    MediaInfo info;
    set(info);
    return info;
}

// The Response is present and its MediaReference is set but empty, so both are still written: 0A
// 02 (field 1, length 2) wraps the empty 0A 00.
ResponseEnvelope fixed_response() {
    ResponseEnvelope envelope;
    envelope.result = Response{MediaReference{}, {}};
    return envelope;
}

// Traced: the MediaInfo is 10 02 18 01 60 01 (6 bytes), and the success state adds 0A 06 to it
// plus the thumbnail 12 03 0A 01 74, making 13. The uuid 0A 02 69 64 and the key 12 0D bring the
// reference to 19 (0x13). The Response adds 12 01 09, for 24 (0x18).
ResponseEnvelope nested_response() {
    MediaInfo info;
    info.width = 2;
    info.height = 1;
    info.has_alpha_channel = true;
    MediaReference reference;
    reference.uuid = "id";
    reference.state = MediaReferenceInfo{info, ThumbnailInfo{"t"}};
    ResponseEnvelope envelope;
    envelope.result = Response{reference, {9}};
    return envelope;
}

// A name that becomes the test's name, a function that builds the encoding only when the test
// runs, and the expected bytes as spaced hex.
struct EncodingCase {
    std::string name;
    std::function<Encoded()> encode;
    std::string expected_hex;
};

std::string case_name(const testing::TestParamInfo<EncodingCase>& info) {
    return info.param.name;
}

// googletest finds this through argument lookup, so failure output shows the row's name rather
// than a byte dump of the struct.
void PrintTo(const EncodingCase& row, std::ostream* out) {
    *out << row.name;
}

class Encoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, WritesTheExpectedBytesAndCountsThem) {
    const Encoded encoded = GetParam().encode();
    // Sending the expected text through from_hex and back gives both sides the same printed form,
    // whatever the spacing.
    EXPECT_EQ(to_hex(encoded.bytes), to_hex(from_hex(GetParam().expected_hex)));
    EXPECT_EQ(encoded.encoded_len, encoded.bytes.size());
}

// 36 characters, hence the length byte 0x24 after the key 0A in the row that uses it.
const std::string uuid_text = "123e4567-e89b-12d3-a456-426614174000";

INSTANTIATE_TEST_SUITE_P(
    ReferenceEncodings, Encoding,
    testing::Values(
        EncodingCase{"WorkersFixedResponse", [] { return encode(fixed_response()); },
                     "0A 02 0A 00"},
        EncodingCase{"RequestWithUuidUrlAndDefaultTransformation",
                     [] {
                         Request request = request_with_url(uuid_text);
                         request.transformation = Transformation{};
                         return encode(request);
                     },
                     "0A 24 31 32 33 65 34 35 36 37 2D 65 38 39 62 2D 31 32 64 33 2D 61 34 35 36 "
                     "2D 34 32 36 36 31 34 31 37 34 30 30 30 12 00"},
        EncodingCase{"EnvelopeWithoutResult", [] { return encode(ResponseEnvelope{}); }, ""},
        EncodingCase{"DefaultRequest", [] { return encode(Request{}); }, ""},
        EncodingCase{"RequestWithDefaultTransformation",
                     [] {
                         Request request;
                         // A transformation that is set but default is written as the empty
                         // submessage 12 00, whereas the unset one in DefaultRequest adds nothing.
                         request.transformation = Transformation{};
                         return encode(request);
                     },
                     "12 00"},
        EncodingCase{"ErrorResultWithEmptyMessage",
                     [] {
                         ResponseEnvelope envelope;
                         // The error alternative is field 2; with no message inside, only its key
                         // and a zero length are written.
                         envelope.result = ResponseEnvelope::Error{};
                         return encode(envelope);
                     },
                     "12 00"},
        EncodingCase{"ErrorResultWithMessage",
                     [] {
                         ResponseEnvelope envelope;
                         envelope.result = ResponseEnvelope::Error{"abc"};
                         return encode(envelope);
                     },
                     "12 05 0A 03 61 62 63"},
        EncodingCase{"ResponseWithoutMetadata",
                     [] {
                         ResponseEnvelope envelope;
                         // Unlike fixed_response, a default Response leaves its reference unset,
                         // so only the empty Response itself appears.
                         envelope.result = Response{};
                         return encode(envelope);
                     },
                     "0A 00"},
        EncodingCase{"ProgressState", [] { return encode(reference_with_state(Progress{})); },
                     "22 00"},
        EncodingCase{"UuidThenState",
                     [] {
                         // The state is set before the uuid, but the uuid (field 1) is still
                         // written ahead of the Progress state (field 4).
                         MediaReference reference = reference_with_state(Progress{});
                         reference.uuid = "u";
                         return encode(reference);
                     },
                     "0A 01 75 22 00"},
        EncodingCase{"ErrorStateCorruptMedia",
                     [] { return encode(reference_with_state(MediaReference::Error{})); }, "1A 00"},
        EncodingCase{"ErrorStateInternalError",
                     [] {
                         // InternalError is written as 08 01. The default Error{} in the row above
                         // adds nothing inside 1A 00.
                         return encode(
                             reference_with_state(MediaReference::Error{ErrorCode::InternalError}));
                     },
                     "1A 02 08 01"},
        EncodingCase{"ErrorCodeWithoutName",
                     [] { return encode(MediaReference::Error{static_cast<ErrorCode>(7)}); },
                     "08 07"},
        EncodingCase{"SuccessWithoutInfos",
                     [] { return encode(reference_with_state(MediaReferenceInfo{})); }, "12 00"},
        EncodingCase{
            "SuccessWithDefaultMediaInfo",
            [] {
                return encode(reference_with_state(MediaReferenceInfo{MediaInfo{}, std::nullopt}));
            },
            "12 02 0A 00"},
        EncodingCase{"NegativeFlipModeTakesTenBytes",
                     [] {
                         // Negative int32 values are sign-extended to 64 bits before varint
                         // encoding, so -1 becomes nine FF bytes and a final 01 that carries bit
                         // 63.
                         return encode(transformation_with(
                             [](auto& transformation) { transformation.flip_mode = -1; }));
                     },
                     "40 FF FF FF FF FF FF FF FF FF 01"},
        EncodingCase{"SmallestContentType",
                     [] {
                         // INT32_MIN extends to 0xFFFFFFFF80000000. Bits 0 to 27 give 80 80 80 80,
                         // bits 28 to 34 give F8, the next 28 bits give FF FF FF FF, and bit 63
                         // gives 01.
                         return encode(media_info_with([](auto& m) {
                             m.content_type =
                                 static_cast<ContentType>(std::numeric_limits<std::int32_t>::min());
                         }));
                     },
                     "58 80 80 80 80 F8 FF FF FF FF 01"},
        EncodingCase{"Width300",
                     [] { return encode(media_info_with([](auto& m) { m.width = 300; })); },
                     "10 AC 02"},
        EncodingCase{"LargestWidthTakesFiveBytes",
                     [] { return encode(media_info_with([](auto& m) { m.width = 0xffffffff; })); },
                     "10 FF FF FF FF 0F"},
        EncodingCase{"Position1Point5",
                     [] {
                         // Floats are fixed32 (key 0x15: field 2, wire type 5), in little-endian
                         // order. 1.5f is 0x3FC00000, hence 00 00 C0 3F.
                         return encode(transformation_with(
                             [](auto& transformation) { transformation.position = 1.5f; }));
                     },
                     "15 00 00 C0 3F"},
        EncodingCase{"NegativeZeroIsOmitted",
                     [] {
                         // -0.0f is left out like 0.0f, although its bit pattern 0x80000000 is not
                         // zero.
                         return encode(transformation_with(
                             [](auto& transformation) { transformation.position = -0.0f; }));
                     },
                     ""},
        EncodingCase{"NanKeepsItsBits",
                     [] {
                         // A NaN is not treated as the default, so it is written with its sign and
                         // payload bits unchanged, little-endian.
                         return encode(transformation_with([](auto& transformation) {
                             transformation.position =
                                 std::bit_cast<float>(std::uint32_t{0xffc01234});
                         }));
                     },
                     "15 34 12 C0 FF"},
        EncodingCase{"InfinityIsWritten",
                     [] {
                         return encode(transformation_with([](auto& transformation) {
                             // insets_bottom is field 7 (key 0x3D). -infinity is 0xFF800000,
                             // written like any other non-default value.
                             transformation.insets_bottom = -std::numeric_limits<float>::infinity();
                         }));
                     },
                     "3D 00 00 80 FF"},
        EncodingCase{"TwoEffects",
                     [] {
                         // Each element of a repeated message field is written even when empty:
                         // one 0A 00 per element.
                         return encode(transformation_with(
                             [](auto& transformation) { transformation.effects.resize(2); }));
                     },
                     "0A 00 0A 00"},
        EncodingCase{"FieldsInNumberOrder",
                     [] {
                         // Set as flip_mode, insets_top, effects, but written as effects (field
                         // 1), insets_top (field 4, 1.0f = 0x3F800000), flip_mode (field 8).
                         return encode(transformation_with([](auto& transformation) {
                             transformation.flip_mode = 1;
                             transformation.insets_top = 1.0f;
                             transformation.effects.resize(1);
                         }));
                     },
                     "0A 00 25 00 00 80 3F 40 01"},
        EncodingCase{
            "AlphaChannelTrue",
            [] { return encode(media_info_with([](auto& m) { m.has_alpha_channel = true; })); },
            "60 01"},
        EncodingCase{"AlphaChannelFalse", [] { return encode(MediaInfo{}); }, ""},
        EncodingCase{"Nesting", [] { return encode(nested_response()); },
                     "0A 18 0A 13 0A 02 69 64 12 0D 0A 06 10 02 18 01 60 01 12 03 0A 01 74 12 01 "
                     "09"},
        EncodingCase{"LongStringLengthTakesTwoBytes",
                     [] { return encode(ThumbnailInfo{std::string(200, 'x')}); },
                     "0A C8 01 " +
                         [] {
                             // 200 is 0xC8, which needs the two varint bytes C8 01. The character
                             // x is 0x78.
                             std::string hex;
                             for (int i = 0; i < 200; ++i)
                                 hex += "78 ";
                             return hex;
                         }()},
        // More nested messages than the encoder keeps the lengths of while it writes.
        EncodingCase{"FortyEffectsAfterATransformation",
                     [] {
                         // The outer length 0x52 = 82 counts 40 empty effects of two bytes each,
                         // plus flip_mode's 40 01.
                         Request request;
                         request.transformation = transformation_with([](auto& transformation) {
                             transformation.effects.resize(40);
                             transformation.flip_mode = 1;
                         });
                         return encode(request);
                     },
                     "12 52 " +
                         [] {
                             std::string hex;
                             for (int i = 0; i < 40; ++i)
                                 hex += "0A 00 ";
                             return hex;
                         }() +
                         "40 01"}),
    case_name);

TEST(Encode, AppendsBehindWhatTheBufferHolds) {
    Bytes buffer = {0xde, 0xad};
    // encode appends: the two bytes already in the buffer stay in front of the encoding.
    ASSERT_TRUE(fixed_response().encode(buffer).has_value());
    EXPECT_EQ(to_hex(buffer), "DE AD 0A 02 0A 00");

    // An envelope without a result encodes to zero bytes, so the buffer is left as it was.
    ASSERT_TRUE(ResponseEnvelope{}.encode(buffer).has_value());
    EXPECT_EQ(to_hex(buffer), "DE AD 0A 02 0A 00");
}

// One buffer that takes message after message is moved a logarithmic number of times, not once
// per message, and holds every encoding in turn.
TEST(Encode, ABufferThatTakesManyMessagesGrowsGeometrically) {
    const ResponseEnvelope envelope = nested_response();
    Bytes single;
    ASSERT_TRUE(envelope.encode(single).has_value());
    constexpr int count = 10000;
    Bytes buffer;
    int growths = 0;
    for (int i = 0; i < count; ++i) {
        // Comparing the capacity before and after each call counts how often the buffer
        // reallocated.
        const std::size_t capacity = buffer.capacity();
        ASSERT_TRUE(envelope.encode(buffer).has_value());
        growths += buffer.capacity() != capacity ? 1 : 0;
    }
    ASSERT_EQ(buffer.size(), count * single.size());
    // Each slice must equal the single encoding, so no growth disturbed the data written earlier.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(std::equal(single.begin(), single.end(), buffer.begin() + i * single.size()));
    // 260000 bytes in doublings from the first 26: 14 growths.
    EXPECT_LE(growths, 20);
}

TEST(Encode, EncodeRawWritesExactlyEncodedLen) {
    Bytes buffer = {1, 2, 3};
    const ResponseEnvelope envelope = nested_response();
    // The result of encode_raw is not looked at; the test checks only that it appends exactly
    // encoded_len() bytes behind the three already there.
    envelope.encode_raw(buffer);
    EXPECT_EQ(buffer.size(), 3 + envelope.encoded_len());
}

TEST(EncodeError, PrintsBothCounts) {
    // The two counts print in the order the constructor takes them: required 12, then remaining 3.
    EXPECT_EQ(text::debug_string(EncodeError{12, 3}), "EncodeError { required: 12, remaining: 3 }");
    test_support::expect_form_stops_at_each_refusal(EncodeError{12, 3});
}

} // namespace
