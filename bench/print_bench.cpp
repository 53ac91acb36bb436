// Printing the three messages of the encoding benchmark (the worker's fixed response, a
// typical request and a fully populated response envelope), and printing floats beside
// std::to_chars's shortest form.

#include "sample_messages.hpp"
#include "text/text_sink.hpp"
#include "wire/float_form.hpp"
#include "wire/messages.hpp"

#include <benchmark/benchmark.h>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::fixed_response;
using bench::full_response;
using bench::typical_request;

template <class Message>
void print_message(benchmark::State& state, const Message& message) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        text::StringSink sink(out);
        (void)message.debug_form(sink);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

BENCHMARK_CAPTURE(print_message, fixed_response, fixed_response());
BENCHMARK_CAPTURE(print_message, typical_request, typical_request());
BENCHMARK_CAPTURE(print_message, full_response, full_response());

// Finite floats spread over every binade.
std::vector<float> sample_floats() {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::uint32_t> any;
    std::vector<float> values;
    while (values.size() < 4096) {
        const float value = std::bit_cast<float>(any(random));
        if (std::isfinite(value))
            values.push_back(value);
    }
    return values;
}

void print_float(benchmark::State& state) {
    const std::vector<float> values = sample_floats();
    text::CountingSink sink;
    for (auto _ : state) {
        for (float value : values)
            (void)wire::write_float(sink, value);
        benchmark::DoNotOptimize(sink.length());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

void to_chars_float(benchmark::State& state) {
    const std::vector<float> values = sample_floats();
    char text[32];
    std::size_t length = 0;
    for (auto _ : state) {
        for (float value : values)
            length +=
                static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text);
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

BENCHMARK(print_float);
BENCHMARK(to_chars_float);

} // namespace

BENCHMARK_MAIN();
