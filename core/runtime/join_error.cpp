/*
 * Prints task ids and join errors in their debug forms, and builds the JoinError for a task that
 * panicked.
 */
#include "runtime/join_error.hpp"

#include "text/text_writer.hpp"

namespace runtime {

text::FormatResult TaskId::debug_form(text::TextSink& sink) const {
    return text::TextWriter(sink).write("Id(").write_integer(value).write(")").result();
}

JoinError JoinError::panic(TaskId id, std::optional<std::string> text) {
    return JoinError(id, std::move(text));
}

text::FormatResult JoinError::debug_form(text::TextSink& sink) const {
    text::TextWriter out(sink);
    // Prints the id through its own debug form and the text only when there is one; ", ..)" closes
    // the form in either case.
    out.write("JoinError::Panic(").write_form(id_);
    if (text_)
        out.write(", ").write_quoted(*text_, text::QuoteStyle::String);
    return out.write(", ..)").result();
}

} // namespace runtime
