#include "larkspan/errors.hpp"

#include "text/variant_form.hpp"

namespace larkspan {

text::FormatResult PipeError::debug_form(text::TextSink& sink) const {
    return text::write_variant(sink, variant);
}

text::FormatResult ListenerError::debug_form(text::TextSink& sink) const {
    return text::write_variant(sink, variant);
}

text::FormatResult RunnerError::debug_form(text::TextSink& sink) const {
    return text::write_variant(sink, variant);
}

text::FormatResult MainError::debug_form(text::TextSink& sink) const {
    return text::write_variant(sink, variant);
}

} // namespace larkspan
