// The Windows program of the start-up test under Wine (start_up_under_wine.py). It begins with
// Ctrl-C ignored, as a program does that its parent started as the first of a new process
// group, and then prepares itself as both programs do. It writes two lines through the C
// runtime's standard output, whose mode decides what becomes of a line feed, and then waits
// without end, so that only the default handling of a Ctrl-C ends it.

#include "runtime/program.hpp"

#include <cstdio>
#include <windows.h>

int main() {
    (void)::SetConsoleCtrlHandler(nullptr, TRUE);
    runtime::prepare_process();
    (void)std::fputs("one line\nand another\r\n", stdout);
    (void)std::fflush(stdout);
    ::Sleep(INFINITE);
    return 1;
}
