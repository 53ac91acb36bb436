#include "runtime/current_exe.hpp"

#include <string>
#include <windows.h>

namespace runtime {

IoResult<std::filesystem::path> current_exe() {
    // GetModuleFileNameW says only whether the name fit: a name that fills the whole buffer may
    // have been cut short, so the buffer grows until the name fits with room to spare.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::unexpected(IoError::last_os_error());
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(std::move(name));
        }
        name.resize(name.size() * 2);
    }
}

} // namespace runtime
