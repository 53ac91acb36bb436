// Decoding three payloads with the project's decoder and with libprotobuf's ParseFromArray,
// side by side: the worker's fixed response, a typical request, and a fully populated response
// envelope (the same three messages as encode_bench.cpp).

#include "sample_messages.hpp"
#include "support/protobuf/conversion.hpp"
#include "wire/messages.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using bench::fixed_response;
using bench::full_response;
using bench::typical_request;

template <class Message>
wire::Bytes payload(const Message& message) {
    wire::Bytes bytes;
    (void)message.encode(bytes);
    return bytes;
}

template <class Message>
void decode_ours(benchmark::State& state, const Message& message) {
    const wire::Bytes bytes = payload(message);
    if (!Message::decode(bytes)) {
        state.SkipWithError("the payload does not decode");
        return;
    }
    for (auto _ : state) {
        auto decoded = Message::decode(bytes);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

template <class Message>
void decode_libprotobuf(benchmark::State& state, const Message& message) {
    const wire::Bytes bytes = payload(message);
    using Protobuf = decltype(interop::to_protobuf(message));
    for (auto _ : state) {
        Protobuf parsed;
        const bool ok = parsed.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK_CAPTURE(decode_ours, fixed_response, fixed_response());
BENCHMARK_CAPTURE(decode_libprotobuf, fixed_response, fixed_response());
BENCHMARK_CAPTURE(decode_ours, typical_request, typical_request());
BENCHMARK_CAPTURE(decode_libprotobuf, typical_request, typical_request());
BENCHMARK_CAPTURE(decode_ours, full_response, full_response());
BENCHMARK_CAPTURE(decode_libprotobuf, full_response, full_response());

} // namespace

BENCHMARK_MAIN();
