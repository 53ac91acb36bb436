/*
 * Prints the renderer errors through TextWriter: NulError as its position and byte list, and
 * RendererError as its variant's name and carried value.
 */
#include "veldrake/renderer_error.hpp"

#include "text/text_writer.hpp"
#include "text/variant_form.hpp"

namespace veldrake {

text::FormatResult NulError::debug_form(text::TextSink& sink) const {
    return text::TextWriter(sink)
        .write("NulError(")
        .write_integer(position)
        .write(", ")
        .write_list(bytes,
                    [](text::TextWriter& out, std::uint8_t byte) { out.write_integer(byte); })
        .write(")")
        .result();
}

text::FormatResult RendererError::debug_form(text::TextSink& sink) const {
    return text::write_variant(sink, variant);
}

} // namespace veldrake
