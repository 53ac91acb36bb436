#pragma once

// The three messages that the wire benchmarks encode, decode and print: the worker's fixed
// response, a typical request, and a fully populated response envelope.

#include "wire/messages.hpp"

namespace bench {

inline wire::ResponseEnvelope fixed_response() {
    wire::ResponseEnvelope envelope;
    envelope.result = wire::Response{wire::MediaReference{}, {}};
    return envelope;
}

inline wire::Request typical_request() {
    wire::Request request;
    request.url = "123e4567-e89b-12d3-a456-426614174000";
    request.transformation = wire::Transformation{};
    request.transformation->effects.resize(2);
    request.transformation->position = 0.5f;
    request.transformation->rotation = 90.0f;
    request.transformation->flip_mode = 1;
    return request;
}

inline wire::ResponseEnvelope full_response() {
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

} // namespace bench
