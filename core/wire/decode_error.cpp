#include "wire/decode_error.hpp"

#include "text/text_writer.hpp"

namespace wire {

void DecodeError::push(std::string_view message, std::string_view field) {
    stack.emplace_back(message, field);
}

// The description and the names are fixed texts without quotes, backslashes or control
// characters, so they are written between quotes as they stand.
text::FormatResult DecodeError::debug_form(text::TextSink& sink) const {
    return text::TextWriter(sink)
        .write("DecodeError { description: \"")
        .write(description)
        .write("\", stack: ")
        .write_list(stack,
                    [](text::TextWriter& out, const Context& context) {
                        out.write("(\"")
                            .write(context.first)
                            .write("\", \"")
                            .write(context.second)
                            .write("\")");
                    })
        .write(" }")
        .result();
}

} // namespace wire
