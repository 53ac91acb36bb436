// Decoding three payloads with the project's decoder and with libprotobuf's ParseFromArray,
// side by side: the worker's fixed response, a typical request, and a fully populated response
// envelope (the same three messages as encode_bench.cpp).

#include "conversion.hpp"
#include "wire/messages.hpp"

#include <benchmark/benchmark.h>
#include <string>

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
