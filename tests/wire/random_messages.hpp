/*
 * Builds random wire messages that can be reproduced from a 64-bit seed. request() and envelope()
 * are the entry points, and each fills its message through private generators that all draw from
 * the one shared mt19937_64. Every value comes from that engine in a fixed order, so the same seed
 * and options give the same sequence of messages. Changing the order or number of draws in any
 * generator changes what every later call produces. Options only decide whether negative zero
 * floats can appear.
 */
#pragma once

// Randomly built messages for the interop tests: every field is set or left at its default at
// random, with the edge values of each kind (NaN, infinities, the extremes of the integers, long
// and multi-byte strings) favoured.

#include "wire/messages.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace interop {

class RandomMessages {
public:
    struct Options {
        // A -0.0 is the one value that the project omits and libprotobuf writes.
        bool negative_zero = true;
    };

    // Uses the default Options, so negative zeros can appear.
    explicit RandomMessages(std::uint64_t seed) : RandomMessages(seed, Options{}) {}
    RandomMessages(std::uint64_t seed, Options options) : engine_(seed), options_(options) {}

    // The url is always set, and the transformation is present about half the time.
    wire::Request request() {
        wire::Request request;
        request.url = text();
        if (coin())
            request.transformation = transformation();
        return request;
    }

    wire::ResponseEnvelope envelope() {
        wire::ResponseEnvelope envelope;
        // Each of the three outcomes is equally likely: no result, a Response, or an Error that
        // carries random text.
        switch (below(3)) {
        case 0:
            break;
        case 1: {
            wire::Response response;
            if (coin())
                response.metadata = reference();
            response.snapshot = bytes();
            envelope.result = std::move(response);
            break;
        }
        default:
            envelope.result = wire::ResponseEnvelope::Error{text()};
        }
        return envelope;
    }

private:
    bool coin() { return below(2) == 0; }
    // Returns a uniform value from 0 to bound - 1. Every caller passes a bound of at least 2; a
    // bound of 0 would wrap bound - 1 to the largest uint64.
    std::uint64_t below(std::uint64_t bound) {
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine_);
    }

    std::uint32_t uint32() {
        // Each case gets a quarter of the draws: 0, the maximum, a small value from 0 to 299, or
        // the low 32 bits of a full engine draw.
        switch (below(4)) {
        case 0:
            return 0;
        case 1:
            return std::numeric_limits<std::uint32_t>::max();
        case 2:
            return static_cast<std::uint32_t>(below(300));
        default:
            return static_cast<std::uint32_t>(engine_());
        }
    }

    std::int32_t int32() {
        // Five equally likely cases favour 0, INT32_MIN, -1 and 0 to 7. The last case keeps the
        // low 32 bits of an engine draw and reads them as signed.
        switch (below(5)) {
        case 0:
            return 0;
        case 1:
            return std::numeric_limits<std::int32_t>::min();
        case 2:
            return -1;
        case 3:
            return static_cast<std::int32_t>(below(8));
        default:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(engine_()));
        }
    }

    float real() {
        switch (below(8)) {
        case 0:
            return 0.0f;
        case 1:
            // With negative zeros turned off, this case gives 1.0f, so every other case keeps its
            // one-in-eight share.
            return options_.negative_zero ? -0.0f : 1.0f;
        case 2:
            return std::numeric_limits<float>::quiet_NaN();
        case 3:
            // Yields one of the 1000 consecutive bit patterns from 0xff800001 to 0xff800001 + 999.
            return std::bit_cast<float>(static_cast<std::uint32_t>(0xff800001u + below(1000)));
        case 4:
            return coin() ? std::numeric_limits<float>::infinity()
                          : -std::numeric_limits<float>::infinity();
        case 5:
            return std::numeric_limits<float>::denorm_min();
        default: {
            // Any bit pattern but those of a negative zero when it is not wanted.
            std::uint32_t bits = static_cast<std::uint32_t>(engine_());
            if (!options_.negative_zero && bits == 0x80000000u)
                bits = 0;
            return std::bit_cast<float>(bits);
        }
        }
    }

    // Valid UTF-8 of one to four bytes per character.
    std::string text() {
        // Holds NUL, quote, backslash and newline, so generated strings can contain embedded zero
        // bytes.
        static constexpr char32_t samples[] = {
            U'a',      U'Z',      U' ',      U'"',          U'\\',     U'\n',    U'\0',
            U'\u00e9', U'\u0301', U'\u20ac', U'\U0001F600', U'\uFEFF', U'\u00A0'};
        std::string out;
        // A quarter of strings are empty. The rest are short (0 to 7 characters) or long (0 to
        // 199) with equal odds, so these ranges can also yield an empty string.
        const std::uint64_t length = below(4) == 0 ? 0 : below(coin() ? 8 : 200);
        for (std::uint64_t i = 0; i < length; ++i) {
            char32_t c = samples[below(std::size(samples))];
            append_utf8(out, c);
        }
        return out;
    }

    // Picks the encoding length from the code point's range. For example, U+20AC is below 0x10000,
    // so it becomes the three bytes 0xe2 0x82 0xac.
    static void append_utf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }

    wire::Bytes bytes() {
        // The length is zero a quarter of the time and otherwise 0 to 299. Each byte is the low 8
        // bits of an engine draw.
        wire::Bytes out(below(4) == 0 ? 0 : below(300));
        for (auto& byte : out)
            byte = static_cast<std::uint8_t>(engine_());
        return out;
    }

    wire::Transformation transformation() {
        wire::Transformation t;
        // Adds 0 to 3 default-constructed effects. The floats are then drawn in a fixed order, so
        // a seed reproduces the same transformation.
        t.effects.resize(below(4));
        t.position = real();
        t.rotation = real();
        t.insets_top = real();
        t.insets_left = real();
        t.insets_right = real();
        t.insets_bottom = real();
        t.flip_mode = int32();
        return t;
    }

    wire::MediaInfo media_info() {
        wire::MediaInfo m;
        m.url = text();
        m.width = uint32();
        m.height = uint32();
        m.fps = real();
        m.duration = real();
        m.num_audio_channels = uint32();
        m.codec = text();
        m.artist = text();
        m.title = text();
        m.rotation = real();
        // The enum takes int32()'s raw values, so it can hold values such as INT32_MIN and -1.
        m.content_type = static_cast<wire::ContentType>(int32());
        m.has_alpha_channel = coin();
        return m;
    }

    wire::MediaReference reference() {
        wire::MediaReference reference;
        reference.uuid = text();
        // The uuid is always set. Each of four outcomes has a quarter of the draws: state left
        // unset, info with each part present half the time, an error code from int32(), or a
        // default Progress.
        switch (below(4)) {
        case 0:
            break;
        case 1: {
            wire::MediaReferenceInfo info;
            if (coin())
                info.media_info = media_info();
            if (coin())
                info.thumbnail_info = wire::ThumbnailInfo{text()};
            reference.state = std::move(info);
            break;
        }
        case 2:
            reference.state = wire::MediaReference::Error{static_cast<wire::ErrorCode>(int32())};
            break;
        default:
            reference.state = wire::Progress{};
        }
        return reference;
    }

    // Seeded once by the constructor. Every draw comes from it, so the output depends only on the
    // seed and the options.
    std::mt19937_64 engine_;
    Options options_;
};

} // namespace interop
