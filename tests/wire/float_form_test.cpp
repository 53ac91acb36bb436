#include "support/float_form_check.hpp"
#include "wire/float_form.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

using float_form_check::printed;

float from_bits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

struct FloatCase {
    float value;
    const char* form;
};

TEST(FloatForm, PrintsTheWorkedExamples) {
    const FloatCase cases[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1.0f, "1.0"},
        {-1.0f, "-1.0"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {0.001f, "0.001"},
        {1.0f / 3.0f, "0.33333334"},
        {1.5f, "1.5"},
        {12.75f, "12.75"},
        {29.97f, "29.97"},
        {90.0f, "90.0"},
        {256.0f, "256.0"},
        {1e-5f, "1e-5"},
        // Exact ties between two shortest candidates go to the larger one.
        {1.00390625f, "1.0039063"},
        {-1.00390625f, "-1.0039063"},
        // 2^24 + 1 reads as 2^24.
        {16777217.0f, "16777216.0"},
        // The shortest digits of 2^32, then zeros: not the ten digits of its exact value.
        {4294967296.0f, "4294967300.0"},
        {2.5e16f, "2.5e16"},
        {std::numeric_limits<float>::max(), "3.4028235e38"},
        {-std::numeric_limits<float>::max(), "-3.4028235e38"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {from_bits(0x7f800001), "NaN"}, // a signalling NaN
        {from_bits(0xffc12345), "NaN"}, // a negative NaN with a payload
    };
    for (const auto& [value, form] : cases)
        EXPECT_EQ(printed(value), form) << std::bit_cast<std::uint32_t>(value);
}

// The two limits of the decimal form are floats: 1e16f lies slightly above 1e16, 1e-4f slightly
// below 0.0001.
TEST(FloatForm, SwitchesToTheExponentFormAtTheFloatLimits) {
    const float ten_to_16 = 1e16f;
    const float ten_to_minus_4 = 1e-4f;
    const FloatCase cases[] = {
        {ten_to_16, "1e16"},        {std::nextafter(ten_to_16, 0.0f), "9999999000000000.0"},
        {ten_to_minus_4, "0.0001"}, {std::nextafter(ten_to_minus_4, 0.0f), "9.999999e-5"},
        {-ten_to_16, "-1e16"},      {-ten_to_minus_4, "-0.0001"},
    };
    for (const auto& [value, form] : cases)
        EXPECT_EQ(printed(value), form) << std::bit_cast<std::uint32_t>(value);
}

// The independent check agrees with the printer on a large sample of bit patterns, weighted
// towards the places where faults hide: the edges of each binade and short significands.
TEST(FloatForm, AgreesWithTheExactCheckOnASampleOfBitPatterns) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::uint32_t> any;
    int faults = 0;
    const auto check = [&](std::uint32_t bits) {
        if (const auto fault = float_form_check::find_fault(bits); fault && ++faults <= 10)
            ADD_FAILURE() << std::hex << "0x" << bits << ": " << *fault;
    };
    for (int i = 0; i < 80'000; ++i)
        check(any(random));
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
        for (std::uint32_t fraction = 0; fraction < 64; ++fraction) {
            const std::uint32_t bits = exponent << 23;
            check(bits | fraction);
            check(bits | (0x7fffff - fraction));
            // Significands with few bits set, where exact ties lie.
            check(bits | (fraction << 17));
        }
    }
    EXPECT_EQ(faults, 0);
}

} // namespace
