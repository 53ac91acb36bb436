// The child program of the process tests on Windows, where a script or a Linux program started
// under Wine loses its exit code. It takes no arguments: what it does comes from the variable
// PROCESS_STAND_IN of the environment that it inherits.
//
//   exit:<code>  ends at once with the exit code (decimal, or hexadecimal after 0x)
//   read         reads its standard input to its end, then ends with 0; with the error's code
//                when a read fails otherwise
//   report       writes on its standard error what it was given, reads its standard input to
//                its end, then writes "input ended" there and ends with 0
//   security     writes on its standard error, one line each for its standard input and output,
//                the security descriptor of the pipe (GetSecurityInfo on the handle), then ends
//                with 0: its owner, each entry of its access list, and whether the list is
//                protected, with "user" for the user of this process's token and other SIDs in
//                their string form:
//                  input: owner user; allowed user 0x1f01ff; protected
//                A pipe with no access list (which grants everyone access) shows "no access list".

#include <aclapi.h>
#include <cstdio>
#include <cstdlib>
#include <sddl.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Reads standard input until its end: a read of nothing, or the writer gone. Gives 0 then, else
// the error's code.
DWORD read_to_end() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(input, buffer, sizeof buffer, &read, nullptr))
            return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : ::GetLastError();
        if (read == 0)
            return 0;
    }
}

void write_error_output(const std::string& text) {
    DWORD written = 0;
    (void)::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(),
                      static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string kind_of(DWORD standard_handle) {
    switch (::GetFileType(::GetStdHandle(standard_handle))) {
    case FILE_TYPE_PIPE:
        return "pipe";
    case FILE_TYPE_DISK:
        return "file";
    case FILE_TYPE_CHAR:
        return "character device";
    default:
        return "none";
    }
}

// One line each: the number of arguments, the current directory (as UTF-8) and what the standard
// input and output are.
std::string report(int arguments) {
    wchar_t directory[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, directory);
    char utf8[4 * MAX_PATH];
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, directory, static_cast<int>(length), utf8,
                                           sizeof utf8, nullptr, nullptr);
    return "arguments: " + std::to_string(arguments) + "\n" +
           "directory: " + std::string(utf8, size) + "\n" + "input: " + kind_of(STD_INPUT_HANDLE) +
           "\n" + "output: " + kind_of(STD_OUTPUT_HANDLE) + "\n";
}

// The user of this process's token, whose SID the pipes' descriptors are compared with.
std::vector<char> token_user() {
    HANDLE token = nullptr;
    std::vector<char> user(256);
    DWORD size = 0;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) ||
        !::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()),
                               &size))
        user.clear();
    if (token != nullptr)
        (void)::CloseHandle(token);
    return user;
}

std::string name_of(PSID sid, const std::vector<char>& user) {
    if (sid == nullptr)
        return "none";
    if (!user.empty() &&
        ::EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid))
        return "user";
    LPSTR text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text))
        return "unreadable SID";
    std::string name = text;
    (void)::LocalFree(text);
    return name;
}

std::string hexadecimal(DWORD value) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    return text;
}

std::string security_of(DWORD standard_handle, const std::vector<char>& user) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD failed = ::GetSecurityInfo(::GetStdHandle(standard_handle), SE_KERNEL_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &list, nullptr, &descriptor);
    if (failed != ERROR_SUCCESS)
        return "GetSecurityInfo failed with " + std::to_string(failed);
    std::string text = "owner " + name_of(owner, user);
    if (list == nullptr)
        text += "; no access list";
    for (DWORD index = 0; list != nullptr && index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(list, index, &entry)) {
            text += "; unreadable entry";
            continue;
        }
        const auto header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
            header->AceType == ACCESS_DENIED_ACE_TYPE) {
            // Both kinds share the layout of ACCESS_ALLOWED_ACE.
            const auto ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            text += std::string(header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "; allowed "
                                                                           : "; denied ") +
                    name_of(&ace->SidStart, user) + " " + hexadecimal(ace->Mask);
        } else {
            text += "; entry of type " + std::to_string(header->AceType);
        }
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
        (control & SE_DACL_PROTECTED) != 0)
        text += "; protected";
    (void)::LocalFree(descriptor);
    return text;
}

} // namespace

int main(int argc, char**) {
    const char* given = std::getenv("PROCESS_STAND_IN");
    const std::string task = given != nullptr ? given : "";
    if (task.starts_with("exit:"))
        ::ExitProcess(static_cast<UINT>(std::strtoul(task.c_str() + 5, nullptr, 0)));
    if (task == "read")
        ::ExitProcess(read_to_end());
    if (task == "report") {
        write_error_output(report(argc - 1));
        const DWORD ended = read_to_end();
        write_error_output("input ended\n");
        ::ExitProcess(ended);
    }
    if (task == "security") {
        const std::vector<char> user = token_user();
        write_error_output("input: " + security_of(STD_INPUT_HANDLE, user) + "\n" +
                           "output: " + security_of(STD_OUTPUT_HANDLE, user) + "\n");
        ::ExitProcess(0);
    }
    write_error_output("process_stand_in: unknown task '" + task + "'\n");
    return 99;
}
