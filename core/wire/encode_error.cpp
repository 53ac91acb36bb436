/*
 * Prints an EncodeError on one line, giving the byte count the message needs and then the count
 * the buffer can still take.
 */
#include "wire/encode_error.hpp"

#include "text/text_writer.hpp"

namespace wire {

text::FormatResult EncodeError::debug_form(text::TextSink& sink) const {
    return text::TextWriter(sink)
        .write("EncodeError { required: ")
        .write_integer(required)
        .write(", remaining: ")
        .write_integer(remaining)
        .write(" }")
        .result();
}

} // namespace wire
