"""When a Ctrl-C may go to programs under Wine: once the main thread of each is idle.

Wine turns a SIGINT into the console's CTRL_C_EVENT by starting the control handler's thread
from inside its signal handler, on the thread that the signal lands on, which is the main thread
unless that one blocks it. Starting a thread allocates memory, so a signal that lands while that
thread holds the C library's allocator lock makes it wait for itself for good, before any
handler of the program runs. gdb shows it so: futex_wait on main_arena in calloc, from
pthread_create, from NtCreateThreadEx, from the signal handler. On a machine whose every
processor is busy that hit a supervisor that was starting a worker (in the child of the fork
inside NtCreateUserProcess, where the allocator is not yet unlocked, while the supervisor waited
for that child), and a Ctrl-C sent while a program was still busy at its start ended it wrongly.
A person's Ctrl-C comes long after such a call; the tests send theirs once the main thread of
every program it goes to has been asleep for a moment without once running, which is how a
program that waits in its event loop, or in Sleep, looks from outside.

The script that uses it finds this module through its own path, as with end_to_end.py.
"""

import time

# How long a main thread must have stayed asleep to count as idle: long beside the short waits
# inside a call into Wine, short beside a test.
QUIET_SECONDS = 0.1


def main_thread(pid):
    """The main thread of `pid` as /proc shows it: (state, context switches), or None for a
    process that is gone."""
    task = f"/proc/{pid}/task/{pid}"
    try:
        with open(f"{task}/stat") as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
        with open(f"{task}/status") as status:
            switches = tuple(line.split()[1] for line in status if "ctxt_switches" in line)
    except OSError:
        return None
    return state, switches


def wait_until_idle(pids, timeout):
    """Waits up to `timeout` seconds until the main thread of each process in `pids` has been
    asleep for QUIET_SECONDS without being switched in; a process that is gone counts as idle."""
    deadline = time.monotonic() + timeout
    last_seen = {}
    quiet_since = {}
    while True:
        now = time.monotonic()
        idle = True
        for pid in pids:
            seen = main_thread(pid)
            if seen is None:
                continue
            state, switches = seen
            if state != "S" or last_seen.get(pid) != switches:
                quiet_since[pid] = now
            last_seen[pid] = switches
            if now - quiet_since[pid] < QUIET_SECONDS:
                idle = False
        if idle:
            return
        if now > deadline:
            raise AssertionError(
                "timed out waiting for the main threads to be idle: " +
                ", ".join(f"{pid}: {main_thread(pid)}" for pid in pids))
        time.sleep(0.005)
