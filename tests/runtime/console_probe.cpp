// The Windows program of the console test under Wine (console_under_wine.py). It writes the same
// line through the runtime's standard output (one write of the stream at a time, as its buffer
// passes bytes on) and through its standard error, each in pieces that split a letter of two and
// one of three bytes, with a byte that is not UTF-8 among them; then through each a line longer
// than two of the console's writes (console_win32.cpp hands WriteConsoleW at most 8 KiB units at
// a time), in one write of the stream; then a line that tells whether the console's output code
// page is still the one it started with. No letter of four bytes: Wine's console shows the two
// halves of a surrogate pair on a terminal as two U+FFFD, whatever the program wrote (the unit
// tests of the conversion cover them).

#include "runtime/standard_error.hpp"
#include "runtime/stdio_system.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

// "Jörg 日本 ", a byte that is not UTF-8, "!" and a line feed, in pieces.
constexpr std::string_view pieces[] = {"J\xc3", "\xb6rg \xe6", "\x97", "\xa5\xe6\x9c\xac \xff!\n"};

// "long: ", then the letters a to z over and over, 2 * 8192 + 100 of them, and a line feed.
std::string long_line() {
    std::string line = "long: ";
    for (std::size_t i = 0; i < 2 * 8192 + 100; ++i)
        line += static_cast<char>('a' + i % 26);
    return line + "\n";
}

void write_standard_output(std::string_view text) {
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    std::span<const std::uint8_t> rest(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size());
    while (!rest.empty()) {
        const runtime::IoResult<std::size_t> taken =
            runtime::write_some(runtime::standard_output_handle(), rest);
        if (!taken || *taken == 0)
            return;
        rest = rest.subspan(*taken);
    }
}

} // namespace

int main() {
    const UINT code_page = ::GetConsoleOutputCP();
    write_standard_output("out: ");
    for (const std::string_view piece : pieces)
        write_standard_output(piece);
    runtime::write_standard_error("err: ");
    for (const std::string_view piece : pieces)
        runtime::write_standard_error(piece);
    write_standard_output(long_line());
    runtime::write_standard_error(long_line());
    runtime::write_standard_error(::GetConsoleOutputCP() == code_page ? "code page kept\n"
                                                                      : "code page changed\n");
    return 0;
}
