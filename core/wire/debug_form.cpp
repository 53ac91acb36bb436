// The printed forms of the messages, made from their field descriptions: one line that names the
// message, its fields and its one-of members, such as
//   Request { url: "", transformation: Some(Transformation { effects: [Effect], ... }) }

#include "text/text_writer.hpp"
#include "wire/float_form.hpp"
#include "wire/messages.hpp"
#include "wire/schema.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace wire {
namespace {

using text::FormatResult;
using text::TextSink;
using text::TextWriter;

// A one-of member: its name, then its message in parentheses: Success(MediaReferenceInfo { ... }).
template <class Message, class Variant>
void write_member(TextWriter& out, const schema::OneOf<Message, Variant>& one_of,
                  const Variant& value) {
    out.write(one_of.members[value.index()].name).write("(");
    std::visit([&out](const auto& member) { out.write_form(member); }, value);
    out.write(")");
}

// The form of one field's value, by the field's kind.
template <class At, class Message>
void write_value(TextWriter& out, At, const Message& message) {
    using enum schema::Kind;
    const auto& value = message.*At::description.member;
    if constexpr (At::kind == String) {
        out.write_quoted(value, text::QuoteStyle::String);
    } else if constexpr (At::kind == Bytes) {
        // Each byte as an unsigned decimal number: [137, 80, 78, 71].
        out.write_list(value,
                       [](TextWriter& list, std::uint8_t byte) { list.write_integer(byte); });
    } else if constexpr (At::kind == Float) {
        out.write_with([&value](TextSink& sink) { return write_float(sink, value); });
    } else if constexpr (At::kind == Int32 || At::kind == Uint32) {
        out.write_integer(value);
    } else if constexpr (At::kind == Bool) {
        out.write(value ? "true" : "false");
    } else if constexpr (At::kind == Enumeration) {
        out.write_form(value);
    } else if constexpr (At::kind == RepeatedMessage) {
        out.write_list(value,
                       [](TextWriter& list, const auto& element) { list.write_form(element); });
    } else if (!value) {
        // An optional message or a one-of: None, or Some(...) around the message or member.
        out.write("None");
    } else {
        out.write("Some(");
        if constexpr (At::kind == OneOf)
            write_member(out, At::description, *value);
        else
            out.write_form(*value);
        out.write(")");
    }
}

// A message with fields: Name { a: ..., b: ... }; a message without fields: its name alone.
template <class Message>
FormatResult write_message(TextSink& sink, const Message& message) {
    TextWriter out(sink);
    out.write(Message::message_name);
    if constexpr (schema::field_count<Message> != 0) {
        bool first = true;
        schema::for_each_field<Message>([&](auto field) {
            out.write(first ? " { " : ", ").write(decltype(field)::description.name).write(": ");
            first = false;
            write_value(out, field, message);
        });
        out.write(" }");
    }
    return out.result();
}

// The printed form of the one-of of `Message` that is held as `Variant`, from its description.
template <class Message, class Variant>
FormatResult write_one_of(TextSink& sink, const Variant& value) {
    constexpr const auto& one_of =
        std::get<schema::OneOf<Message, Variant>>(schema::fields_of<Message>);
    TextWriter out(sink);
    write_member(out, one_of, value);
    return out.result();
}

// A named value of an enumeration: its number and its name.
struct NamedValue {
    std::int32_t number;
    std::string_view name;
};

#define WIRE_NAMED_VALUE(name, number) NamedValue{number, #name},

// A value of an enumeration by its name, a value without one as its number.
template <class Enumeration, std::size_t Count>
FormatResult write_enumeration(TextSink& sink, Enumeration value,
                               const std::array<NamedValue, Count>& named) {
    const auto number = static_cast<std::int32_t>(value);
    for (const NamedValue& each : named)
        if (each.number == number)
            return sink.write(each.name);
    return TextWriter(sink).write_integer(number).result();
}

} // namespace

FormatResult debug_form(ContentType value, TextSink& sink) {
    static constexpr std::array named{WIRE_CONTENT_TYPES(WIRE_NAMED_VALUE)};
    return write_enumeration(sink, value, named);
}

FormatResult debug_form(ErrorCode value, TextSink& sink) {
    static constexpr std::array named{WIRE_ERROR_CODES(WIRE_NAMED_VALUE)};
    return write_enumeration(sink, value, named);
}

#undef WIRE_NAMED_VALUE

FormatResult debug_form(const MediaReference::State& state, TextSink& sink) {
    return write_one_of<MediaReference>(sink, state);
}

FormatResult debug_form(const ResponseEnvelope::Result& result, TextSink& sink) {
    return write_one_of<ResponseEnvelope>(sink, result);
}

#define WIRE_DEFINE_DEBUG_FORM(Message)                                                            \
    FormatResult Message::debug_form(TextSink& sink) const {                                       \
        return write_message(sink, *this);                                                         \
    }

WIRE_MESSAGES(WIRE_DEFINE_DEBUG_FORM)

#undef WIRE_DEFINE_DEBUG_FORM

} // namespace wire
