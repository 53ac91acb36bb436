// The pipes of a child's standard streams on Windows (child_pipe_win32.hpp): names that no other
// program can predict and a security descriptor of the current user alone. Wine enforces no
// pipe security, so what is checked is the descriptor that the pipe gives back.

#include "runtime/child_pipe_win32.hpp"

#include <aclapi.h>
#include <cwctype>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

namespace {

HANDLE native(const runtime::OwnedHandle& handle) {
    return reinterpret_cast<HANDLE>(handle.native());
}

std::vector<char> token_user() {
    HANDLE token = nullptr;
    std::vector<char> user(256);
    DWORD size = 0;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(),
                                      static_cast<DWORD>(user.size()), &size));
    (void)::CloseHandle(token);
    return user;
}

PSID sid_of(const std::vector<char>& user) {
    return reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// Checks that the pipe of `handle` is owned by the current user, whose one entry of a protected
// access list allows it all access.
void expect_current_user_alone(HANDLE handle) {
    const std::vector<char> user = token_user();
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(handle, SE_KERNEL_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &list, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(::EqualSid(owner, sid_of(user)));
    // No list at all would grant everyone access.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(::GetAce(list, 0, &entry));
    const auto ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_TRUE(::EqualSid(&ace->SidStart, sid_of(user)));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    (void)::LocalFree(descriptor);
}

TEST(ChildPipe, ANameIsThisProcessIdAnd128RandomBitsNewEachTime) {
    const std::wstring prefix =
        L"\\\\.\\pipe\\child_stdio_" + std::to_wstring(::GetCurrentProcessId()) + L"_";
    std::set<std::wstring> names;
    for (int count = 0; count < 100; ++count) {
        const runtime::IoResult<std::wstring> name = runtime::unpredictable_child_pipe_name();
        ASSERT_TRUE(name);
        ASSERT_TRUE(name->starts_with(prefix));
        const std::wstring random = name->substr(prefix.size());
        ASSERT_EQ(random.size(), 32u);
        for (const wchar_t digit : random)
            EXPECT_TRUE(std::iswxdigit(digit) && !std::iswupper(digit));
        names.insert(*name);
    }
    EXPECT_EQ(names.size(), 100u);
}

TEST(ChildPipe, BothEndsOfEitherDirectionGrantAccessToTheCurrentUserAlone) {
    for (const auto direction :
         {runtime::ChildPipeDirection::ToChild, runtime::ChildPipeDirection::FromChild}) {
        runtime::IoResult<runtime::ChildPipe> pipe = runtime::make_child_pipe(direction);
        ASSERT_TRUE(pipe);
        expect_current_user_alone(native(pipe->own));
        expect_current_user_alone(native(pipe->child));
    }
}

TEST(ChildPipe, CarriesBytesFromThisProcessToTheChildsEnd) {
    runtime::IoResult<runtime::ChildPipe> pipe =
        runtime::make_child_pipe(runtime::ChildPipeDirection::ToChild);
    ASSERT_TRUE(pipe);
    // This process's end is overlapped: the write is waited for through its event.
    OVERLAPPED overlapped{};
    overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    if (!::WriteFile(native(pipe->own), "abc", 3, nullptr, &overlapped)) {
        ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    ASSERT_TRUE(::GetOverlappedResult(native(pipe->own), &overlapped, &written, TRUE));
    (void)::CloseHandle(overlapped.hEvent);
    EXPECT_EQ(written, 3u);
    char read[3] = {};
    DWORD placed = 0;
    ASSERT_TRUE(::ReadFile(native(pipe->child), read, sizeof read, &placed, nullptr));
    EXPECT_EQ(std::string(read, placed), "abc");
    DWORD flags = 0;
    ASSERT_TRUE(::GetHandleInformation(native(pipe->child), &flags));
    EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0u);
    ASSERT_TRUE(::GetHandleInformation(native(pipe->own), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

// Another program that opens a name of the old scheme, this process's id and a count, finds no
// pipe of that name. Such a pipe would refuse the open as busy, since its one instance is
// connected at once: only "not found" tells that there is none. The counts go well past the
// pipes made in this process, these four and those of the other tests.
TEST(ChildPipe, NoPipeHasANameOfThisProcessIdAndACount) {
    std::vector<runtime::ChildPipe> pipes;
    for (int count = 0; count < 4; ++count) {
        runtime::IoResult<runtime::ChildPipe> pipe =
            runtime::make_child_pipe(runtime::ChildPipeDirection::FromChild);
        ASSERT_TRUE(pipe);
        pipes.push_back(std::move(*pipe));
    }
    for (int count = 0; count < 256; ++count) {
        const std::wstring guessed = L"\\\\.\\pipe\\child_stdio_" +
                                     std::to_wstring(::GetCurrentProcessId()) + L"_" +
                                     std::to_wstring(count);
        const HANDLE opened =
            ::CreateFileW(guessed.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = ::GetLastError();
        EXPECT_EQ(opened, INVALID_HANDLE_VALUE) << "count " << count;
        if (opened != INVALID_HANDLE_VALUE)
            (void)::CloseHandle(opened);
        else
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "count " << count;
    }
}

} // namespace
