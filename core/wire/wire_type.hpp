#pragma once

#include <cstdint>
#include <string_view>

namespace wire {

// The wire types of a field's key, each with its number and the name under which decode errors
// show it: X(name, number) for each.
#define WIRE_TYPES(X)                                                                              \
    X(Varint, 0)                                                                                   \
    X(SixtyFourBit, 1)                                                                             \
    X(LengthDelimited, 2)                                                                          \
    X(StartGroup, 3)                                                                               \
    X(EndGroup, 4)                                                                                 \
    X(ThirtyTwoBit, 5)

// The wire type of a field's key: what follows the key on the wire.
enum class WireType : std::uint8_t {
#define WIRE_TYPE_ENUMERATOR(name, number) name = number,
    WIRE_TYPES(WIRE_TYPE_ENUMERATOR)
#undef WIRE_TYPE_ENUMERATOR
};

// The name under which decode errors show a wire type.
constexpr std::string_view wire_type_name(WireType type) {
    switch (type) {
#define WIRE_TYPE_NAME(name, number)                                                               \
    case WireType::name:                                                                           \
        return #name;
        WIRE_TYPES(WIRE_TYPE_NAME)
#undef WIRE_TYPE_NAME
    }
    return "";
}

} // namespace wire
