// The standard streams on Windows: ReadFile and WriteFile on the handles that the process
// inherited, synchronous as a program's standard streams are.

#include "runtime/stdio_system.hpp"

#include <algorithm>
#include <windows.h>

namespace runtime {
namespace {

HANDLE native(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The most that one call moves: its count is a DWORD.
constexpr std::size_t largest_transfer = 0xFFFF'FFFF;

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

// One WriteFile. A pipe whose reader has gone reports ERROR_NO_DATA, a BrokenPipe.
IoResult<std::size_t> write_some(NativeHandle target, std::span<const std::uint8_t> bytes) {
    const auto offered = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
    DWORD accepted = 0;
    if (!::WriteFile(native(target), bytes.data(), offered, &accepted, nullptr))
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
