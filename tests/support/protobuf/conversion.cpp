/*
 * Copies the project's wire messages into libprotobuf's generated messages and back, field by
 * field. The helpers in the anonymous namespace convert nested messages, and the four exported
 * functions call them. An empty std::optional leaves the protobuf field unset, and an unset field
 * leaves the optional empty. The alternatives of each std::variant map to the cases of the
 * matching oneof, so an unset state or result stays unset in both directions.
 */
#include "support/protobuf/conversion.hpp"

namespace interop {
namespace {

Transformation to_protobuf(const wire::Transformation& from) {
    Transformation to;
    for (std::size_t i = 0; i < from.effects.size(); ++i)
        to.add_effects();
    to.set_position(from.position);
    to.set_rotation(from.rotation);
    to.set_insets_top(from.insets_top);
    to.set_insets_left(from.insets_left);
    to.set_insets_right(from.insets_right);
    to.set_insets_bottom(from.insets_bottom);
    to.set_flip_mode(from.flip_mode);
    return to;
}

MediaInfo to_protobuf(const wire::MediaInfo& from) {
    MediaInfo to;
    to.set_url(from.url);
    to.set_width(from.width);
    to.set_height(from.height);
    to.set_fps(from.fps);
    to.set_duration(from.duration);
    to.set_num_audio_channels(from.num_audio_channels);
    to.set_codec(from.codec);
    to.set_artist(from.artist);
    to.set_title(from.title);
    to.set_rotation(from.rotation);
    // The cast keeps the enumerator's number, so wire::ContentType and ContentType must give each
    // value the same number; the same holds for the two ErrorCode enums below.
    to.set_content_type(static_cast<ContentType>(from.content_type));
    to.set_has_alpha_channel(from.has_alpha_channel);
    return to;
}

MediaReference to_protobuf(const wire::MediaReference& from) {
    MediaReference to;
    to.set_uuid(from.uuid);
    // An empty state returns with the oneof unset, which from_protobuf reads back as STATE_NOT_SET
    // and so as an empty state again.
    if (!from.state)
        return to;
    if (const auto* success = std::get_if<wire::MediaReferenceInfo>(&*from.state)) {
        MediaReferenceInfo* info = to.mutable_success();
        if (success->media_info)
            *info->mutable_media_info() = to_protobuf(*success->media_info);
        if (success->thumbnail_info)
            info->mutable_thumbnail_info()->set_url(success->thumbnail_info->url);
    } else if (const auto* error = std::get_if<wire::MediaReference::Error>(&*from.state)) {
        to.mutable_error()->set_error_code(static_cast<ErrorCode>(error->error_code));
    } else {
        to.mutable_progress();
    }
    return to;
}

wire::Transformation from_protobuf(const Transformation& from) {
    wire::Transformation to;
    to.effects.resize(static_cast<std::size_t>(from.effects_size()));
    to.position = from.position();
    to.rotation = from.rotation();
    to.insets_top = from.insets_top();
    to.insets_left = from.insets_left();
    to.insets_right = from.insets_right();
    to.insets_bottom = from.insets_bottom();
    to.flip_mode = from.flip_mode();
    return to;
}

wire::MediaInfo from_protobuf(const MediaInfo& from) {
    wire::MediaInfo to;
    to.url = from.url();
    to.width = from.width();
    to.height = from.height();
    to.fps = from.fps();
    to.duration = from.duration();
    to.num_audio_channels = from.num_audio_channels();
    to.codec = from.codec();
    to.artist = from.artist();
    to.title = from.title();
    to.rotation = from.rotation();
    to.content_type = static_cast<wire::ContentType>(from.content_type());
    to.has_alpha_channel = from.has_alpha_channel();
    return to;
}

wire::MediaReference from_protobuf(const MediaReference& from) {
    wire::MediaReference to;
    to.uuid = from.uuid();
    switch (from.state_case()) {
    case MediaReference::kSuccess: {
        wire::MediaReferenceInfo info;
        // The has_ checks keep an absent sub-message absent in the optional rather than filling it
        // with a default-valued one.
        if (from.success().has_media_info())
            info.media_info = from_protobuf(from.success().media_info());
        if (from.success().has_thumbnail_info())
            info.thumbnail_info = wire::ThumbnailInfo{from.success().thumbnail_info().url()};
        to.state = std::move(info);
        break;
    }
    case MediaReference::kError:
        to.state =
            wire::MediaReference::Error{static_cast<wire::ErrorCode>(from.error().error_code())};
        break;
    case MediaReference::kProgress:
        to.state = wire::Progress{};
        break;
    // No case is set, so the state stays an empty optional.
    case MediaReference::STATE_NOT_SET:
        break;
    }
    return to;
}

} // namespace

Request to_protobuf(const wire::Request& from) {
    Request to;
    to.set_url(from.url);
    if (from.transformation)
        *to.mutable_transformation() = to_protobuf(*from.transformation);
    return to;
}

ResponseEnvelope to_protobuf(const wire::ResponseEnvelope& from) {
    ResponseEnvelope to;
    // A result with no value yields an envelope whose oneof is unset, read back by from_protobuf
    // as RESULT_NOT_SET.
    if (!from.result)
        return to;
    if (const auto* response = std::get_if<wire::Response>(&*from.result)) {
        Response* out = to.mutable_response();
        if (response->metadata)
            *out->mutable_metadata() = to_protobuf(*response->metadata);
        // The byte vector is copied into a std::string because libprotobuf holds bytes fields as
        // strings; from_protobuf copies them back into the vector the same way.
        out->set_snapshot(std::string(response->snapshot.begin(), response->snapshot.end()));
    } else {
        to.mutable_error()->set_message(
            std::get<wire::ResponseEnvelope::Error>(*from.result).message);
    }
    return to;
}

wire::Request from_protobuf(const Request& from) {
    wire::Request to;
    to.url = from.url();
    // A request without a transformation leaves the optional empty.
    if (from.has_transformation())
        to.transformation = from_protobuf(from.transformation());
    return to;
}

wire::ResponseEnvelope from_protobuf(const ResponseEnvelope& from) {
    wire::ResponseEnvelope to;
    switch (from.result_case()) {
    case ResponseEnvelope::kResponse: {
        wire::Response response;
        if (from.response().has_metadata())
            response.metadata = from_protobuf(from.response().metadata());
        const std::string& snapshot = from.response().snapshot();
        response.snapshot.assign(snapshot.begin(), snapshot.end());
        to.result = std::move(response);
        break;
    }
    case ResponseEnvelope::kError:
        to.result = wire::ResponseEnvelope::Error{from.error().message()};
        break;
    case ResponseEnvelope::RESULT_NOT_SET:
        break;
    }
    return to;
}

} // namespace interop
