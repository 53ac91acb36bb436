#include "runtime/console_win32.hpp"

#include <algorithm>
#include <string>

namespace runtime {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

// The most UTF-16 units handed to one WriteConsoleW: older consoles refuse a large write
// (ERROR_NOT_ENOUGH_MEMORY past some 26,000 characters), so a long text goes in several.
constexpr std::size_t largest_console_write = 8 * 1024;

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return ::GetConsoleMode(handle, &mode) != 0;
}

IoResult<std::size_t> ConsoleText::write(HANDLE console, std::string_view text) {
    const Utf16FromUtf8Pieces before = pieces_;
    std::u16string units;
    pieces_.convert(text, units);
    std::u16string_view rest(units);
    while (!rest.empty()) {
        // A surrogate pair stays in one call.
        std::size_t count = std::min(rest.size(), largest_console_write);
        if (count < rest.size() && is_high_surrogate(rest[count - 1]))
            --count;
        DWORD written = 0;
        if (!::WriteConsoleW(console, reinterpret_cast<const wchar_t*>(rest.data()),
                             static_cast<DWORD>(count), &written, nullptr)) {
            pieces_ = before;
            return std::unexpected(IoError::last_os_error());
        }
        if (written == 0) {
            pieces_ = before;
            return 0;
        }
        rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
    }
    return text.size();
}

} // namespace runtime
