#pragma once

// An independent check of the printed form of a float, for the unit tests and for the tool that
// checks every bit pattern. It works from the exact decimal expansion of the value: the digits
// of the form are the exact value rounded to the shortest length that reads back, half away
// from zero; when that rounding does not read back, the candidate on the other side. Reading
// back is glibc's strtof, not the std::from_chars that the printer uses.

#include "text/text_sink.hpp"
#include "wire/float_form.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace float_form_check {

// A decimal 0.digits x 10^exponent, digits without leading zeros.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// Splits a scientific form d.ddde+XX into a Decimal.
inline Decimal parse_scientific(const char* first, const char* last) {
    Decimal decimal;
    const char* at = first;
    for (; at != last && *at != 'e'; ++at) {
        if (*at != '.')
            decimal.digits += *at;
    }
    int exponent = 0;
    if (at != last) {
        ++at;
        if (*at == '+')
            ++at;
        std::from_chars(at, last, exponent);
    }
    decimal.exponent = exponent + 1;
    return decimal;
}

inline void strip_trailing_zeros(Decimal& decimal) {
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0')
        decimal.digits.pop_back();
}

// The exact value of a positive finite float: a double holds it exactly, and 120 digits after
// the point hold every float's expansion in full.
inline Decimal exact_decimal(float magnitude) {
    char text[160];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(magnitude),
                                   std::chars_format::scientific, 120)
                         .ptr;
    Decimal decimal = parse_scientific(text, end);
    strip_trailing_zeros(decimal);
    return decimal;
}

// The number of significant digits of std::to_chars's shortest form.
inline std::size_t to_chars_digit_count(float magnitude) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    Decimal decimal = parse_scientific(text, end);
    strip_trailing_zeros(decimal);
    return decimal.digits.size();
}

inline bool reads_back_as(const Decimal& decimal, float magnitude) {
    std::string text = "0.";
    text += decimal.digits;
    text += 'e';
    text += std::to_string(decimal.exponent);
    return std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)) ==
           std::bit_cast<std::uint32_t>(magnitude);
}

// The two neighbours of the exact value with `count` digits, and which one is nearer (on an
// exact tie the larger).
struct Candidates {
    Decimal nearer;
    std::optional<Decimal> other; // none when the value has `count` digits or fewer
};

inline Candidates candidates(const Decimal& exact, std::size_t count) {
    Decimal below{exact.digits.substr(0, count), exact.exponent};
    below.digits.resize(count, '0');
    if (exact.digits.size() <= count) {
        strip_trailing_zeros(below);
        return {below, std::nullopt};
    }
    Decimal above = below;
    std::size_t at = count;
    while (at > 0 && above.digits[at - 1] == '9')
        above.digits[--at] = '0';
    if (at == 0) {
        above.digits.insert(above.digits.begin(), '1');
        ++above.exponent;
    } else {
        ++above.digits[at - 1];
    }
    const std::string rest = exact.digits.substr(count);
    const bool at_least_half = rest[0] >= '5';
    strip_trailing_zeros(below);
    strip_trailing_zeros(above);
    if (at_least_half)
        return {above, below};
    return {below, above};
}

// The printed form from sign and digits, by the layout rules.
inline std::string layout(bool negative, float magnitude, const Decimal& decimal) {
    const std::string& d = decimal.digits;
    const auto n = static_cast<int>(d.size());
    const int e = decimal.exponent;
    std::string text;
    if (negative)
        text += '-';
    if (magnitude >= 1e16f || magnitude < 1e-4f) {
        text += d[0];
        if (n > 1) {
            text += '.';
            text.append(d, 1);
        }
        text += 'e';
        text += std::to_string(e - 1);
    } else if (e <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-e), '0');
        text += d;
    } else if (e < n) {
        text.append(d, 0, static_cast<std::size_t>(e));
        text += '.';
        text.append(d, static_cast<std::size_t>(e));
    } else {
        text += d;
        text.append(static_cast<std::size_t>(e - n), '0');
        text += ".0";
    }
    return text;
}

inline std::string printed(float value) {
    std::string out;
    text::StringSink sink(out);
    (void)wire::write_float(sink, value);
    return out;
}

// What the printed form of this float should be, or nothing when the check itself finds no
// candidate that reads back (which would be a fault of its own).
inline std::optional<std::string> expected_form(float value) {
    if (std::isnan(value))
        return "NaN";
    const bool negative = std::signbit(value);
    const float magnitude = std::fabs(value);
    if (std::isinf(magnitude))
        return negative ? "-inf" : "inf";
    if (magnitude == 0.0f)
        return negative ? "-0.0" : "0.0";

    const Decimal exact = exact_decimal(magnitude);
    const std::size_t count = to_chars_digit_count(magnitude);
    // Nothing shorter reads back: neither neighbour with one digit less.
    if (count > 1) {
        const Candidates shorter = candidates(exact, count - 1);
        if (reads_back_as(shorter.nearer, magnitude) ||
            (shorter.other && reads_back_as(*shorter.other, magnitude)))
            return std::nullopt;
    }
    const Candidates shortest = candidates(exact, count);
    if (reads_back_as(shortest.nearer, magnitude))
        return layout(negative, magnitude, shortest.nearer);
    if (shortest.other && reads_back_as(*shortest.other, magnitude))
        return layout(negative, magnitude, *shortest.other);
    return std::nullopt;
}

// The number of significant digits of a printed finite, non-zero value.
inline std::size_t significant_digits(const std::string& form) {
    std::string digits;
    for (char c : form.substr(0, form.find('e'))) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits.size();
}

// The form that std::to_chars's shortest digits would give, with their own tie rule.
inline std::string to_chars_form(float value) {
    const float magnitude = std::fabs(value);
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    Decimal decimal = parse_scientific(text, end);
    strip_trailing_zeros(decimal);
    return layout(std::signbit(value), magnitude, decimal);
}

// What is wrong with the printed form of the float with these bits, or nothing: it must read
// back as the same float, have no more significant digits than std::to_chars's shortest form,
// and be the shortest candidate nearest to the value, the larger one on an exact tie.
inline std::optional<std::string> find_fault(std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    const std::string actual = printed(value);
    const std::optional<std::string> expected = expected_form(value);
    if (!expected)
        return "found no shortest candidate that reads back (printed " + actual + ")";
    if (!std::isnan(value) &&
        std::bit_cast<std::uint32_t>(std::strtof(actual.c_str(), nullptr)) != bits)
        return actual + " does not read back";
    if (std::isfinite(value) && value != 0.0f &&
        significant_digits(actual) > to_chars_digit_count(std::fabs(value)))
        return actual + " has more digits than the shortest form";
    if (actual != *expected)
        return "printed " + actual + ", expected " + *expected;
    return std::nullopt;
}

} // namespace float_form_check
