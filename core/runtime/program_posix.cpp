#include "runtime/program.hpp"

#include <csignal>
#include <pthread.h>

namespace runtime {

void prepare_process() {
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
