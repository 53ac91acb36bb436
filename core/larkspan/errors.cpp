#include "larkspan/errors.hpp"

#include "text/wrapped_form.hpp"

#include <string_view>
#include <type_traits>

namespace larkspan {
using text::write_wrapped;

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
