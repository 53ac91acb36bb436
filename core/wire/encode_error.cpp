#include "wire/encode_error.hpp"

#include <string>

namespace wire {

text::FormatResult EncodeError::debug_form(text::TextSink& sink) const {
    const std::string text = "EncodeError { required: " + std::to_string(required) +
                             ", remaining: " + std::to_string(remaining) + " }";
    return sink.write(text);
}

} // namespace wire
