// The project's encoder against libprotobuf, an independent implementation of the format.

#include "random_messages.hpp"
#include "support/hex.hpp"
#include "support/protobuf/conversion.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using test_support::to_hex;

template <class Message>
std::string our_bytes(const Message& message) {
    wire::Bytes buffer;
    EXPECT_TRUE(message.encode(buffer).has_value());
    return std::string(buffer.begin(), buffer.end());
}

constexpr int samples = 3000;

// Without -0.0 the two encoders agree byte for byte, and libprotobuf reads back every field.
template <class Message, class Protobuf>
void check_agreement(Message (interop::RandomMessages::*make)()) {
    interop::RandomMessages random(0x5eed, {.negative_zero = false});
    for (int i = 0; i < samples; ++i) {
        const Message message = (random.*make)();
        const std::string ours = our_bytes(message);
        ASSERT_EQ(to_hex({ours.begin(), ours.end()}),
                  [&] {
                      const std::string theirs = interop::protobuf_bytes(message);
                      return to_hex({theirs.begin(), theirs.end()});
                  }())
            << "sample " << i;

        Protobuf parsed;
        ASSERT_TRUE(parsed.ParseFromString(ours)) << "sample " << i;
        EXPECT_EQ(interop::protobuf_bytes(interop::from_protobuf(parsed)),
                  interop::protobuf_bytes(message))
            << "sample " << i;
    }
}

TEST(EncodeInterop, RequestsMatchLibprotobufByteForByte) {
    check_agreement<wire::Request, interop::Request>(&interop::RandomMessages::request);
}

TEST(EncodeInterop, EnvelopesMatchLibprotobufByteForByte) {
    check_agreement<wire::ResponseEnvelope, interop::ResponseEnvelope>(
        &interop::RandomMessages::envelope);
}

// With -0.0 in play libprotobuf still parses everything; what it reads back encodes to the
// same bytes, since a -0.0 that is not written arrives as +0.0, which is not written either.
TEST(EncodeInterop, LibprotobufParsesMessagesWithNegativeZeros) {
    interop::RandomMessages random(0xfeed);
    for (int i = 0; i < samples; ++i) {
        const wire::Request message = random.request();
        const std::string ours = our_bytes(message);
        interop::Request parsed;
        ASSERT_TRUE(parsed.ParseFromString(ours)) << "sample " << i;
        EXPECT_EQ(our_bytes(interop::from_protobuf(parsed)), ours) << "sample " << i;
    }
}

// The one rule on which the encoders differ: the project omits -0.0 like 0.0, while libprotobuf
// tests the bits and writes it.
TEST(EncodeInterop, OnlyLibprotobufWritesNegativeZero) {
    wire::Request request;
    request.transformation = wire::Transformation{};
    request.transformation->position = -0.0f;
    const std::string ours = our_bytes(request);
    const std::string theirs = interop::protobuf_bytes(request);
    EXPECT_EQ(to_hex({ours.begin(), ours.end()}), "12 00");
    EXPECT_EQ(to_hex({theirs.begin(), theirs.end()}), "12 05 15 00 00 00 80");
}

} // namespace
