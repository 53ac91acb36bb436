#include "runtime/program.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace runtime {
namespace {

// Opens /dev/null on each of the standard descriptors that the parent left closed, for reading
// on 0 and for writing on 1 and 2, before anything else is opened: otherwise the next descriptor
// that the program opens (a socket, a pipe, an eventfd of the runtime) would take that number
// and become a standard stream, and a child would inherit it as one. Each open takes the lowest
// free number, which is the closed one, since those below it are open by then.
void open_closed_standard_descriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            (void)::dup2(opened, fd);
            (void)::close(opened);
        }
    }
}

} // namespace

void prepare_process() {
    open_closed_standard_descriptors();
    std::signal(SIGPIPE, SIG_IGN);
    // A parent can leave SIGCHLD ignored (some shells and service managers do), and the system
    // then reaps every child by itself, so that no exit status can be collected.
    std::signal(SIGCHLD, SIG_DFL);
    // A parent can leave signals blocked as well: a blocked SIGINT would never reach the
    // Ctrl-C watch, nor a worker, which inherits the mask; a blocked SIGCHLD would hide the end
    // of a child. Every thread started later inherits this mask.
    sigset_t needed;
    sigemptyset(&needed);
    sigaddset(&needed, SIGINT);
    sigaddset(&needed, SIGCHLD);
    (void)::pthread_sigmask(SIG_UNBLOCK, &needed, nullptr);
}

} // namespace runtime
