#pragma once

#include "text/text_sink.hpp"

namespace wire {

// Writes the printed form of a 32-bit float:
// - NaN, of either sign and any payload: NaN;
// - a "-" first when the sign bit is set; then inf for an infinity, 0.0 for a zero;
// - otherwise the shortest significant digits that read back as the same float (reading rounds
//   to nearest, ties to an even significand); among those of that length the one nearest to the
//   value, and on an exact tie the one of larger magnitude (1.00390625 prints 1.0039063);
// - in exponent form (1e16, 2.5e16, 1e-5, 1.1754944e-38) when the magnitude is at least 1e16f
//   or below 1e-4f, in decimal form with at least one digit after the point (0.1, 1.0,
//   12.75, 16777216.0) otherwise.
[[nodiscard]] text::FormatResult write_float(text::TextSink& sink, float value);

} // namespace wire
