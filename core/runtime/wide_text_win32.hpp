#pragma once

// Windows' wide texts (UTF-16 in wchar_t) and the UTF-8 of the rest of the system.

#include "runtime/utf16.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace runtime {

// The UTF-8 form of a wide text, or nothing when it holds an unpaired surrogate.
inline std::optional<std::string> utf8_from_wide(std::wstring_view wide) {
    return utf8_from_utf16(std::u16string(wide.begin(), wide.end()));
}

// The wide form of a UTF-8 text.
inline std::wstring wide_from_utf8(std::string_view utf8) {
    const std::u16string utf16 = utf16_from_utf8(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

} // namespace runtime
