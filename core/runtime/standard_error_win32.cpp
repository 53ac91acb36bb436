// Standard error on Windows. On a console the text goes out as UTF-16 through WriteConsoleW,
// with the start of a character that a write leaves unfinished carried to the next one
// (console_win32.hpp); elsewhere, as on a pipe or in a file, WriteFile passes the bytes as they
// are: a line feed stays one byte, where the C runtime's text mode would write a carriage return
// before it.

#include "runtime/console_win32.hpp"
#include "runtime/standard_error.hpp"

#include <algorithm>
#include <mutex>
#include <windows.h>

namespace runtime {
namespace {

// The console text of standard error, which any thread may write.
struct StandardErrorConsole {
    std::mutex mutex;
    ConsoleText text;
};

StandardErrorConsole& standard_error_console() {
    // Never destroyed: a diagnostic may come while the process ends.
    static StandardErrorConsole* const process_wide = new StandardErrorConsole;
    return *process_wide;
}

} // namespace

void write_standard_error(std::string_view text) {
    const HANDLE target = ::GetStdHandle(STD_ERROR_HANDLE);
    if (target == nullptr || target == INVALID_HANDLE_VALUE)
        return;
    StandardErrorConsole& console = standard_error_console();
    if (is_console(target)) {
        const std::lock_guard lock(console.mutex);
        while (!text.empty()) {
            const IoResult<std::size_t> taken = console.text.write(target, text);
            if (!taken || *taken == 0)
                return;
            text.remove_prefix(*taken);
        }
        return;
    }
    {
        const std::lock_guard lock(console.mutex);
        console.text.drop_carried();
    }
    while (!text.empty()) {
        const auto offered = static_cast<DWORD>(std::min<std::size_t>(text.size(), MAXDWORD));
        DWORD written = 0;
        if (!::WriteFile(target, text.data(), offered, &written, nullptr) || written == 0)
            return;
        text.remove_prefix(written);
    }
}

} // namespace runtime
