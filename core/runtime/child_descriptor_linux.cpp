// A descriptor of a child process on Linux: a pidfd, readable once the child has ended.
// pidfd_open came with Linux 5.3; an older kernel, or a sandbox that filters the call, refuses
// it, and the process facility then watches SIGCHLD instead.

#include "runtime/child_exit_posix.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace runtime::child_exit {

IoResult<OwnedHandle> open_child_descriptor(pid_t pid) {
    // Called through syscall(), since this C library's declaration of pidfd_open lacks C linkage.
    OwnedHandle descriptor(::syscall(SYS_pidfd_open, pid, 0));
    if (!descriptor.valid())
        return std::unexpected(IoError::last_os_error());
    return descriptor;
}

} // namespace runtime::child_exit
