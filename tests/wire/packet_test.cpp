/*
 * Tests the packet framing: write_packet sends an eight-byte little-endian length, then the
 * payload, then a single flush, and read_packet reads that header and then exactly the announced
 * number of payload bytes. Scripted streams play the transport. They record how many bytes each
 * write was offered and each read requested, and they can deliver data in pieces, accept partial
 * writes, end early or fail with a given error. The tests check the bytes, the sizes of the calls,
 * flushing, how errors and early ends are reported, and how very large lengths are handled.
 */
#include "support/hex.hpp"
#include "support/run_async.hpp"
#include "support/scripted_stream.hpp"
#include "text/text_sink.hpp"
#include "wire/pipes/packet.hpp"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using runtime::ErrorKind;
using runtime::IoError;
using runtime::IoResult;
using test_support::from_hex;
using test_support::run_async;
using test_support::ScriptedReader;
using test_support::ScriptedWriter;
using test_support::to_hex;
using testing::ElementsAre;
using wire::pipes::PacketBuffer;
using wire::pipes::read_packet;
using wire::pipes::write_packet;

using Bytes = std::vector<std::uint8_t>;

// Lends the payload as a span; the owned-vector overload is exercised directly further down.
IoResult<> write(ScriptedWriter& writer, const Bytes& payload) {
    return run_async(write_packet(writer, std::span<const std::uint8_t>(payload)));
}

IoResult<PacketBuffer> read(ScriptedReader& reader) {
    return run_async(read_packet(reader));
}

Bytes bytes_of(const PacketBuffer& buffer) {
    return {buffer.bytes().begin(), buffer.bytes().end()};
}

std::string printed(const IoError& error) {
    return text::debug_string(error);
}

TEST(WritePacket, HeaderIsTheLittleEndianLengthThenThePayloadThenOneFlush) {
    ScriptedWriter writer;
    ASSERT_TRUE(write(writer, from_hex("0A 02 0A 00")));
    EXPECT_EQ(to_hex(writer.written), "04 00 00 00 00 00 00 00 0A 02 0A 00");
    // Header and payload go out as two separate writes, of 8 and then 4 bytes.
    EXPECT_THAT(writer.offered, ElementsAre(8, 4));
    EXPECT_EQ(writer.flushes, 1);
}

TEST(WritePacket, EmptyPayloadMakesNoPayloadWrite) {
    ScriptedWriter writer;
    // An empty payload still gets a full header announcing zero, but no write for the payload.
    ASSERT_TRUE(write(writer, {}));
    EXPECT_EQ(to_hex(writer.written), "00 00 00 00 00 00 00 00");
    EXPECT_THAT(writer.offered, ElementsAre(8));
    EXPECT_EQ(writer.flushes, 1);
}

TEST(WritePacket, WriterAcceptingOneByteAtATimeGetsTheSameBytes) {
    std::vector<ScriptedWriter::Step> one_byte_each(11, ScriptedWriter::Accept{1});
    ScriptedWriter writer(one_byte_each);
    ASSERT_TRUE(write(writer, from_hex("61 62 63")));
    EXPECT_EQ(to_hex(writer.written), "03 00 00 00 00 00 00 00 61 62 63");
    // After each partial write, the rest of the same part is offered again: 8 down to 1 for the
    // header, then 3, 2, 1 for the payload.
    EXPECT_THAT(writer.offered, ElementsAre(8, 7, 6, 5, 4, 3, 2, 1, 3, 2, 1));
    EXPECT_EQ(writer.flushes, 1);
}

TEST(WritePacket, WriteThatAcceptsNothingFailsWithWriteZero) {
    // In the second script the header goes through, one payload byte is accepted, and then none of
    // the remaining two, so the offers are 8, 3, 2.
    for (const auto& [script, offered] :
         std::vector<std::pair<std::vector<ScriptedWriter::Step>, std::vector<std::size_t>>>{
             {{ScriptedWriter::Accept{0}}, {8}},
             {{ScriptedWriter::Accept{8}, ScriptedWriter::Accept{1}, ScriptedWriter::Accept{0}},
              {8, 3, 2}},
         }) {
        ScriptedWriter writer(script);
        const auto result = write(writer, from_hex("61 62 63"));
        ASSERT_FALSE(result);
        EXPECT_EQ(printed(result.error()), "Kind(WriteZero)");
        EXPECT_EQ(writer.offered, offered);
        // A write that fails never leads to a flush.
        EXPECT_EQ(writer.flushes, 0);
    }
}

TEST(WritePacket, PassesOnTheStreamsErrors) {
    // The header is accepted, then the payload write fails with OS error 32, which must come back
    // unchanged.
    ScriptedWriter failing_write({ScriptedWriter::Accept{8}, IoError::from_os(32)});
    const auto write_failure = write(failing_write, from_hex("61"));
    ASSERT_FALSE(write_failure);
#if defined(_WIN32)
    // Code 32 is a sharing violation on Windows, with a text of the system's language.
    EXPECT_EQ(write_failure.error(), IoError::from_os(32));
#else
    EXPECT_EQ(printed(write_failure.error()),
              "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }");
#endif
    EXPECT_EQ(failing_write.flushes, 0);

    ScriptedWriter failing_flush;
    // Every write succeeds and only the flush fails, so all bytes are already written when its
    // error is returned.
    failing_flush.flush_error = IoError::from_os(5);
    const auto flush_failure = write(failing_flush, from_hex("61"));
    ASSERT_FALSE(flush_failure);
    EXPECT_EQ(flush_failure.error(), IoError::from_os(5));
    EXPECT_EQ(to_hex(failing_flush.written), "01 00 00 00 00 00 00 00 61");
}

TEST(WritePacket, HandedOverPayloadIsWrittenLikeALentOne) {
    ScriptedWriter writer;
    // A payload that is handed over gets the same framing as a lent span.
    ASSERT_TRUE(run_async(write_packet(writer, Bytes{0x0a, 0x00})));
    EXPECT_EQ(to_hex(writer.written), "02 00 00 00 00 00 00 00 0A 00");
}

TEST(ReadPacket, ReadsOnePayload) {
    ScriptedReader reader({from_hex("04 00 00 00 00 00 00 00 0A 02 0A 00")});
    const auto payload = read(reader);
    ASSERT_TRUE(payload);
    EXPECT_EQ(to_hex(bytes_of(*payload)), "0A 02 0A 00");
    // The reader is asked for the 8-byte header, then exactly the 4 bytes it announces.
    EXPECT_THAT(reader.requested, ElementsAre(8, 4));
}

TEST(ReadPacket, EmptyPayloadMakesNoPayloadRead) {
    ScriptedReader reader({from_hex("00 00 00 00 00 00 00 00")});
    const auto payload = read(reader);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(payload->empty());
    EXPECT_THAT(reader.requested, ElementsAre(8));
}

TEST(ReadPacket, HeaderOneByteAtATimeGivesTheSameResult) {
    std::vector<ScriptedReader::Step> steps;
    for (std::uint8_t byte : from_hex("02 00 00 00 00 00 00 00"))
        steps.push_back(ScriptedReader::Chunk{byte});
    steps.push_back(from_hex("0A 00"));
    ScriptedReader reader(steps);
    const auto payload = read(reader);
    ASSERT_TRUE(payload);
    EXPECT_EQ(to_hex(bytes_of(*payload)), "0A 00");
    // Each short read makes the reader ask only for what is still missing of the header, 8 down to
    // 1, and then for the 2-byte payload.
    EXPECT_THAT(reader.requested, ElementsAre(8, 7, 6, 5, 4, 3, 2, 1, 2));
}

TEST(ReadPacket, TwoPacketsInOnePieceAreReadOneByOne) {
    ScriptedReader reader({from_hex("01 00 00 00 00 00 00 00 61 02 00 00 00 00 00 00 00 62 63")});
    const auto first = read(reader);
    ASSERT_TRUE(first);
    EXPECT_EQ(to_hex(bytes_of(*first)), "61");
    // read_packet asks for no more than one packet needs, so the second packet stays unread in the
    // stream.
    EXPECT_EQ(to_hex(reader.rest()), "02 00 00 00 00 00 00 00 62 63");

    const auto second = read(reader);
    ASSERT_TRUE(second);
    EXPECT_EQ(to_hex(bytes_of(*second)), "62 63");
    EXPECT_TRUE(reader.rest().empty());
}

TEST(ReadPacket, EndOfStreamInTheHeaderOrAtABoundaryHasNoText) {
    // An empty stream ends at a packet boundary, while 01 00 00 ends inside the header. Both give
    // the bare UnexpectedEof kind, unlike the payload case below.
    for (const std::string hex : {"", "01 00 00"}) {
        ScriptedReader reader({from_hex(hex)});
        const auto payload = read(reader);
        ASSERT_FALSE(payload) << hex;
        EXPECT_EQ(printed(payload.error()), "Kind(UnexpectedEof)") << hex;
    }
}

TEST(ReadPacket, EndOfStreamInThePayloadIsAnEarlyEof) {
    ScriptedReader reader({from_hex("0A 00 00 00 00 00 00 00 01 02 03 04")});
    const auto payload = read(reader);
    ASSERT_FALSE(payload);
    EXPECT_EQ(printed(payload.error()), "Custom { kind: UnexpectedEof, error: \"early eof\" }");
    // The full payload of 10 is asked for and 4 arrive; then the remaining 6 are asked for and the
    // stream ends.
    EXPECT_THAT(reader.requested, ElementsAre(8, 10, 6));
}

TEST(ReadPacket, PassesOnTheStreamsErrors) {
    // The error comes after two header bytes here and after one payload byte below; each is
    // returned unchanged.
    ScriptedReader in_header({from_hex("01 00"), IoError::from_os(104)});
    const auto header_failure = read(in_header);
    ASSERT_FALSE(header_failure);
    EXPECT_EQ(header_failure.error(), IoError::from_os(104));

    ScriptedReader in_payload({from_hex("02 00 00 00 00 00 00 00 61"), IoError::from_os(5)});
    const auto payload_failure = read(in_payload);
    ASSERT_FALSE(payload_failure);
    EXPECT_EQ(payload_failure.error(), IoError::from_os(5));
}

TEST(ReadPacket, LengthThatCannotBeHeldIsAnOutOfMemoryErrorNamingIt) {
    // These are 2^64-1, 2^63 and 2^62, written little-endian. Each is refused as OutOfMemory with
    // its decimal value in the text, not with the early eof that reading a payload from this
    // stream would give.
    for (const auto& [hex, text] : std::vector<std::pair<std::string, std::string>>{
             {"FF FF FF FF FF FF FF FF", "18446744073709551615"},
             {"00 00 00 00 00 00 00 80", "9223372036854775808"},
             {"00 00 00 00 00 00 00 40", "4611686018427387904"},
         }) {
        ScriptedReader reader({from_hex(hex)});
        const auto payload = read(reader);
        ASSERT_FALSE(payload) << hex;
        EXPECT_EQ(printed(payload.error()),
                  "Custom { kind: OutOfMemory, error: \"cannot hold a packet of " + text +
                      " bytes\" }");
    }
}

TEST(ReadPacket, LargeLengthIsNotPaidForUpFront) {
    // 16 GiB announced, 3 bytes delivered: the buffer is obtained lazily, so this fails with an
    // early eof instead of exhausting memory.
    ScriptedReader reader({from_hex("00 00 00 00 04 00 00 00 61 62 63")});
    const auto payload = read(reader);
    ASSERT_FALSE(payload);
    EXPECT_EQ(printed(payload.error()), "Custom { kind: UnexpectedEof, error: \"early eof\" }");
}

} // namespace
