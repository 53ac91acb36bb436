#include "veldrake/worker_error.hpp"

#include "text/wrapped_form.hpp"

#include <string_view>

namespace veldrake {

text::FormatResult WorkerError::debug_form(text::TextSink& sink) const {
    if (const auto* io = std::get_if<IO>(&variant))
        return text::write_wrapped(sink, "IO", io->error);
    return text::write_wrapped(sink, "ThumbnailEngine", std::get<ThumbnailEngine>(variant).error);
}

} // namespace veldrake
