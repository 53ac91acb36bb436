/*
 * Converts between byte vectors and blank-separated hexadecimal text in both directions, so test
 * bytes can be written and compared as readable text; from_hex accepts either letter case and
 * to_hex always writes upper case.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Bytes from hexadecimal pairs; blanks between them are ignored: "0A 02 0A 00".
inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
    // Digits map to 0 to 9 and lower-case letters to 10 to 15; every other character is taken as
    // an upper-case letter, so 'F' gives 'F' - 'A' + 10 = 15.
    const auto nibble = [](char c) -> std::uint8_t {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<std::uint8_t>(c - 'a' + 10);
        return static_cast<std::uint8_t>(c - 'A' + 10);
    };
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < hex.size()) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        // The first character of a pair is the high nibble: "0A" gives 0 << 4 | 10 = 10.
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
        i += 2;
    }
    return bytes;
}

// Hexadecimal pairs separated by blanks, upper case: "0A 02 0A 00".
inline std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t byte : bytes) {
        // A blank goes before every byte but the first, so no blank leads or trails.
        if (!hex.empty())
            hex += ' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

} // namespace test_support
