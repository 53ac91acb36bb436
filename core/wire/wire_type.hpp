#pragma once

#include <cstdint>
#include <string_view>

namespace wire {

// The wire type of a field's key: what follows the key on the wire.
enum class WireType : std::uint8_t {
    Varint = 0,
    SixtyFourBit = 1,
    LengthDelimited = 2,
    StartGroup = 3,
    EndGroup = 4,
    ThirtyTwoBit = 5,
};

// The name under which decode errors show a wire type.
constexpr std::string_view wire_type_name(WireType type) {
    switch (type) {
    case WireType::Varint:
        return "Varint";
    case WireType::SixtyFourBit:
        return "SixtyFourBit";
    case WireType::LengthDelimited:
        return "LengthDelimited";
    case WireType::StartGroup:
        return "StartGroup";
    case WireType::EndGroup:
        return "EndGroup";
    case WireType::ThirtyTwoBit:
        return "ThirtyTwoBit";
    }
    return "";
}

} // namespace wire
