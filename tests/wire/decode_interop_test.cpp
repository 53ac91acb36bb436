// The project's decoder against libprotobuf's encoder, and against the project's own encoder.

#include "random_messages.hpp"
#include "support/hex.hpp"
#include "support/protobuf/conversion.hpp"
#include "text/text_sink.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace {

using test_support::to_hex;

constexpr int samples = 3000;

std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

std::string hex(const std::string& bytes) {
    return to_hex({bytes.begin(), bytes.end()});
}

// libprotobuf writes every field it holds, -0.0 included; the decoder reads each back bit for
// bit, so the decoded value gives libprotobuf the same bytes again.
template <class Message>
void check_libprotobuf_encodings(Message (interop::RandomMessages::*make)()) {
    interop::RandomMessages random(0xdec0de);
    for (int i = 0; i < samples; ++i) {
        const std::string theirs = interop::protobuf_bytes((random.*make)());
        const auto decoded = Message::decode(as_bytes(theirs));
        ASSERT_TRUE(decoded.has_value())
            << "sample " << i << ": " << text::debug_string(decoded.error());
        ASSERT_EQ(hex(interop::protobuf_bytes(*decoded)), hex(theirs)) << "sample " << i;
    }
}

TEST(DecodeInterop, RequestsEncodedByLibprotobufDecode) {
    check_libprotobuf_encodings<wire::Request>(&interop::RandomMessages::request);
}

TEST(DecodeInterop, EnvelopesEncodedByLibprotobufDecode) {
    check_libprotobuf_encodings<wire::ResponseEnvelope>(&interop::RandomMessages::envelope);
}

// The project's encoding decodes to the value it came from. A -0.0 is not written and comes back
// as +0.0, so with it in play the decoded value encodes to the same bytes instead.
template <class Message>
void check_round_trips(Message (interop::RandomMessages::*make)()) {
    interop::RandomMessages exact(0xa11ce, {.negative_zero = false});
    interop::RandomMessages signed_zeros(0xb0b);
    for (int i = 0; i < samples; ++i) {
        const Message message = (exact.*make)();
        wire::Bytes encoded;
        ASSERT_TRUE(message.encode(encoded).has_value());
        const auto decoded = Message::decode(encoded);
        ASSERT_TRUE(decoded.has_value())
            << "sample " << i << ": " << text::debug_string(decoded.error());
        ASSERT_EQ(hex(interop::protobuf_bytes(*decoded)), hex(interop::protobuf_bytes(message)))
            << "sample " << i;

        const Message with_zeros = (signed_zeros.*make)();
        wire::Bytes first;
        ASSERT_TRUE(with_zeros.encode(first).has_value());
        const auto again = Message::decode(first);
        ASSERT_TRUE(again.has_value()) << "sample " << i;
        wire::Bytes second;
        ASSERT_TRUE(again->encode(second).has_value());
        ASSERT_EQ(to_hex(second), to_hex(first)) << "sample " << i;
    }
}

TEST(DecodeInterop, RequestsRoundTripThroughTheProjectsEncoding) {
    check_round_trips<wire::Request>(&interop::RandomMessages::request);
}

TEST(DecodeInterop, EnvelopesRoundTripThroughTheProjectsEncoding) {
    check_round_trips<wire::ResponseEnvelope>(&interop::RandomMessages::envelope);
}

} // namespace
