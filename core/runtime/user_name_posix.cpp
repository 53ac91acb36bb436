/*
 * Gives the effective user's login name from getpwuid_r, failing when the lookup fails, finds no
 * entry or the name is not valid UTF-8.
 */
#include "runtime/user_name.hpp"
#include "text/utf8.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace runtime {
IoResult<std::string> current_user_name() {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system suggests no size; 1024 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    for (;;) {
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: the buffer doubles, 1024 to 2048 and on, until 1
        // MiB, after which ERANGE is returned.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0)
            return std::unexpected(IoError::from_os(error));
        break;
    }
    // A zero result with a null entry means no account has this uid.
    if (found == nullptr || found->pw_name == nullptr)
        return std::unexpected(
            IoError::custom(ErrorKind::NotFound, "the current user has no account entry"));
    std::string name(found->pw_name);
    if (!text::is_utf8(name))
        return std::unexpected(
            IoError::custom(ErrorKind::InvalidData, "the login name is not valid UTF-8"));
    return name;
}

} // namespace runtime
