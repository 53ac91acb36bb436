#include "veldrake/worker_error.hpp"

#include <string_view>

namespace veldrake {
namespace {

template <class Inner>
text::FormatResult write_variant(text::TextSink& sink, std::string_view name, const Inner& inner) {
    if (auto written = sink.write(name); !written)
        return written;
    if (auto written = sink.write("("); !written)
        return written;
    if (auto written = inner.debug_form(sink); !written)
        return written;
    return sink.write(")");
}

} // namespace

text::FormatResult WorkerError::debug_form(text::TextSink& sink) const {
    if (const auto* io = std::get_if<IO>(&variant))
        return write_variant(sink, "IO", io->error);
    return write_variant(sink, "ThumbnailEngine", std::get<ThumbnailEngine>(variant).error);
}

} // namespace veldrake
