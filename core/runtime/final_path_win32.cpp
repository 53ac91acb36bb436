#include "runtime/final_path.hpp"
#include "runtime/owned_handle_win32.hpp"

#include <string>
#include <windows.h>

namespace runtime {

IoResult<std::filesystem::path> final_path(const std::filesystem::path& path) {
    // Opened for no access and shared every way, so that nobody else's use of the entry stands in
    // the way; backup semantics open a folder too.
    const OwnedHandle entry =
        owned(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!entry.valid())
        return std::unexpected(IoError::last_os_error());

    const HANDLE handle = native(entry);
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::unexpected(IoError::last_os_error());
        // A name that fits gives its length; one that does not, the room it needs with its NUL.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(std::move(name));
        }
        name.resize(length);
    }
}

} // namespace runtime
