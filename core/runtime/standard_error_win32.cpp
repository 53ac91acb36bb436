#include "runtime/standard_error.hpp"

#include <algorithm>
#include <windows.h>

namespace runtime {

// WriteFile passes the bytes as they are: a line feed stays one byte, where the C runtime's
// text mode would write a carriage return before it.
void write_standard_error(std::string_view text) {
    const HANDLE target = ::GetStdHandle(STD_ERROR_HANDLE);
    if (target == nullptr || target == INVALID_HANDLE_VALUE)
        return;
    while (!text.empty()) {
        const auto offered = static_cast<DWORD>(std::min<std::size_t>(text.size(), MAXDWORD));
        DWORD written = 0;
        if (!::WriteFile(target, text.data(), offered, &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

} // namespace runtime
