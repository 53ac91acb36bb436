// Printing the three messages of the encoding benchmark (the worker's fixed response, a
// typical request and a fully populated response envelope), and printing floats beside
// std::to_chars's shortest form.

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

wire::ResponseEnvelope fixed_response() {
    wire::ResponseEnvelope envelope;
    envelope.result = wire::Response{wire::MediaReference{}, {}};
    return envelope;
}

wire::Request typical_request() {
    wire::Request request;
    request.url = "123e4567-e89b-12d3-a456-426614174000";
    request.transformation = wire::Transformation{};
    request.transformation->effects.resize(2);
    request.transformation->position = 0.5f;
    request.transformation->rotation = 90.0f;
    request.transformation->flip_mode = 1;
    return request;
}

wire::ResponseEnvelope full_response() {
    wire::MediaInfo info;
    info.url = "file:///media/holiday/beach.mp4";
    info.width = 1920;
    info.height = 1080;
    info.fps = 29.97f;
    info.duration = 125.5f;
    info.num_audio_channels = 2;
    info.codec = "h264";
    info.artist = "Someone";
    info.title = "A day at the beach";
    info.rotation = 90.0f;
    info.content_type = wire::ContentType::Video;
    info.has_alpha_channel = true;
    wire::MediaReference reference;
    reference.uuid = "123e4567-e89b-12d3-a456-426614174000";
    reference.state = wire::MediaReferenceInfo{info, wire::ThumbnailInfo{"file:///thumbs/1.png"}};
    wire::ResponseEnvelope envelope;
    envelope.result = wire::Response{reference, wire::Bytes(4096, 0x5a)};
    return envelope;
}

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

// A sink that only keeps the length, so that the float form itself is measured.
class CountingSink final : public text::TextSink {
public:
    text::FormatResult write(std::string_view piece) override {
        length += piece.size();
        return {};
    }
    std::size_t length = 0;
};

void print_float(benchmark::State& state) {
    const std::vector<float> values = sample_floats();
    CountingSink sink;
    for (auto _ : state) {
        for (float value : values)
            (void)wire::write_float(sink, value);
        benchmark::DoNotOptimize(sink.length);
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
