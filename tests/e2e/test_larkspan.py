"""End-to-end tests of the supervisor, larkspan, run as a real process.

The supervisor's path comes from the environment variable LARKSPAN, the real worker's, when it is
built, from VELDRAKE. Each test runs the supervisor in a temporary current directory that holds
target/debug/veldrake (a link to the real worker, or a small script standing in for one), in a
process group of its own, and ends it as a terminal does: SIGINT to the whole group. Every test
waits for conditions (a line on standard error, the Ctrl-C handler in /proc), never for a fixed
time.

The pipe name is one per user and machine: an abstract Unix socket, and those belong to a network
namespace. So the tests move into a network namespace of their own before they start anything,
and a supervisor that this user runs elsewhere on the machine (a developer's own, another test
run) neither disturbs them nor is disturbed. Where the kernel refuses the namespace, the tests say
why and run in the user's own namespace, beside each other only under CTest's lock.
"""

import errno
import os
import pwd
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import end_to_end  # noqa: E402
from end_to_end import (CRASHED, EXITED, NOT_FOUND, TERMINATING,  # noqa: E402
                        VPTR_CHECK_NEEDS_DESCRIPTORS, checks_vptrs,
                        CollectedProcess, enter_own_network_namespace, watches_ctrl_c)

LARKSPAN = os.environ["LARKSPAN"]
VELDRAKE = os.environ.get("VELDRAKE") or None
# A parent that leaves signals ignored or blocked, a descriptor open, or no pidfd calls.
WITH_START_STATE = os.environ.get("WITH_START_STATE") or None
# Seconds to wait for a condition; a smaller E2E_TIMEOUT shows a failure sooner.
TIMEOUT = int(os.environ.get("E2E_TIMEOUT", 60))


def login_name():
    try:
        return pwd.getpwuid(os.geteuid()).pw_name
    except KeyError:
        return "unknown"


PIPE_PATH = "\\\\.\\pipe\\larkspan_" + login_name() + ".sock"
PIPE_ADDRESS = b"\0" + PIPE_PATH.encode()
STARTUP_LINE = ('Server running at Name(NamedPipe("' + PIPE_PATH.replace("\\", "\\\\")
                .replace("'", "\\'") + '\\0"))\n')
# An accept that fails because the supervisor may open no further descriptor.
ACCEPT_FAILED = ('Connection Failed. Err=Os { code: 24, kind: Uncategorized, message: "Too many '
                 'open files" }\n')


# A Ctrl-C to the test process must not be ignored by the programs it starts.
signal.signal(signal.SIGINT, signal.default_int_handler)

# Made before the move, so it stays in the user's own namespace: a test binds it to the pipe name
# there, as a supervisor of this user outside the tests would hold it.
OUTSIDE_SOCKET = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
NOT_ISOLATED = enter_own_network_namespace()
if NOT_ISOLATED:
    OUTSIDE_SOCKET.close()
    sys.stderr.write("These tests share the network namespace of the user, so a supervisor of "
                     "this user that runs beside them makes them fail: " + NOT_ISOLATED + "\n")


def wait_until(condition, what):
    end_to_end.wait_until(condition, what, TIMEOUT)


class Folder:
    """A temporary current directory for one supervisor."""

    def __init__(self, test):
        self._tmp = tempfile.TemporaryDirectory(prefix="larkspan_e2e_")
        test.addCleanup(self._tmp.cleanup)
        self.path = self._tmp.name

    def join(self, relative):
        return os.path.join(self.path, relative)

    def script(self, relative, body):
        """Writes an executable shell script at `relative`."""
        path = self.join(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def link(self, relative, target):
        """Makes a symbolic link at `relative` to `target`."""
        path = self.join(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(target, path)

    def worker(self, body):
        return self.script("target/debug/veldrake", body)

    def failing_worker(self, runs):
        """A worker that counts its runs in the file runs and writes "run N": it ends with exit
        code N, but run 2 ends by SIGTERM and run `runs` exits 0."""
        return self.worker('n=$(cat runs 2>/dev/null || echo 0); n=$((n + 1)); echo $n > runs\n'
                           'echo "run $n" >&2\n'
                           f'[ $n -ge {runs} ] && exit 0\n'
                           '[ $n -eq 2 ] && kill -TERM $$\n'
                           'exit $n')

    def real_worker(self):
        """The real worker when it is built, else a stand-in that waits on its input as the real
        one does."""
        if VELDRAKE:
            self.link("target/debug/veldrake", VELDRAKE)
        else:
            self.worker('echo "[veldrake] Started...." >&2\n'
                        'echo "[veldrake] Waiting for a request...." >&2\n'
                        "exec cat > /dev/null")


class Supervisor(CollectedProcess):
    """A running larkspan whose standard error is collected as it comes."""

    def __init__(self, test, folder, start_state=(), descriptor_limit=None):
        """`start_state`: options of with_start_state, which then starts the supervisor.
        `descriptor_limit`: the number of descriptors that it may have open, and its worker."""
        parent = [WITH_START_STATE, *start_state] if start_state else []
        options = {}
        if descriptor_limit is not None:
            hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
            options["preexec_fn"] = lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                               (descriptor_limit, hard))
        super().__init__(test, parent + [LARKSPAN], TIMEOUT, cwd=folder.path, **options)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        """Ends a supervisor that is still running, so that it does not keep the pipe name from
        the next case of the same test."""
        self._kill()

    def wait_for_ctrl_c_watch(self):
        """Waits until the Ctrl-C watch is in place, or the supervisor has ended (and so will
        not show what the test waits for)."""
        wait_until(lambda: self.process.poll() is not None or watches_ctrl_c(self.process.pid),
                   "the Ctrl-C watch")

    def children(self, zombies=False):
        """The processes whose parent is the supervisor, and those that ended and were not
        reaped when `zombies` is true."""
        return [pid for pid, state, parent, _ in end_to_end.processes()
                if parent == self.process.pid and (state != "Z" or zombies)]

    def descriptors(self, pid=None):
        """The open descriptors of the supervisor, or of `pid`: number and target. One closed
        between the listing and its reading (a pipe end of a worker being started) is left out."""
        folder = f"/proc/{pid or self.process.pid}/fd"
        descriptors = {}
        for fd in os.listdir(folder):
            try:
                descriptors[int(fd)] = os.readlink(f"{folder}/{fd}")
            except FileNotFoundError:
                pass
        return descriptors

    def sockets(self):
        count = 0
        for fd in os.listdir(f"/proc/{self.process.pid}/fd"):
            try:
                count += os.readlink(f"/proc/{self.process.pid}/fd/{fd}").startswith("socket:")
            except OSError:
                pass
        return count

    def ctrl_c(self):
        """Ctrl-C as a terminal sends it: to the whole process group, the worker included."""
        self.wait_for_ctrl_c_watch()
        os.killpg(self.process.pid, signal.SIGINT)


def connect():
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.settimeout(TIMEOUT)
    client.connect(PIPE_ADDRESS)
    return client


def assert_closed_without_data(test, client):
    """The client's connection ends without a byte."""
    with client:
        test.assertEqual(client.recv(1), b"")


class StartUp(unittest.TestCase):
    def test_start_up_line_then_ctrl_c_ends_with_code_0(self):
        folder = Folder(self)
        folder.worker("exit 0")
        supervisor = Supervisor(self, folder)
        supervisor.wait_for(EXITED)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, STARTUP_LINE + EXITED + TERMINATING))

    def test_a_second_supervisor_cannot_create_the_endpoint(self):
        folder = Folder(self)
        folder.worker("exit 0")
        first = Supervisor(self, folder)
        first.wait_for(EXITED)
        second = Supervisor(self, folder)
        self.assertEqual(second.finish(), (1, 'Error: CreateListener(IO(Os { code: 98, kind: '
                                              'AddrInUse, message: "Address already in use" }))\n'))
        # The first one noticed nothing and still serves its clients.
        assert_closed_without_data(self, connect())
        first.ctrl_c()
        self.assertEqual(first.finish(), (0, STARTUP_LINE + EXITED + TERMINATING))

    def test_a_runtime_that_cannot_be_built_ends_with_code_101_before_the_endpoint(self):
        folder = Folder(self)
        folder.worker("exit 0")
        ended = subprocess.run([LARKSPAN], cwd=folder.path, capture_output=True, text=True,
                               env=dict(os.environ, RUNTIME_WORKER_THREADS="0"), timeout=TIMEOUT)
        self.assertEqual((ended.returncode, ended.stderr), (101, (
            'Failed building the Runtime: Custom { kind: InvalidInput, error: '
            '"RUNTIME_WORKER_THREADS must be a positive integer" }\n')))

    def test_with_few_descriptors_allowed_the_supervisor_ends_by_its_own_table(self):
        if checks_vptrs(LARKSPAN):
            self.skipTest(VPTR_CHECK_NEEDS_DESCRIPTORS)
        too_many = 'Os { code: 24, kind: Uncategorized, message: "Too many open files" }'
        for limit in range(4, 17):
            with self.subTest(limit=limit):
                folder = Folder(self)
                folder.real_worker()
                with Supervisor(self, folder, descriptor_limit=limit) as supervisor:
                    # It ends by itself, or runs until Ctrl-C.
                    wait_until(lambda: supervisor.process.poll() is not None
                               or "[veldrake] Waiting for a request...." in supervisor.text(),
                               lambda: f"the end or the worker at {limit}: {supervisor.text()!r}")
                    watched = watches_ctrl_c(supervisor.process.pid)
                    if supervisor.process.poll() is None:
                        os.killpg(supervisor.process.pid, signal.SIGINT)
                    code, text = supervisor.finish()
                if limit == 4:
                    # The runtime's I/O driver cannot start.
                    self.assertEqual((code, text),
                                     (101, f"Failed building the Runtime: {too_many}\n"))
                elif code == 1:
                    self.assertEqual(text, f"Error: CreateListener(IO({too_many}))\n")
                elif code == -signal.SIGINT:
                    # A Ctrl-C watch that could not be set up leaves Ctrl-C its default action.
                    self.assertFalse(watched, text)
                    self.assertTrue(text.startswith(STARTUP_LINE), text)
                else:
                    self.assertEqual(code, 0, text)
                    self.assertTrue(text.startswith(STARTUP_LINE), text)
                    self.assertTrue(text.endswith(TERMINATING), text)
                if limit == 16:
                    self.assertEqual(code, 0, text)
                    self.assertTrue(text.endswith(CRASHED + TERMINATING), text)

    @unittest.skipIf(NOT_ISOLATED, f"no network namespace of their own: {NOT_ISOLATED}")
    def test_a_supervisor_of_the_same_user_outside_the_tests_does_not_matter(self):
        try:
            OUTSIDE_SOCKET.bind(PIPE_ADDRESS)
            OUTSIDE_SOCKET.listen()
        except OSError as error:
            # The name is taken there already, by a supervisor that runs outside the tests.
            self.assertEqual(error.errno, errno.EADDRINUSE)
        self.addCleanup(OUTSIDE_SOCKET.close)
        folder = Folder(self)
        folder.worker("exit 0")
        supervisor = Supervisor(self, folder)
        supervisor.wait_for(EXITED)
        assert_closed_without_data(self, connect())
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, STARTUP_LINE + EXITED + TERMINATING))


class WorkerLookup(unittest.TestCase):
    def test_without_a_worker_the_supervisor_ends_after_its_start_up_line(self):
        cases = {
            "nothing": [],
            "only .exe files": ["target/debug/veldrake.exe", "target/release/veldrake.exe"],
            "folders at both paths": ["target/debug/veldrake/x", "target/release/veldrake/x"],
        }
        for name, files in cases.items():
            with self.subTest(name):
                folder = Folder(self)
                for relative in files:
                    folder.script(relative, "exit 0")
                self.assertEqual(Supervisor(self, folder).finish(),
                                 (1, STARTUP_LINE + NOT_FOUND))

    def test_debug_is_taken_before_release_and_a_folder_does_not_count(self):
        # Each case: the scripts, each saying which folder it is in; the links and their targets;
        # the folder whose worker is taken.
        cases = {
            "both files": (["target/debug/veldrake", "target/release/veldrake"], {}, "debug"),
            "a folder at the debug path": (["target/debug/veldrake/x", "target/release/veldrake"],
                                           {}, "release"),
            "a link to a file, a broken link at the debug path": (
                ["target/release/real"],
                {"target/release/veldrake": "real", "target/debug/veldrake": "missing"},
                "release"),
        }
        for name, (files, links, taken) in cases.items():
            with self.subTest(name):
                folder = Folder(self)
                for relative in files:
                    kind = relative.split("/")[1]
                    folder.script(relative, f'echo "{kind} worker" >&2\nexit 0')
                for relative, target in links.items():
                    folder.link(relative, target)
                supervisor = Supervisor(self, folder)
                supervisor.wait_for(EXITED)
                supervisor.ctrl_c()
                self.assertEqual(supervisor.finish(),
                                 (0, STARTUP_LINE + f"{taken} worker\n" + EXITED + TERMINATING))


def lowest_free_descriptor(descriptors):
    """The number the kernel gives the next descriptor of a process with these open."""
    return next(fd for fd in range(len(descriptors) + 1) if fd not in descriptors)


class Restarts(unittest.TestCase):
    def test_a_worker_that_exits_0_is_not_restarted_and_clients_are_still_closed(self):
        folder = Folder(self)
        folder.worker('echo "worker started" >&2\nexit 0')
        supervisor = Supervisor(self, folder)
        supervisor.wait_for(EXITED)
        # Connected and closed at once: handled without a failure line.
        connect().close()
        for _ in range(2):
            assert_closed_without_data(self, connect())
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(),
                         (0, STARTUP_LINE + "worker started\n" + EXITED + TERMINATING))

    def test_each_failure_gives_one_crash_line_and_one_relaunch(self):
        folder = Folder(self)
        folder.failing_worker(runs=4)
        supervisor = Supervisor(self, folder)
        supervisor.wait_for(EXITED)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, STARTUP_LINE
                                               + "run 1\n" + CRASHED
                                               + "run 2\n" + CRASHED
                                               + "run 3\n" + CRASHED
                                               + "run 4\n" + EXITED + TERMINATING))

    def test_a_worker_removed_after_the_lookup_ends_the_supervisor_with_code_0(self):
        folder = Folder(self)
        folder.worker('rm -f "$0"\nexit 1')
        self.assertEqual(Supervisor(self, folder).finish(), (0, STARTUP_LINE + CRASHED
            + 'Unable to start veldrake at "./target/debug/veldrake". Err=Os { code: 2, kind: '
              'NotFound, message: "No such file or directory" }! Exiting...\n' + TERMINATING))

    def test_a_failed_accept_is_reported_and_the_next_accept_starts_at_once(self):
        if checks_vptrs(LARKSPAN):
            self.skipTest(VPTR_CHECK_NEEDS_DESCRIPTORS)
        folder = Folder(self)
        folder.worker("exit 0")
        supervisor = Supervisor(self, folder)
        supervisor.wait_for(EXITED)
        # The Ctrl-C watch has its descriptor before the limit is lowered.
        supervisor.wait_for_ctrl_c_watch()
        pid = supervisor.process.pid
        limits = resource.prlimit(pid, resource.RLIMIT_NOFILE)
        # A new descriptor takes the lowest free number, so with the soft limit there none can be
        # made and no accept takes a connection. One closed meanwhile frees a lower number.
        while True:
            lowest = lowest_free_descriptor(supervisor.descriptors())
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (lowest, limits[1]))
            if lowest_free_descriptor(supervisor.descriptors()) >= lowest:
                break
        waiting = connect()
        self.addCleanup(waiting.close)
        supervisor.wait_for(ACCEPT_FAILED)
        resource.prlimit(pid, resource.RLIMIT_NOFILE, limits)
        assert_closed_without_data(self, waiting)
        assert_closed_without_data(self, connect())
        supervisor.ctrl_c()
        code, text = supervisor.finish()
        self.assertEqual(code, 0)
        # Each accept started while the limit was low failed at once, with a line of its own.
        start, end = STARTUP_LINE + EXITED, TERMINATING
        self.assertTrue(text.startswith(start) and text.endswith(end), text[:300] + text[-300:])
        failures = text[len(start):-len(end)]
        self.assertTrue(failures.startswith(ACCEPT_FAILED), failures[:300])
        self.assertEqual(failures.replace(ACCEPT_FAILED, ""), "")


class WhileAWorkerRuns(unittest.TestCase):
    def test_ctrl_c_ends_the_worker_and_starts_no_new_one(self):
        folder = Folder(self)
        folder.real_worker()
        supervisor = Supervisor(self, folder)
        supervisor.wait_for("[veldrake] Waiting for a request....")
        workers = supervisor.children()
        self.assertEqual(len(workers), 1)
        supervisor.ctrl_c()
        code, text = supervisor.finish()
        self.assertEqual(code, 0)
        self.assertTrue(text.startswith(STARTUP_LINE), text)
        self.assertTrue(text.endswith(CRASHED + TERMINATING), text)
        self.assertEqual(text.count("[veldrake] Started...."), 1, text)
        self.assertFalse(os.path.exists(f"/proc/{workers[0]}"), "the worker still runs")

    def test_a_client_stays_connected_until_the_worker_ends(self):
        folder = Folder(self)
        folder.worker('echo "worker started" >&2\nexec cat > /dev/null')
        supervisor = Supervisor(self, folder)
        supervisor.wait_for("worker started")
        [worker] = supervisor.children()
        client = connect()
        # The supervisor holds the accepted connection beside its listening socket.
        wait_until(lambda: supervisor.sockets() == 2, "the accepted connection")
        client.setblocking(False)
        with self.assertRaises(BlockingIOError):
            client.recv(1)
        client.settimeout(TIMEOUT)
        os.kill(worker, signal.SIGTERM)
        assert_closed_without_data(self, client)
        supervisor.wait_for("worker started", count=2)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, STARTUP_LINE + "worker started\n" + CRASHED
                                               + "worker started\n" + CRASHED + TERMINATING))


def signal_bits(pid, field):
    """The set of signals in a mask of /proc/PID/status: SigBlk, SigIgn, SigCgt."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                mask = int(line.split()[1], 16)
                return {number for number in range(1, 65) if mask & (1 << (number - 1))}
    return set()


def cpu_seconds(pid):
    """The processor time that every thread of the process has used so far, in seconds: from
    /proc/PID/task/TID/schedstat (nanoseconds) where the kernel keeps it, else from the clock
    ticks of /proc/PID/stat."""
    total = 0.0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0]) / 1e9
                continue
        except (OSError, IndexError, ValueError):
            pass
        with open(f"/proc/{pid}/task/{task}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return total


def read_syscall_number():
    """The number of read(2) on this machine, as /proc/PID/syscall shows it: the first field of
    /proc/self/syscall, which this process reads with that very call."""
    fd = os.open("/proc/self/syscall", os.O_RDONLY)
    try:
        return os.read(fd, 256).split()[0]
    finally:
        os.close(fd)


def wait_for_read_of_standard_input(pid, name):
    """Waits until the process runs the program `name` (its comm in /proc) and sleeps in a read of
    its standard input. Only then is it done starting: between the exec and that read, the loader
    and the program open and close descriptors of their own (the libraries, the locale)."""
    read = read_syscall_number()

    def reads_it():
        with open(f"/proc/{pid}/comm") as comm:
            if comm.read() != name + "\n":
                return False
        with open(f"/proc/{pid}/syscall", "rb") as syscall:
            return syscall.read().split()[:2] == [read, b"0x0"]
    wait_until(reads_it, f"{name} reading its standard input")


def access_mode(pid, fd):
    """"r" or "w": how descriptor `fd` of the process is open (the flags of /proc/PID/fdinfo)."""
    with open(f"/proc/{pid}/fdinfo/{fd}") as info:
        for line in info:
            if line.startswith("flags:"):
                return {os.O_RDONLY: "r", os.O_WRONLY: "w"}.get(int(line.split()[1], 8) & 3, "rw")
    return ""


@unittest.skipUnless(WITH_START_STATE, "with_start_state is not built")
class StartStates(unittest.TestCase):
    """What the supervisor promises holds whatever state its parent left it in."""

    def test_only_a_failure_exit_is_restarted_and_no_ended_worker_is_left_unreaped(self):
        cases = {
            # The system would reap every child itself, and no exit could be waited for.
            "SIGCHLD ignored": ["--ignore", "SIGCHLD"],
            # As on kernels before 5.3 and 5.4: the exit is noticed through SIGCHLD, which must
            # then not be blocked, nor in the worker, which would inherit the mask.
            "no pidfd": ["--no-pidfd"],
            "no pidfd, SIGCHLD blocked": ["--no-pidfd", "--block", "SIGCHLD"],
        }
        for name, start_state in cases.items():
            with self.subTest(name):
                folder = Folder(self)
                folder.failing_worker(runs=3)
                with Supervisor(self, folder, start_state) as supervisor:
                    supervisor.wait_for(EXITED)
                    self.assertEqual(supervisor.children(zombies=True), [])
                    supervisor.ctrl_c()
                    self.assertEqual(supervisor.finish(), (0, STARTUP_LINE
                                                           + "run 1\n" + CRASHED
                                                           + "run 2\n" + CRASHED
                                                           + "run 3\n" + EXITED + TERMINATING))

    def test_ctrl_c_ends_the_supervisor_and_its_worker_whatever_the_parent_left(self):
        cases = {
            "SIGINT blocked": ["--block", "SIGINT"],
            "SIGINT blocked and ignored": ["--block", "SIGINT", "--ignore", "SIGINT"],
            # The worker's end and the Ctrl-C keep their order when SIGCHLD tells of the end.
            "no pidfd": ["--no-pidfd"],
        }
        for name, start_state in cases.items():
            with self.subTest(name):
                folder = Folder(self)
                folder.real_worker()
                with Supervisor(self, folder, start_state) as supervisor:
                    supervisor.wait_for("[veldrake] Waiting for a request....")
                    [worker] = supervisor.children()
                    self.assertNotIn(signal.SIGINT, signal_bits(worker, "SigBlk"))
                    self.assertNotIn(signal.SIGINT, signal_bits(worker, "SigIgn"))
                    supervisor.ctrl_c()
                    code, text = supervisor.finish()
                    self.assertEqual(code, 0)
                    self.assertTrue(text.endswith(CRASHED + TERMINATING), text)
                    self.assertFalse(os.path.exists(f"/proc/{worker}"), "the worker still runs")

    def test_without_pidfds_the_supervisor_sleeps_while_its_worker_runs(self):
        # Where the end of a worker is noticed through SIGCHLD, the wake-up that the first
        # worker's end left behind must not keep waking the wait for the second one.
        folder = Folder(self)
        folder.worker('n=$(cat runs 2>/dev/null || echo 0); n=$((n + 1)); echo $n > runs\n'
                      '[ $n -eq 1 ] && exit 1\n'
                      'echo "worker started" >&2\n'
                      'exec cat > /dev/null')
        with Supervisor(self, folder, ["--no-pidfd"]) as supervisor:
            supervisor.wait_for("worker started")
            before = cpu_seconds(supervisor.process.pid)
            # Not a wait for a condition: the span over which a sleeping supervisor uses next to
            # no processor time and a spinning one uses a large part of a processor.
            time.sleep(0.5)
            used = cpu_seconds(supervisor.process.pid) - before
            self.assertLess(used, 0.025, f"{used * 1000:.1f} ms of processor time in 500 ms")
            supervisor.ctrl_c()
            self.assertEqual(supervisor.finish(), (0, STARTUP_LINE + CRASHED + "worker started\n"
                                                   + CRASHED + TERMINATING))

    def test_closed_standard_descriptors_are_dev_null_for_the_supervisor_and_its_worker(self):
        folder = Folder(self)
        folder.worker("exec cat")
        closed = ["--close", "0", "--close", "1", "--close", "2"]
        with Supervisor(self, folder, closed) as supervisor:
            supervisor.wait_for_ctrl_c_watch()
            pid = supervisor.process.pid
            standard = {0: ("/dev/null", "r"), 1: ("/dev/null", "w"), 2: ("/dev/null", "w")}
            descriptors = supervisor.descriptors()
            self.assertEqual({fd: (descriptors.get(fd), access_mode(pid, fd)) for fd in standard},
                             standard, descriptors)
            # Its own descriptors, the listening socket among them, are above them.
            self.assertTrue(any(target.startswith("socket:") for fd, target in descriptors.items()
                                if fd > 2), descriptors)
            wait_until(lambda: len(supervisor.children()) == 1, "the worker")
            [worker] = supervisor.children()
            wait_for_read_of_standard_input(worker, "cat")
            streams = supervisor.descriptors(worker)
            self.assertEqual(sorted(streams), [0, 1, 2], streams)
            self.assertTrue(streams[0].startswith("pipe:") and streams[1].startswith("pipe:"),
                            streams)
            self.assertEqual(streams[2], "/dev/null")
            supervisor.ctrl_c()
            # Every line went to /dev/null.
            self.assertEqual(supervisor.finish(), (0, ""))

    def test_the_worker_gets_its_standard_streams_and_no_descriptor_the_supervisor_inherited(self):
        folder = Folder(self)
        folder.worker('echo "worker started" >&2\nexec cat')
        supervisor = Supervisor(self, folder, ["--keep-open"])
        supervisor.wait_for("worker started")
        inherited = [fd for fd, target in supervisor.descriptors().items()
                     if fd > 2 and target == "/dev/null"]
        self.assertEqual(len(inherited), 1, supervisor.descriptors())
        [worker] = supervisor.children()
        wait_for_read_of_standard_input(worker, "cat")
        self.assertEqual(sorted(supervisor.descriptors(worker)), [0, 1, 2])
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, STARTUP_LINE + "worker started\n" + CRASHED
                                               + TERMINATING))


if __name__ == "__main__":
    unittest.main()
