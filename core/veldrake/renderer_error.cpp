#include "veldrake/renderer_error.hpp"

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
    if (const auto* nul = std::get_if<Nul>(&variant)) {
        if (auto written = sink.write("Nul("); !written)
            return written;
        if (auto written = nul->error.debug_form(sink); !written)
            return written;
        return sink.write(")");
    }
    return sink.write("InvalidPath");
}

} // namespace veldrake
