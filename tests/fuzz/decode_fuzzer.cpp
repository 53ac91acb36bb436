// Decodes every input as both top-level messages. Bad input must give a DecodeError and nothing
// worse; a successful decode must re-encode to bytes that decode again to the same value, which
// is checked bit for bit by encoding that value once more.

#include "text/text_sink.hpp"
#include "wire/messages.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void require(bool holds, const char* what) {
    if (holds)
        return;
    std::fprintf(stderr, "decode_fuzzer: %s\n", what);
    std::abort();
}

template <class Message>
void check(std::span<const std::uint8_t> input) {
    const auto decoded = Message::decode(input);
    if (!decoded) {
        const std::string printed = text::debug_string(decoded.error());
        require(printed.starts_with("DecodeError { description: \""),
                "a decode error prints in its form");
        return;
    }

    wire::Bytes first;
    require(decoded->encode(first).has_value(), "a decoded value encodes");
    require(first.size() == decoded->encoded_len(), "encoded_len counts what encode writes");

    const auto again = Message::decode(first);
    require(again.has_value(), "the encoding of a decoded value decodes");
    wire::Bytes second;
    require(again->encode(second).has_value(), "the value decoded again encodes");
    require(first == second, "the value decoded again is the same value");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    check<wire::Request>(input);
    check<wire::ResponseEnvelope>(input);
    return 0;
}
