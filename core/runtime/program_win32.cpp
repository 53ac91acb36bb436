// Program start-up on Windows.

#include "runtime/program.hpp"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace runtime {

void prepare_process() {
    // The C runtime's text mode would write a carriage return before every line feed; in binary
    // mode what a program writes keeps its bytes, so a "\r\n" stays two.
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    // A process can start with Ctrl-C ignored: its parent ignored it, or started it as the first
    // of a new process group. Ctrl-C then reaches neither its own console handler nor, since
    // children inherit the setting, the programs that it starts.
    (void)::SetConsoleCtrlHandler(nullptr, FALSE);
}

} // namespace runtime
