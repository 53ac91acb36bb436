#include "larkspan/errors.hpp"

#include <string_view>
#include <type_traits>

namespace larkspan {
namespace {

// A variant that carries a value: its name, then the value's printed form in parentheses.
template <class Inner>
text::FormatResult write_wrapped(text::TextSink& sink, std::string_view name, const Inner& inner) {
    if (auto written = sink.write(name); !written)
        return written;
    if (auto written = sink.write("("); !written)
        return written;
    if (auto written = inner.debug_form(sink); !written)
        return written;
    return sink.write(")");
}

} // namespace

text::FormatResult PipeError::debug_form(text::TextSink& sink) const {
    return write_wrapped(sink, "IOError", std::get<IOError>(variant).error);
}

text::FormatResult ListenerError::debug_form(text::TextSink& sink) const {
    if (const auto* pipe = std::get_if<Pipe>(&variant))
        return write_wrapped(sink, "Pipe", pipe->error);
    return write_wrapped(sink, "IO", std::get<IO>(variant).error);
}

text::FormatResult RunnerError::debug_form(text::TextSink& sink) const {
    return std::visit(
        [&sink](const auto& value) -> text::FormatResult {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Join>)
                return write_wrapped(sink, "Join", value.error);
            else if constexpr (std::is_same_v<Value, VeldrakeProcess>)
                return sink.write("VeldrakeProcess");
            else
                return sink.write("VeldrakeNotFound");
        },
        variant);
}

text::FormatResult MainError::debug_form(text::TextSink& sink) const {
    if (const auto* listener = std::get_if<CreateListener>(&variant))
        return write_wrapped(sink, "CreateListener", listener->error);
    return write_wrapped(sink, "LarkspanRunner", std::get<LarkspanRunner>(variant).error);
}

} // namespace larkspan
