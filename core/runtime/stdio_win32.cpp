// The standard streams on Windows: ReadFile and WriteFile on the handles that the process
// inherited, synchronous as a program's standard streams are. A write to a console goes out as
// UTF-16 through WriteConsoleW instead (console_win32.hpp), with the start of a character that it
// leaves unfinished carried to the next write of the same handle.

#include "runtime/console_win32.hpp"
#include "runtime/stdio_system.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>
#include <windows.h>

namespace runtime {
namespace {

HANDLE native(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The most that one call moves: its count is a DWORD.
constexpr std::size_t largest_transfer = 0xFFFF'FFFF;

// The console text of each handle written as a console, by handle: a stream's target stays the
// same handle for as long as it writes. The pool's threads write to several handles at once.
struct Consoles {
    std::mutex mutex;
    std::map<HANDLE, ConsoleText> texts;
};

Consoles& consoles() {
    // Never destroyed: a pool thread may still write while the process ends.
    static Consoles* const process_wide = new Consoles;
    return *process_wide;
}

} // namespace

// One ReadFile. A pipe whose writer has gone reports ERROR_BROKEN_PIPE: that is the end of the
// stream, as a read of nothing is.
IoResult<std::size_t> read_some(NativeHandle source, std::span<std::uint8_t> room) {
    const auto wanted = static_cast<DWORD>(std::min(room.size(), largest_transfer));
    DWORD placed = 0;
    if (!::ReadFile(native(source), room.data(), wanted, &placed, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        return std::unexpected(IoError::last_os_error());
    }
    return placed;
}

// One WriteFile, or on a console the WriteConsoleW calls of all the bytes. A pipe whose reader
// has gone reports ERROR_NO_DATA, a BrokenPipe.
IoResult<std::size_t> write_some(NativeHandle target, std::span<const std::uint8_t> bytes) {
    const HANDLE handle = native(target);
    Consoles& all = consoles();
    if (is_console(handle)) {
        const std::lock_guard lock(all.mutex);
        return all.texts[handle].write(
            handle, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    {
        // A handle that was a console's when written last: what it carried is dropped.
        const std::lock_guard lock(all.mutex);
        all.texts.erase(handle);
    }
    const auto offered = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
    DWORD accepted = 0;
    if (!::WriteFile(handle, bytes.data(), offered, &accepted, nullptr))
        return std::unexpected(IoError::last_os_error());
    return accepted;
}

NativeHandle standard_input_handle() {
    return reinterpret_cast<NativeHandle>(::GetStdHandle(STD_INPUT_HANDLE));
}

NativeHandle standard_output_handle() {
    return reinterpret_cast<NativeHandle>(::GetStdHandle(STD_OUTPUT_HANDLE));
}

} // namespace runtime
