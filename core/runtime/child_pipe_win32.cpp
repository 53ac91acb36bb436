/*
 * Makes one pipe for a child's standard stream on Windows. A random name is made first, then a
 * descriptor that admits only the user of this process's token, then the overlapped server end,
 * and then the client end, opened by name straight away. `UserOnlySecurity` owns every buffer its
 * descriptor points into. Each step that fails returns its system error.
 */
#include "runtime/child_pipe_win32.hpp"

#include "runtime/owned_handle_win32.hpp"

#include <array>
#include <bcrypt.h>
#include <cstdint>
#include <winternl.h>

namespace runtime {
namespace {

// What a pipe holds before its writer waits for the reader, as much as a pipe on Linux holds.
constexpr DWORD pipe_buffer_size = 64 * 1024;

// The bytes of the name that come from the random source.
constexpr std::size_t random_name_bytes = 16;

// The TOKEN_USER of this process's token.
IoResult<std::vector<std::byte>> token_user() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::unexpected(IoError::last_os_error());
    // The token is closed on every return below, including the failing ones.
    const OwnedHandle held = owned(token);
    DWORD size = 0;
    // The first call gives the size.
    (void)::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::unexpected(IoError::last_os_error());
    std::vector<std::byte> user(size);
    if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size))
        return std::unexpected(IoError::last_os_error());
    return user;
}

} // namespace

IoResult<std::wstring> unpredictable_child_pipe_name() {
    // 16 random bytes give the 32 hexadecimal digits of the name.
    std::array<std::uint8_t, random_name_bytes> random{};
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, random.data(), random.size(), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status))
        return std::unexpected(IoError::from_os(static_cast<int>(::RtlNtStatusToDosError(status))));
    constexpr wchar_t digits[] = L"0123456789abcdef";
    std::wstring name =
        L"\\\\.\\pipe\\child_stdio_" + std::to_wstring(::GetCurrentProcessId()) + L"_";
    // Each byte gives two digits, high nibble first: 0xA7 gives "a7".
    for (const std::uint8_t byte : random) {
        name += digits[byte >> 4];
        name += digits[byte & 0xF];
    }
    return name;
}

IoResult<UserOnlySecurity> UserOnlySecurity::of_current_user() {
    UserOnlySecurity security;
    IoResult<std::vector<std::byte>> user = token_user();
    if (!user)
        return std::unexpected(std::move(user.error()));
    security.token_user_ = std::move(*user);
    // The SID points into `token_user_`. A moved vector keeps its buffer, so the pointer stays
    // valid after `security` is returned.
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(security.token_user_.data())->User.Sid;

    // One entry: the header of an allowing entry, whose last field is the SID's first DWORD.
    const DWORD list_size =
        sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    security.access_list_.resize(list_size);
    const auto list = reinterpret_cast<PACL>(security.access_list_.data());
    if (!::InitializeAcl(list, list_size, ACL_REVISION) ||
        !::AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, sid))
        return std::unexpected(IoError::last_os_error());

    // The descriptor is on the heap so that the pointer `attributes()` gives stays fixed when the
    // object moves.
    security.descriptor_ = std::make_unique<SECURITY_DESCRIPTOR>();
    SECURITY_DESCRIPTOR* const descriptor = security.descriptor_.get();
    // The access list is protected, so inheritable entries from a parent are not added to it.
    if (!::InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(descriptor, sid, FALSE) ||
        !::SetSecurityDescriptorDacl(descriptor, TRUE, list, FALSE) ||
        !::SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return std::unexpected(IoError::last_os_error());
    return security;
}

IoResult<ChildPipe> make_child_pipe(ChildPipeDirection direction) {
    IoResult<std::wstring> name = unpredictable_child_pipe_name();
    if (!name)
        return std::unexpected(std::move(name.error()));
    IoResult<UserOnlySecurity> security = UserOnlySecurity::of_current_user();
    if (!security)
        return std::unexpected(std::move(security.error()));
    SECURITY_ATTRIBUTES server_attributes = security->attributes();

    const bool to_child = direction == ChildPipeDirection::ToChild;
    // One instance, with the same buffer in each direction; timeout 0 means the default.
    const HANDLE server = ::CreateNamedPipeW(
        name->c_str(),
        (to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) | FILE_FLAG_OVERLAPPED |
            FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        pipe_buffer_size, pipe_buffer_size, 0, &server_attributes);
    if (server == INVALID_HANDLE_VALUE)
        return std::unexpected(IoError::last_os_error());
    // The server is owned before the client is opened, so a failed open closes it.
    ChildPipe ends{owned(server), {}};
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The client is opened with no sharing and is inheritable for the child. It uses anonymous
    // impersonation.
    const HANDLE client =
        ::CreateFileW(name->c_str(), to_child ? GENERIC_READ : GENERIC_WRITE, 0, &inheritable,
                      OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
    if (client == INVALID_HANDLE_VALUE)
        return std::unexpected(IoError::last_os_error());
    ends.child = owned(client);
    return ends;
}

} // namespace runtime
