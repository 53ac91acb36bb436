// A stand-in for the worker in the supervisor's tests under Wine, where a script or a Linux
// program started by the supervisor loses its exit code. Like the worker it takes no arguments:
// what it does comes from the variable WORKER_STAND_IN of the environment that it inherits, a
// list of steps separated by commas, one for each run, the last one for every run after it.
// Each run counts itself in the file "runs" of the current directory and first writes
// "run N" (N from 1) as a line on its standard error. The steps:
//
//   exit:<code>    ends at once with the exit code (decimal, or hexadecimal after 0x)
//   wait:<code>    ends with the exit code once a file "release<N>" is in the current directory

#include <cstdlib>
#include <fstream>
#include <string>
#include <windows.h>

namespace {

void write_error_output(const std::string& text) {
    DWORD written = 0;
    (void)::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(),
                      static_cast<DWORD>(text.size()), &written, nullptr);
}

// This run's number: one more than the count in the file "runs", which it then holds.
int count_run() {
    int before = 0;
    if (std::ifstream in("runs"); in)
        in >> before;
    std::ofstream("runs", std::ios::trunc) << before + 1 << "\n";
    return before + 1;
}

// The step of run `run` in `steps`: its item, or the last one.
std::string step_of(const std::string& steps, int run) {
    std::size_t begin = 0;
    for (int item = 1;; ++item) {
        const std::size_t end = steps.find(',', begin);
        if (item == run || end == std::string::npos)
            return steps.substr(begin, end == std::string::npos ? end : end - begin);
        begin = end + 1;
    }
}

UINT code_after(const std::string& step, std::size_t colon) {
    return static_cast<UINT>(std::strtoul(step.c_str() + colon + 1, nullptr, 0));
}

// Waits until `file` exists in the current directory: at each change of the folder, and
// every tenth of a second should a change go unnoticed.
void wait_for_file(const std::string& file) {
    const HANDLE changes =
        ::FindFirstChangeNotificationW(L".", FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    while (::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (changes == INVALID_HANDLE_VALUE) {
            ::Sleep(100);
            continue;
        }
        (void)::WaitForSingleObject(changes, 100);
        (void)::FindNextChangeNotification(changes);
    }
}

} // namespace

int main() {
    const char* given = std::getenv("WORKER_STAND_IN");
    const int run = count_run();
    const std::string step = step_of(given != nullptr ? given : "", run);
    const std::size_t colon = step.find(':');
    const std::string action = step.substr(0, colon);
    write_error_output("run " + std::to_string(run) + "\n");
    if (colon == std::string::npos) {
        write_error_output("worker_stand_in: no exit code in '" + step + "'\n");
        return 99;
    }
    const UINT code = code_after(step, colon);
    if (action == "exit")
        ::ExitProcess(code);
    if (action == "wait") {
        wait_for_file("release" + std::to_string(run));
        ::ExitProcess(code);
    }
    write_error_output("worker_stand_in: unknown step '" + step + "'\n");
    return 99;
}
