#pragma once

// How a message describes its fields, once, for its encoder, its decoder and its printed form.
// A message lists its fields in `fields()`, in field-number order, each with its number, its
// name as in the schema, its kind and the member that holds it:
//
//     static constexpr auto fields() {
//         using namespace schema;
//         return std::tuple{string_field(1, "url", &Request::url),
//                           optional_message(2, "transformation", &Request::transformation)};
//     }
//
// The kind fixes the field's wire type and how it is written, read and printed; the helpers
// below take only a member of the matching type. A one-of is one entry that names the one-of and
// gives each member's number and name, in the order of the variant's alternatives.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace wire::schema {

enum class Kind : std::uint8_t {
    String,
    Bytes,
    Float,
    Int32,
    Uint32,
    Bool,
    Enumeration,
    OptionalMessage,
    RepeatedMessage,
    OneOf,
};

// A field of any kind but a one-of, held in `Message::*member`, whose type is `Value`.
template <Kind FieldKind, class Message, class Value>
struct Field {
    static constexpr Kind kind = FieldKind;
    std::uint32_t number;
    std::string_view name;
    Value Message::*member;
};

// A member of a one-of: its field number and its name.
struct Member {
    std::uint32_t number;
    std::string_view name;
};

// A one-of held as an optional variant whose alternatives are the members' messages.
template <class Message, class Variant>
struct OneOf {
    static constexpr Kind kind = Kind::OneOf;
    std::string_view name;
    std::optional<Variant> Message::*member;
    std::array<Member, std::variant_size_v<Variant>> members;

    constexpr bool defines(std::uint32_t tag) const {
        for (const Member& each : members)
            if (each.number == tag)
                return true;
        return false;
    }
};

template <class Message>
constexpr Field<Kind::String, Message, std::string>
string_field(std::uint32_t number, std::string_view name, std::string Message::*member) {
    return {number, name, member};
}

template <class Message>
constexpr Field<Kind::Bytes, Message, std::vector<std::uint8_t>>
bytes_field(std::uint32_t number, std::string_view name,
            std::vector<std::uint8_t> Message::*member) {
    return {number, name, member};
}

template <class Message>
constexpr Field<Kind::Float, Message, float>
float_field(std::uint32_t number, std::string_view name, float Message::*member) {
    return {number, name, member};
}

template <class Message>
constexpr Field<Kind::Int32, Message, std::int32_t>
int32_field(std::uint32_t number, std::string_view name, std::int32_t Message::*member) {
    return {number, name, member};
}

template <class Message>
constexpr Field<Kind::Uint32, Message, std::uint32_t>
uint32_field(std::uint32_t number, std::string_view name, std::uint32_t Message::*member) {
    return {number, name, member};
}

template <class Message>
constexpr Field<Kind::Bool, Message, bool> bool_field(std::uint32_t number, std::string_view name,
                                                      bool Message::*member) {
    return {number, name, member};
}

// An enumeration travels as a signed 32-bit value and holds any such value, named or not.
template <class Message, class Enumeration>
requires std::is_enum_v<Enumeration> &&
    std::same_as<std::underlying_type_t<Enumeration>, std::int32_t>
constexpr Field<Kind::Enumeration, Message, Enumeration>
enum_field(std::uint32_t number, std::string_view name, Enumeration Message::*member) {
    return {number, name, member};
}

template <class Message, class Nested>
constexpr Field<Kind::OptionalMessage, Message, std::optional<Nested>>
optional_message(std::uint32_t number, std::string_view name,
                 std::optional<Nested> Message::*member) {
    return {number, name, member};
}

template <class Message, class Nested>
constexpr Field<Kind::RepeatedMessage, Message, std::vector<Nested>>
repeated_message(std::uint32_t number, std::string_view name,
                 std::vector<Nested> Message::*member) {
    return {number, name, member};
}

template <class Message, class Variant, std::same_as<Member>... Members>
requires(sizeof...(Members) == std::variant_size_v<Variant>) constexpr OneOf<
    Message, Variant> one_of(std::string_view name, std::optional<Variant> Message::*member,
                             Members... members) {
    return {name, member, {members...}};
}

namespace detail {

// Calls `take(number)` for the field's number, or for each member's number of a one-of.
template <class Description, class Take>
constexpr void take_numbers(const Description& field, Take& take) {
    if constexpr (requires { field.members; }) {
        for (const Member& member : field.members)
            take(member.number);
    } else {
        take(field.number);
    }
}

// Fields, and the members of a one-of, come in ascending field-number order: the order in which
// they are written and printed.
template <class Fields>
constexpr bool in_number_order(const Fields& fields) {
    return std::apply(
        [](const auto&... field) {
            std::uint32_t previous = 0;
            bool ordered = true;
            [[maybe_unused]] auto take = [&](std::uint32_t number) {
                ordered = ordered && number > previous;
                previous = number;
            };
            (take_numbers(field, take), ...);
            return ordered;
        },
        fields);
}

} // namespace detail

// The fields of `Message`, as its `fields()` lists them.
template <class Message>
inline constexpr auto fields_of = Message::fields();

template <class Message>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<Message>)>>;

// The Index-th field of `Message` as a type of its own, so that its number, name and member are
// constants in every function that it is handed to, whether that function is inlined or not.
template <class Message, std::size_t Index>
struct FieldAt {
    static constexpr const auto& description = std::get<Index>(fields_of<Message>);
    static constexpr Kind kind = std::remove_cvref_t<decltype(description)>::kind;
};

// Calls `visit(FieldAt<Message, Index>{})` for each field of `Message`, in field-number order.
template <class Message, class Visit>
constexpr void for_each_field(Visit&& visit) {
    static_assert(detail::in_number_order(fields_of<Message>),
                  "a message lists its fields in field-number order");
    [&visit]<std::size_t... Index>(std::index_sequence<Index...>) {
        (visit(FieldAt<Message, Index>{}), ...);
    }
    (std::make_index_sequence<field_count<Message>>{});
}

} // namespace wire::schema
