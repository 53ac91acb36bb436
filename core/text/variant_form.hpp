#pragma once

#include "text/text_sink.hpp"
#include "text/wrapped_form.hpp"

#include <type_traits>
#include <variant>

namespace text {

// The printed form of an error enumeration held as a std::variant of its variants, each a struct
// with its printed name in `name` and, when it carries a value, that value in `error`: the
// variant's name alone (VeldrakeNotFound), or the name and the carried value's printed form in
// parentheses (IO(Kind(UnexpectedEof))).
template <class... Variants>
[[nodiscard]] FormatResult write_variant(TextSink& sink, const std::variant<Variants...>& value) {
    return std::visit(
        [&sink](const auto& variant) -> FormatResult {
            using Variant = std::remove_cvref_t<decltype(variant)>;
            if constexpr (requires { variant.error; })
                return write_wrapped(sink, Variant::name, variant.error);
            else
                return sink.write(Variant::name);
        },
        value);
}

} // namespace text
