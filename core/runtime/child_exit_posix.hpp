#pragma once

// How the process facility learns that a child has ended: a descriptor that becomes readable
// then, and the reaping of children that were released before their exit was collected. Used by
// process_linux.cpp only.

#include "runtime/io_error.hpp"
#include "runtime/owned_handle.hpp"
#include "runtime/signal_wake_ups_linux.hpp"

#include <sys/types.h>

namespace runtime::child_exit {

// Installs the process's SIGCHLD handler, which reaps the children left to it by
// `reap_when_ended` and wakes the descriptors of `exit_notifications`. Done once; later calls do
// nothing. It must be in place before the first child starts.
[[nodiscard]] IoResult<void> watch_child_exits();

// A descriptor of the child `pid` itself, which becomes readable when it ends, or the error that
// says why the system gives none.
[[nodiscard]] IoResult<OwnedHandle> open_child_descriptor(pid_t pid);

// A wake-up of the waiter's own that SIGCHLD writes, every time after it was taken: the way to
// notice the end of a child where the system gives no descriptor of the child itself. It wakes
// for the end of any child, so the waiter drains it and looks at its own child each time.
[[nodiscard]] IoResult<SignalWakeUps::WakeUp> exit_notifications();

// Leaves `pid`, a child of this process whose exit has not been collected, to be reaped when it
// ends: at once if it has ended already, else by the SIGCHLD handler. The child is not stopped.
void reap_when_ended(pid_t pid);

} // namespace runtime::child_exit
