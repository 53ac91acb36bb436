#include "wire/float_form.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace wire {
namespace {

// A positive finite value as significant decimal digits d1 d2 ... dn (d1 not 0) and an exponent:
// 0.d1d2...dn x 10^exponent.
struct DecimalDigits {
    char digits[16];
    int count;
    int exponent;

    std::uint64_t significand() const {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value * 10 + static_cast<std::uint64_t>(digits[i] - '0');
        return value;
    }
};

// The value of a positive finite float as m x 2^e with an integer m.
struct BinaryValue {
    std::uint32_t m;
    int e;
};

BinaryValue binary_value(float magnitude) {
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const std::uint32_t biased_exponent = bits >> 23;
    const std::uint32_t fraction = bits & 0x7fffff;
    if (biased_exponent == 0)
        return {fraction, -149};
    return {fraction | 0x800000, static_cast<int>(biased_exponent) - 150};
}

// The shortest digits that read back as `magnitude`, nearest to it, as std::to_chars gives
// them; it settles an exact tie towards an even last digit.
DecimalDigits shortest_digits(float magnitude) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    (void)error; // 32 characters hold every float
    DecimalDigits result{};
    const char* at = text;
    for (; at != end && *at != 'e'; ++at) {
        if (*at != '.')
            result.digits[result.count++] = *at;
    }
    int exponent = 0;
    if (at != end) {
        ++at;
        if (*at == '+')
            ++at;
        std::from_chars(at, end, exponent);
    }
    result.exponent = exponent + 1;
    return result;
}

// Multiplies `value` by 5^count; false when the product would exceed `limit`.
bool times_power_of_five(std::uint64_t& value, int count, std::uint64_t limit) {
    for (int i = 0; i < count; ++i) {
        if (value > limit / 5)
            return false;
        value *= 5;
    }
    return value <= limit;
}

// Whether m x 2^e lies exactly halfway between D x 10^k and (D + 1) x 10^k, that is whether
// m x 2^(e+1) = (2D + 1) x 2^k x 5^k. With m = m' x 2^t and m' odd, both sides have odd parts
// and powers of two that must match: 2^(e+1+t) = 2^k, and m' = (2D + 1) x 5^k for k >= 0, or
// m' x 5^-k = 2D + 1 for k < 0.
bool is_exact_tie(BinaryValue value, std::uint64_t d, int k) {
    const int t = std::countr_zero(value.m);
    if (value.e + 1 + t != k)
        return false;
    const std::uint64_t odd_m = value.m >> t;
    const std::uint64_t odd_candidate = 2 * d + 1;
    if (k >= 0) {
        std::uint64_t product = odd_candidate;
        return times_power_of_five(product, k, odd_m) && product == odd_m;
    }
    std::uint64_t product = odd_m;
    return times_power_of_five(product, -k, odd_candidate) && product == odd_candidate;
}

// The digits of `d` (which has `count` or `count` + 1 digits) as a DecimalDigits with the
// exponent of a `count`-digit string; a carry into a new digit moves the exponent up.
DecimalDigits digits_of(std::uint64_t d, int count, int exponent) {
    DecimalDigits result{};
    char reversed[24];
    int length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + d % 10);
        d /= 10;
    } while (d != 0);
    result.exponent = exponent + (length - count);
    // Trailing zeros are not significant: 10^n reads as the single digit 1.
    int first = 0;
    while (first < length - 1 && reversed[first] == '0')
        ++first;
    for (int i = length - 1; i >= first; --i)
        result.digits[result.count++] = reversed[i];
    return result;
}

// The digits of the printed form: the shortest, nearest, and on an exact tie the larger.
//
// On a tie the larger candidate always reads back when the smaller one does: both lie at the
// same distance from the value, and the gap from a float up to the next is never smaller than
// the gap down to the one before (equal, or twice as large at the bottom of a binade), with the
// same ties-to-even rule at either edge.
DecimalDigits printed_digits(float magnitude) {
    const DecimalDigits nearest = shortest_digits(magnitude);
    const std::uint64_t d = nearest.significand();
    if (!is_exact_tie(binary_value(magnitude), d, nearest.exponent - nearest.count))
        return nearest;
    return digits_of(d + 1, nearest.count, nearest.exponent);
}

class Buffer {
public:
    void put(char c) { text_[length_++] = c; }
    void put(std::string_view piece) {
        for (char c : piece)
            put(c);
    }
    void put_zeros(int count) {
        for (int i = 0; i < count; ++i)
            put('0');
    }
    void put_digits(const DecimalDigits& digits, int from, int to) {
        for (int i = from; i < to; ++i)
            put(digits.digits[i]);
    }
    void put_int(int value) {
        length_ = static_cast<std::size_t>(
            std::to_chars(text_ + length_, text_ + sizeof text_, value).ptr - text_);
    }
    std::string_view view() const { return {text_, length_}; }

private:
    // The longest form: a sign, 16 digits before the point and ".0".
    char text_[48];
    std::size_t length_ = 0;
};

} // namespace

text::FormatResult write_float(text::TextSink& sink, float value) {
    if (std::isnan(value))
        return sink.write("NaN");

    Buffer out;
    if (std::signbit(value))
        out.put('-');
    const float magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        out.put("inf");
        return sink.write(out.view());
    }
    if (magnitude == 0.0f) {
        out.put("0.0");
        return sink.write(out.view());
    }

    const DecimalDigits digits = printed_digits(magnitude);
    const int n = digits.count;
    const int e = digits.exponent;
    if (magnitude >= 1e16f || magnitude < 1e-4f) {
        out.put(digits.digits[0]);
        if (n > 1) {
            out.put('.');
            out.put_digits(digits, 1, n);
        }
        out.put('e');
        out.put_int(e - 1);
    } else if (e <= 0) {
        out.put("0.");
        out.put_zeros(-e);
        out.put_digits(digits, 0, n);
    } else if (e < n) {
        out.put_digits(digits, 0, e);
        out.put('.');
        out.put_digits(digits, e, n);
    } else {
        out.put_digits(digits, 0, n);
        out.put_zeros(e - n);
        out.put(".0");
    }
    return sink.write(out.view());
}

} // namespace wire
