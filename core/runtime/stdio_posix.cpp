#include "runtime/eintr_posix.hpp"
#include "runtime/stdio_system.hpp"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace runtime {

// One read(2), repeated when a signal interrupts it before any byte arrives.
IoResult<std::size_t> read_some(NativeHandle source, std::span<std::uint8_t> room) {
    const std::size_t wanted = std::min<std::size_t>(room.size(), SSIZE_MAX);
    const ssize_t placed =
        retry_on_eintr([&] { return ::read(static_cast<int>(source), room.data(), wanted); });
    if (placed < 0)
        return std::unexpected(IoError::last_os_error());
    return static_cast<std::size_t>(placed);
}

// One write(2), repeated when a signal interrupts it before any byte leaves.
IoResult<std::size_t> write_some(NativeHandle target, std::span<const std::uint8_t> bytes) {
    const std::size_t offered = std::min<std::size_t>(bytes.size(), SSIZE_MAX);
    const ssize_t accepted =
        retry_on_eintr([&] { return ::write(static_cast<int>(target), bytes.data(), offered); });
    if (accepted < 0)
        return std::unexpected(IoError::last_os_error());
    return static_cast<std::size_t>(accepted);
}

NativeHandle standard_input_handle() {
    return STDIN_FILENO;
}

NativeHandle standard_output_handle() {
    return STDOUT_FILENO;
}

} // namespace runtime
