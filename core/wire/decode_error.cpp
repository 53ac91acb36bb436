#include "wire/decode_error.hpp"

namespace wire {

void DecodeError::push(std::string_view message, std::string_view field) {
    stack.emplace_back(message, field);
}

// The description and the names are fixed texts without quotes, backslashes or control
// characters, so they are written between quotes as they stand.
text::FormatResult DecodeError::debug_form(text::TextSink& sink) const {
    const auto quoted = [&sink](std::string_view piece) -> text::FormatResult {
        if (auto written = sink.write("\""); !written)
            return written;
        if (auto written = sink.write(piece); !written)
            return written;
        return sink.write("\"");
    };
    if (auto written = sink.write("DecodeError { description: "); !written)
        return written;
    if (auto written = quoted(description); !written)
        return written;
    if (auto written = sink.write(", stack: ["); !written)
        return written;
    for (std::size_t index = 0; index < stack.size(); ++index) {
        if (auto written = sink.write(index == 0 ? "(" : ", ("); !written)
            return written;
        if (auto written = quoted(stack[index].first); !written)
            return written;
        if (auto written = sink.write(", "); !written)
            return written;
        if (auto written = quoted(stack[index].second); !written)
            return written;
        if (auto written = sink.write(")"); !written)
            return written;
    }
    return sink.write("] }");
}

} // namespace wire
