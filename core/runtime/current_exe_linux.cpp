#include "runtime/current_exe.hpp"

#include <string>
#include <unistd.h>

namespace runtime {

IoResult<std::filesystem::path> current_exe() {
    // readlink(2) does not say how long the whole target is, only whether it filled the buffer:
    // grow the buffer until the target fits with room to spare.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0)
            return std::unexpected(IoError::last_os_error());
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return std::filesystem::path(std::move(target));
        }
        target.resize(target.size() * 2);
    }
}

} // namespace runtime
