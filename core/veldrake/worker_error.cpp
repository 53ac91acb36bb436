/*
 * Prints a WorkerError by handing its variant to the shared variant printer.
 */
#include "veldrake/worker_error.hpp"

#include "text/variant_form.hpp"

namespace veldrake {

text::FormatResult WorkerError::debug_form(text::TextSink& sink) const {
    return text::write_variant(sink, variant);
}

} // namespace veldrake
