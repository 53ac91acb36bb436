#include "veldrake/renderer_error.hpp"

#include "text/wrapped_form.hpp"

#include <string>

namespace veldrake {

text::FormatResult NulError::debug_form(text::TextSink& sink) const {
    std::string form = "NulError(" + std::to_string(position) + ", [";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            form += ", ";
        form += std::to_string(bytes[i]);
    }
    form += "])";
    return sink.write(form);
}

text::FormatResult RendererError::debug_form(text::TextSink& sink) const {
    if (const auto* nul = std::get_if<Nul>(&variant))
        return text::write_wrapped(sink, "Nul", nul->error);
    return sink.write("InvalidPath");
}

} // namespace veldrake
