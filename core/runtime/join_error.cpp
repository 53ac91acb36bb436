#include "runtime/join_error.hpp"

#include "text/quoted.hpp"

#include <string>

namespace runtime {

text::FormatResult TaskId::debug_form(text::TextSink& sink) const {
    if (auto written = sink.write("Id("); !written)
        return written;
    if (auto written = sink.write(std::to_string(value)); !written)
        return written;
    return sink.write(")");
}

JoinError JoinError::panic(TaskId id, std::optional<std::string> text) {
    return JoinError(id, std::move(text));
}

text::FormatResult JoinError::debug_form(text::TextSink& sink) const {
    if (auto written = sink.write("JoinError::Panic("); !written)
        return written;
    if (auto written = id_.debug_form(sink); !written)
        return written;
    if (text_) {
        if (auto written = sink.write(", "); !written)
            return written;
        if (auto written = text::write_quoted(sink, *text_, text::QuoteStyle::String); !written)
            return written;
    }
    return sink.write(", ..)");
}

} // namespace runtime
