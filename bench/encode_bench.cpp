// Encoding three messages with the project's encoder and with libprotobuf, side by side:
// the worker's fixed response, a typical request, and a fully populated response envelope.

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
void encode_ours(benchmark::State& state, const Message& message) {
    for (auto _ : state) {
        wire::Bytes buffer;
        (void)message.encode(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

template <class Message>
void encode_libprotobuf(benchmark::State& state, const Message& message) {
    const auto protobuf = interop::to_protobuf(message);
    for (auto _ : state) {
        std::string buffer;
        protobuf.SerializeToString(&buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

BENCHMARK_CAPTURE(encode_ours, fixed_response, fixed_response());
BENCHMARK_CAPTURE(encode_libprotobuf, fixed_response, fixed_response());
BENCHMARK_CAPTURE(encode_ours, typical_request, typical_request());
BENCHMARK_CAPTURE(encode_libprotobuf, typical_request, typical_request());
BENCHMARK_CAPTURE(encode_ours, full_response, full_response());
BENCHMARK_CAPTURE(encode_libprotobuf, full_response, full_response());

} // namespace

BENCHMARK_MAIN();
