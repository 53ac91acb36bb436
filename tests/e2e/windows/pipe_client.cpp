// A client of the supervisor's named pipe in its tests under Wine, where only a Windows program
// can open the pipe. It opens the pipe given as its first argument, as a client on Windows
// would, then does each of the steps given after it, in order, and writes one line for each on
// its standard output:
//
//   open    opens the pipe (waiting while every instance is taken): "connected", or
//           "refused <code>"
//   peek    looks whether the connection still stands: "open", or "closed <code>"
//   read    reads one byte, waiting for it: "data", "closed without data" when the connection
//           ends without one, or "failed <code>"
//
//   pipe_client.exe PIPE open read

#include <cstdio>
#include <string>
#include <windows.h>

namespace {

void say(const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
}

std::wstring wide(const char* text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    (void)::MultiByteToWideChar(CP_UTF8, 0, text, -1, converted.data(), size);
    converted.resize(static_cast<std::size_t>(size) - 1);
    return converted;
}

HANDLE open(const std::wstring& pipe) {
    for (;;) {
        const HANDLE handle = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_PIPE_BUSY)
            return handle;
        (void)::WaitNamedPipeW(pipe.c_str(), NMPWAIT_WAIT_FOREVER);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        say("usage: pipe_client PIPE STEP...");
        return 2;
    }
    const std::wstring pipe = wide(argv[1]);
    HANDLE connection = INVALID_HANDLE_VALUE;
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "open") {
            connection = open(pipe);
            say(connection != INVALID_HANDLE_VALUE ? "connected"
                                                   : "refused " + std::to_string(::GetLastError()));
        } else if (step == "peek") {
            DWORD waiting = 0;
            say(::PeekNamedPipe(connection, nullptr, 0, nullptr, &waiting, nullptr)
                    ? "open"
                    : "closed " + std::to_string(::GetLastError()));
        } else if (step == "read") {
            char byte = 0;
            DWORD placed = 0;
            const BOOL succeeded = ::ReadFile(connection, &byte, 1, &placed, nullptr);
            const DWORD error = succeeded ? ERROR_SUCCESS : ::GetLastError();
            if (succeeded && placed == 1)
                say("data");
            else if (succeeded || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED)
                say("closed without data");
            else
                say("failed " + std::to_string(error));
        } else {
            say("unknown step " + step);
            return 2;
        }
    }
    return 0;
}
