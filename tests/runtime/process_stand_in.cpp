// The child program of the process tests on Windows, where a script or a Linux program started
// under Wine loses its exit code. It takes no arguments: what it does comes from the variable
// PROCESS_STAND_IN of the environment that it inherits.
//
//   exit:<code>  ends at once with the exit code (decimal, or hexadecimal after 0x)
//   read         reads its standard input to its end, then ends with 0; with the error's code
//                when a read fails otherwise
//   report       writes on its standard error what it was given, reads its standard input to
//                its end, then writes "input ended" there and ends with 0

#include <cstdlib>
#include <string>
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
    write_error_output("process_stand_in: unknown task '" + task + "'\n");
    return 99;
}
