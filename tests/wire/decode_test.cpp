// Decoding of both top-level messages: merge rules, skipped fields, depth budget and failures.

#include "support/hex.hpp"
#include "support/protobuf/conversion.hpp"
#include "support/refusing_sink.hpp"
#include "text/text_sink.hpp"
#include "wire/decode_cursor.hpp"
#include "wire/messages.hpp"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using test_support::from_hex;
using test_support::to_hex;
using namespace wire;

// Chooses which top-level message a failing row is decoded as.
enum class Top { Request, ResponseEnvelope };

// A decode that must fail, with the printed form of its error.
struct Failure {
    // A failing row still has to name its top-level message, because the failure alone does not
    // fix the type to decode.
    Top top;
    // The full debug_string text of the DecodeError, including its stack of fields.
    std::string printed;
};

// One table row: the input in hex, and either the value it must decode to or the failure it must
// produce.
struct Row {
    std::string hex;
    // The alternative held chooses the check: a Request or a ResponseEnvelope means the decode
    // must succeed.
    std::variant<Request, ResponseEnvelope, Failure> expected;
};

// Appends a space after each copy, so for example repeat("1B", 2) gives "1B 1B ", and pieces
// joined with + stay separated.
std::string repeat(std::string_view hex, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += hex;
        out += ' ';
    }
    return out;
}

// Shorthand for a row that must fail when decoded as a Request.
Failure request_fails(std::string printed) {
    return {Top::Request, std::move(printed)};
}
// The same for a row decoded as a ResponseEnvelope.
Failure envelope_fails(std::string printed) {
    return {Top::ResponseEnvelope, std::move(printed)};
}

// Values are compared through libprotobuf's bytes for them, which differ exactly when the values
// differ bit for bit (a NaN's payload and the sign of a zero included).
template <class Message>
std::string value_bytes(const Message& message) {
    // Encodes through libprotobuf, so that two values compare equal exactly when their bytes do.
    const std::string bytes = interop::protobuf_bytes(message);
    return to_hex({bytes.begin(), bytes.end()});
}

template <class Message>
void check_decodes_to(const std::vector<std::uint8_t>& input, const Message& expected) {
    // The decoded value is compared by its bytes and not with ==, so that the sign of a zero and
    // the bits of a float count as well.
    const auto decoded = Message::decode(input);
    ASSERT_TRUE(decoded.has_value()) << text::debug_string(decoded.error());
    EXPECT_EQ(value_bytes(*decoded), value_bytes(expected));
}

template <class Message>
void check_fails_with(const std::vector<std::uint8_t>& input, const std::string& printed) {
    const auto decoded = Message::decode(input);
    // gtest evaluates the streamed message only when the assertion fails, which happens only when
    // decoding succeeded, so *decoded is read only when it holds a value.
    ASSERT_FALSE(decoded.has_value()) << "decoded to " << value_bytes(*decoded);
    // The whole printed error is compared, so both the description and the stack of fields must
    // match.
    EXPECT_EQ(text::debug_string(decoded.error()), printed);
}

// Default-constructs a message and lets the callable set only the fields a row cares about; every
// other field stays at its default.
template <class Message, class Set>
Message make(Set set) {
    Message message;
    set(message);
    return message;
}

// The transformation is present even when set changes nothing, which differs from a Request with
// no transformation.
Request with_transformation(void (*set)(Transformation&)) {
    Request request;
    request.transformation = make<Transformation>(set);
    return request;
}

// Puts a Response into the envelope's result one-of.
ResponseEnvelope with_response(void (*set)(Response&)) {
    ResponseEnvelope envelope;
    envelope.result = make<Response>(set);
    return envelope;
}

// The response carries this reference as its metadata and an empty snapshot.
ResponseEnvelope with_state(MediaReference::State state) {
    MediaReference reference;
    reference.state = std::move(state);
    ResponseEnvelope envelope;
    envelope.result = Response{std::move(reference), {}};
    return envelope;
}

// Puts the error member into the result one-of; an empty message is still a present member.
ResponseEnvelope with_error(std::string message) {
    ResponseEnvelope envelope;
    envelope.result = ResponseEnvelope::Error{std::move(message)};
    return envelope;
}

Request with_url(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
}

// Each stack string lists (message, field) pairs with the innermost field first, as DecodeError
// prints them.
const std::string url_stack = R"([("Request", "url")])";
const std::string transformation_stack = R"([("Request", "transformation")])";
const std::string effects_stack =
    R"([("Transformation", "effects"), ("Request", "transformation")])";
const std::string invalid_utf8 = "invalid string value: data is not UTF-8 encoded";

// Builds the printed form of a DecodeError; the default "[]" is the stack of a failure that
// happened outside any defined field.
std::string error(std::string_view description, std::string_view stack = "[]") {
    return "DecodeError { description: \"" + std::string(description) +
           "\", stack: " + std::string(stack) + " }";
}

// The table is a function-local static, so it is built once, on the first call.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // Defaults and the worker's fixed answer.
        {"", Request{}},
        {"", ResponseEnvelope{}},
        {"0A 02 0A 00", with_response([](Response& r) { r.metadata = MediaReference{}; })},

        // Scalars: the last occurrence wins; strings are UTF-8; longer varints than needed.
        {"0A 01 61 0A 01 62", with_url("b")},
        {"0A 02 C3 A9", with_url("\u00e9")},
        {"0A 04 F0 9F 98 80", with_url("\U0001F600")},
        {"0A 81 00 61", with_url("a")},
        {"12 0B 40 FF FF FF FF FF FF FF FF FF 01",
         with_transformation([](Transformation& t) { t.flip_mode = -1; })},
        {"12 06 40 FF FF FF FF 0F",
         with_transformation([](Transformation& t) { t.flip_mode = -1; })},
        {"12 05 15 00 00 00 80",
         with_transformation([](Transformation& t) { t.position = -0.0f; })},
        {"12 05 15 01 00 C0 FF", with_transformation([](Transformation& t) {
             t.position = std::bit_cast<float>(std::uint32_t{0xffc00001});
         })},
        {"0A 12 0A 10 12 0E 0A 0C 10 80 80 80 80 10 60 80 80 80 80 10",
         with_state(MediaReferenceInfo{make<MediaInfo>([](MediaInfo& m) {
                                           m.width = 0;
                                           m.has_alpha_channel = true;
                                       }),
                                       std::nullopt})},
        {"0A 06 0A 04 1A 02 08 07", with_state(MediaReference::Error{static_cast<ErrorCode>(7)})},
        {"0A 03 12 01 FF", with_response([](Response& r) { r.snapshot = {0xff}; })},

        // Message fields: optional ones and the same one-of member merge, another member
        // replaces, repeated ones append.
        {"12 00 12 05 15 00 00 80 3F",
         with_transformation([](Transformation& t) { t.position = 1.0f; })},
        {"12 04 0A 00 0A 00", with_transformation([](Transformation& t) { t.effects.resize(2); })},
        {"12 04 0A 02 08 01", with_transformation([](Transformation& t) { t.effects.resize(1); })},
        {"12 03 0A 01 61 12 00", with_error("a")},
        {"12 03 0A 01 61 0A 00 12 00", with_error("")},
        {"12 02 0A 00 0A 00", with_response([](Response&) {})},
        {"0A 03 12 01 07 0A 02 0A 00", with_response([](Response& r) {
             r.metadata = MediaReference{};
             r.snapshot = {7};
         })},
        {"0A 06 0A 04 12 00 22 00", with_state(Progress{})},
        // A message field that comes twice is one message with the fields of both: its scalars
        // take the last value, its repeated fields keep the elements of both.
        {"12 05 15 00 00 80 3F 12 05 1D 00 00 00 40", with_transformation([](Transformation& t) {
             t.position = 1.0f;
             t.rotation = 2.0f;
         })},
        {"12 09 0A 00 15 00 00 80 3F 40 03 12 0C 0A 00 15 00 00 40 40 1D 00 00 00 40",
         with_transformation([](Transformation& t) {
             t.effects.resize(2);
             t.position = 3.0f;
             t.rotation = 2.0f;
             t.flip_mode = 3;
         })},
        {"0A 09 0A 03 0A 01 61 0A 02 22 00",
         [] {
             // The expected reference holds fields taken from both occurrences of the same message
             // field in the input.
             MediaReference reference{"a", Progress{}};
             ResponseEnvelope envelope;
             envelope.result = Response{std::move(reference), {}};
             return envelope;
         }()},
        {"0A 0C 0A 0A 12 08 0A 02 10 02 0A 02 18 01",
         with_state(MediaReferenceInfo{make<MediaInfo>([](MediaInfo& m) {
                                           m.width = 2;
                                           m.height = 1;
                                       }),
                                       std::nullopt})},

        // Undefined fields are skipped, groups whole, without interpreting what they hold.
        {"18 05", Request{}},
        {"1D 00 00 00 00", Request{}},
        {"19 00 00 00 00 00 00 00 00", Request{}},
        {"1A 00", Request{}},
        {"1B 1C", Request{}},
        {"2B 08 01 33 34 2C", Request{}},
        {"2B 0A 01 61 2C", Request{}},
        {"F8 FF FF FF 0F 00", Request{}},

        // The depth budget: 100 at the top, one less inside each nested message, one less
        // for each level of groups.
        {repeat("1B", 100) + repeat("1C", 100), Request{}},
        {repeat("1B", 101) + repeat("1C", 101), request_fails(error("recursion limit reached"))},
        {repeat("1B", 100) + "18 00 " + repeat("1C", 100),
         request_fails(error("recursion limit reached"))},
        {"12 C6 01 " + repeat("4B", 99) + repeat("4C", 99),
         with_transformation([](Transformation&) {})},
        {"12 C8 01 " + repeat("4B", 100) + repeat("4C", 100),
         request_fails(error("recursion limit reached", transformation_stack))},

        // Keys and varints, outside any defined field.
        {"00", request_fails(error("invalid tag value: 0"))},
        {"01 00 00 00 00 00 00 00 00", request_fails(error("invalid tag value: 0"))},
        {"02 00", request_fails(error("invalid tag value: 0"))},
        {"03 04", request_fails(error("invalid tag value: 0"))},
        {"04", request_fails(error("invalid tag value: 0"))},
        {"05 00 00 00 00", request_fails(error("invalid tag value: 0"))},
        {"12 02 02 00", request_fails(error("invalid tag value: 0", transformation_stack))},
        {"06", request_fails(error("invalid wire type value: 6"))},
        {"0F", request_fails(error("invalid wire type value: 7"))},
        {"80 80 80 80 10", request_fails(error("invalid key value: 4294967296"))},
        {"FF FF FF FF FF FF FF FF FF 01",
         request_fails(error("invalid key value: 18446744073709551615"))},
        {"FF", request_fails(error("invalid varint"))},
        {"FF FF FF FF FF FF FF FF FF 02", request_fails(error("invalid varint"))},
        {"80 80 80 80 80 80 80 80 80 80 00", request_fails(error("invalid varint"))},
        {"1C", request_fails(error("unexpected end group tag"))},
        {"1B 24", request_fails(error("unexpected end group tag"))},
        {"1B 0E", request_fails(error("invalid wire type value: 6"))},
        {"1B", request_fails(error("invalid varint"))},
        {"19 00 00 00 00 00 00 00", request_fails(error("buffer underflow"))},
        {"22 FF FF FF FF FF FF FF FF FF 01", request_fails(error("buffer underflow"))},

        // Failures inside defined fields name them, innermost first.
        {"0A", request_fails(error("invalid varint", url_stack))},
        {"0A 05 61", request_fails(error("buffer underflow", url_stack))},
        {"0A FF FF FF FF FF FF FF FF FF 01", request_fails(error("buffer underflow", url_stack))},
        {"0A 01 FF", request_fails(error(invalid_utf8, url_stack))},
        {"0A 02 C0 80", request_fails(error(invalid_utf8, url_stack))},
        {"0A 03 ED A0 80", request_fails(error(invalid_utf8, url_stack))},
        {"0A 04 F4 90 80 80", request_fails(error(invalid_utf8, url_stack))},
        {"0A 02 E2 82 0A 01 61", request_fails(error(invalid_utf8, url_stack))},
        {"08 01",
         request_fails(
             R"pf(DecodeError { description: "invalid wire type: Varint (expected LengthDelimited)", stack: [("Request", "url")] })pf")},
        {"0C",
         request_fails(error("invalid wire type: EndGroup (expected LengthDelimited)", url_stack))},
        {"12 05 15 00 00", request_fails(error("buffer underflow", transformation_stack))},
        {"12 03 15 00 00",
         request_fails(
             error("buffer underflow",
                   R"([("Transformation", "position"), ("Request", "transformation")])"))},
        {"12 02 15 00 00 80 3F",
         request_fails(error("delimited length exceeded", transformation_stack))},
        {"12 02 4B 5C", request_fails(error("unexpected end group tag", transformation_stack))},
        {"12 02 10 00",
         request_fails(
             R"pf(DecodeError { description: "invalid wire type: Varint (expected ThirtyTwoBit)", stack: [("Transformation", "position"), ("Request", "transformation")] })pf")},
        {"12 02 1B 1C",
         request_fails(
             R"pf(DecodeError { description: "invalid wire type: StartGroup (expected ThirtyTwoBit)", stack: [("Transformation", "rotation"), ("Request", "transformation")] })pf")},
        {"12 02 0D 00",
         request_fails(
             error("invalid wire type: ThirtyTwoBit (expected LengthDelimited)", effects_stack))},
        {"12 03 0A 01 1C", request_fails(error("unexpected end group tag", effects_stack))},
        {"0A 0B 0A 09 12 07 0A 05 15 00 00 00 00",
         envelope_fails(
             R"pf(DecodeError { description: "invalid wire type: ThirtyTwoBit (expected Varint)", stack: [("MediaInfo", "width"), ("MediaReferenceInfo", "media_info"), ("MediaReference", "state"), ("Response", "metadata"), ("ResponseEnvelope", "result")] })pf")},
        {"12 02 08 01",
         envelope_fails(error("invalid wire type: Varint (expected LengthDelimited)",
                              R"([("Error", "message"), ("ResponseEnvelope", "result")])"))},
        {"0A 06 0A 04 1A 02 08 80",
         envelope_fails(error("invalid varint",
                              R"([("Error", "error_code"), ("MediaReference", "state"), )"
                              R"(("Response", "metadata"), ("ResponseEnvelope", "result")])"))},
    };
    // Returned by reference; the static outlives every caller.
    return table;
}

// Runs every row, picking the message type to decode from the alternative the row holds.
TEST(Decode, EdgeCases) {
    for (const Row& row : rows()) {
        // Names the row's hex in every failure message from this iteration, since all rows share
        // one test.
        SCOPED_TRACE("input " + row.hex);
        const std::vector<std::uint8_t> input = from_hex(row.hex);
        if (const auto* request = std::get_if<Request>(&row.expected)) {
            check_decodes_to(input, *request);
        } else if (const auto* envelope = std::get_if<ResponseEnvelope>(&row.expected)) {
            check_decodes_to(input, *envelope);
        } else {
            // Only a Failure can remain here, so std::get cannot throw.
            const Failure& failure = std::get<Failure>(row.expected);
            if (failure.top == Top::Request)
                check_fails_with<Request>(input, failure.printed);
            else
                check_fails_with<ResponseEnvelope>(input, failure.printed);
        }
    }
}

// The wire type is tested before the budget, and a budget of 0 stops a nested message and a
// skip before anything is read.
TEST(Decode, ZeroBudgetFailsAfterTheWireTypeTest) {
    // Only the description is checked here, since these calls are made without an enclosing
    // message that would add to the stack.
    struct Case {
        std::string hex;
        std::string description;
    };
    const Case cases[] = {
        {"12 00", "recursion limit reached"},
        {"10 00", "invalid wire type: Varint (expected LengthDelimited)"},
        {"18 00", "recursion limit reached"},
        {"1C", "recursion limit reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("input " + c.hex);
        const std::vector<std::uint8_t> input = from_hex(c.hex);
        // The cursor starts after the one-byte key, which is split by hand below instead of being
        // read by the decoder.
        DecodeCursor cursor({input.data() + 1, input.size() - 1});
        Request request;
        // The key gives the field number as byte >> 3 and the wire type as byte & 7, so 0x12 is
        // field 2 with wire type 2 and 0x10 is field 2 with wire type 0. The last argument is a
        // budget of 0.
        const DecodeResult<> merged =
            request.merge_field(input[0] >> 3, static_cast<WireType>(input[0] & 7), cursor, 0);
        ASSERT_FALSE(merged.has_value());
        // With the 0x10 key, field 2 fails on its wire type even with no budget left, which shows
        // the wire type is tested first; 0x18 and 0x1C are stopped by the budget before anything
        // is read.
        EXPECT_EQ(merged.error().description, c.description);
    }
}

// Deep group nesting is cut off by the budget, never by the size of the stack.
TEST(Decode, DeepGroupsFailWithoutExhaustingTheStack) {
    // One million start-group keys, far beyond the budget of 100, so decoding must stop on the
    // budget long before nesting this deep could exhaust the stack.
    const std::vector<std::uint8_t> input(1'000'000, 0x1b);
    const auto decoded = Request::decode(input);
    ASSERT_FALSE(decoded.has_value());
    // The stack is empty because the groups lie in a field that is not defined, and only defined
    // fields add to it.
    EXPECT_EQ(text::debug_string(decoded.error()), error("recursion limit reached"));
}

TEST(DecodeError, PrintingStopsAtTheFirstRefusal) {
    // Fields are pushed from the innermost outward, and they print in the order they were pushed.
    DecodeError failure("buffer underflow");
    failure.push("Transformation", "position");
    failure.push("Request", "transformation");
    EXPECT_EQ(text::debug_string(failure),
              error("buffer underflow",
                    R"([("Transformation", "position"), ("Request", "transformation")])"));
    // The refusal check is run both with a stack of fields and with an empty one.
    test_support::expect_form_stops_at_each_refusal(failure);
    test_support::expect_form_stops_at_each_refusal(DecodeError("invalid varint"));
}

} // namespace
