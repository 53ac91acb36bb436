#include "runtime/user_name.hpp"
#include "runtime/wide_text_win32.hpp"

#include <string>
#include <windows.h>

namespace runtime {

IoResult<std::string> current_user_name() {
    // The room for the longest login name Windows allows, and more when the system asks for it.
    std::wstring name(257, L'\0');
    auto room = static_cast<DWORD>(name.size());
    while (!::GetUserNameW(name.data(), &room)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || room <= name.size())
            return std::unexpected(IoError::last_os_error());
        name.resize(room);
    }
    // The count includes the terminating NUL.
    name.resize(room > 0 ? room - 1 : 0);
    std::optional<std::string> utf8 = utf8_from_wide(name);
    if (!utf8)
        return std::unexpected(
            IoError::custom(ErrorKind::InvalidData, "the login name is not valid UTF-16"));
    return std::move(*utf8);
}

} // namespace runtime
