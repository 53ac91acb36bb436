"""End-to-end tests of the supervisor's Windows build, larkspan.exe, run under Wine.

Each test runs larkspan.exe in a temporary current directory that holds target/debug/veldrake:
the real worker (a copy of the Windows tree), or worker_stand_in.exe standing in for a worker
that exits or crashes as told, since Wine loses the exit code of a Linux script. The supervisor
runs in a process group of its own, and a test ends it as a terminal does: SIGINT to the whole
group, which Wine hands to every program in it as CTRL_C_EVENT, sent once every program of the
group is idle (a Ctrl-C that lands in the middle of a call into Wine can hang a program there). Pipe clients are
pipe_client.exe, which opens the pipe with CreateFileW as a Windows client does.

Wine takes the login name from USER: each group of cases sets a name of its own, so the groups
have a pipe name each and run side by side, and the names have capitals and a quote, which the
start-up line shows. Wine always catches SIGINT, so nothing outside shows when the supervisor's
Ctrl-C watch is in place: it is set up in the supervisor's first turns, before a worker that it
started has written a line, and the tests wait for such a line before a Ctrl-C.

What Wine does otherwise than Windows, where a case meets it: a program that Ctrl-C ends without
a handler of its own exits with 0 (Windows: 0xC000013A); message texts are Wine's; a second
supervisor of the same user is not refused, since Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE, so
no case shows that refusal.
"""

import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from under_wine import (STAND_IN, SUPERVISOR, TIMEOUT, TREE, WINE, PipeClient, ctrl_c_to_group,
                        environment, processes_in_group, temporary_folder, wait_until)
from end_to_end import CRASHED, EXITED, NOT_FOUND, TERMINATING, CollectedProcess  # noqa: E402


def pipe_path(user):
    return "\\\\.\\pipe\\larkspan_" + user + ".sock"


def startup_line(user):
    escaped = pipe_path(user).replace("\\", "\\\\").replace("'", "\\'")
    return 'Server running at Name(NamedPipe("' + escaped + '\\0"))\n'


def run_line(number):
    return f"run {number}\n"


class Folder:
    """The current directory of one supervisor: a temporary folder, or `path`."""

    def __init__(self, test, path=None):
        self.path = path or temporary_folder(test)

    def join(self, relative):
        return os.path.join(self.path, *relative.split("/"))

    def stand_in(self, relative="target/debug/veldrake"):
        os.makedirs(os.path.dirname(self.join(relative)), exist_ok=True)
        shutil.copy2(STAND_IN, self.join(relative))

    def runs(self):
        """How many times a stand-in has started here."""
        with open(self.join("runs")) as runs:
            return int(runs.read())

    def release(self, run):
        """Lets the stand-in's run `run` that waits end."""
        open(self.join(f"release{run}"), "w").close()


class Supervisor(CollectedProcess):
    """A running larkspan.exe whose standard error is collected as it comes."""

    def __init__(self, test, folder, steps="", program=SUPERVISOR):
        """`steps`: what the stand-in worker does at each run (worker_stand_in.cpp)."""
        self.user = test.user
        super().__init__(test, [WINE, program], TIMEOUT, cwd=folder.path,
                         env=environment(USER=self.user, WORKER_STAND_IN=steps))

    def client(self, test, *steps):
        return PipeClient(test, pipe_path(self.user), *steps)

    def ctrl_c(self):
        """Ctrl-C as a terminal sends it: to the whole process group, the worker included, once
        the supervisor and the worker are idle. One that lands while a program is inside a call
        into Wine can hang that program for good (tests/support/wine_idle.py)."""
        ctrl_c_to_group(self.process.pid)


class SupervisorCase(unittest.TestCase):
    def setUp(self):
        self.user = "Wine'" + type(self).__name__
        self.startup = startup_line(self.user)

    def assert_closed_without_data(self, supervisor):
        client = supervisor.client(self, "open", "read")
        self.assertEqual(client.finish(), ["connected", "closed without data"])


class StartUp(SupervisorCase):
    def test_start_up_line_then_ctrl_c_ends_with_code_0(self):
        folder = Folder(self)
        folder.stand_in()
        supervisor = Supervisor(self, folder, "exit:0")
        supervisor.wait_for(EXITED)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(),
                         (0, self.startup + run_line(1) + EXITED + TERMINATING))

    def test_a_runtime_that_cannot_be_built_ends_with_code_101_before_the_endpoint(self):
        folder = Folder(self)
        folder.stand_in()
        ended = subprocess.run([WINE, SUPERVISOR], cwd=folder.path, capture_output=True,
                               text=True, timeout=TIMEOUT,
                               env=environment(USER=self.user, RUNTIME_WORKER_THREADS="0"))
        self.assertEqual((ended.returncode, ended.stderr), (101, (
            'Failed building the Runtime: Custom { kind: InvalidInput, error: '
            '"RUNTIME_WORKER_THREADS must be a positive integer" }\n')))


class WorkerLookup(SupervisorCase):
    def test_without_a_worker_the_supervisor_ends_after_its_start_up_line(self):
        cases = {
            "nothing": [],
            # The lookup adds no extension.
            "only .exe files": ["target/debug/veldrake.exe", "target/release/veldrake.exe"],
            "folders at both paths": ["target/debug/veldrake/x", "target/release/veldrake/x"],
        }
        for name, files in cases.items():
            with self.subTest(name):
                folder = Folder(self)
                for relative in files:
                    folder.stand_in(relative)
                self.assertEqual(Supervisor(self, folder, "exit:0").finish(),
                                 (1, self.startup + NOT_FOUND))

    def test_debug_is_taken_before_release_and_a_folder_does_not_count(self):
        # What is not taken is no program: started, it would end the supervisor with "Unable
        # to start veldrake".
        cases = {
            "both files": ("target/debug/veldrake", "target/release/veldrake"),
            "a folder at the debug path": ("target/release/veldrake", "target/debug/veldrake/x"),
        }
        for name, (taken, not_taken) in cases.items():
            with self.subTest(name):
                folder = Folder(self)
                folder.stand_in(taken)
                os.makedirs(os.path.dirname(folder.join(not_taken)), exist_ok=True)
                open(folder.join(not_taken), "w").close()
                supervisor = Supervisor(self, folder, "exit:0")
                supervisor.wait_for(EXITED)
                supervisor.ctrl_c()
                self.assertEqual(supervisor.finish(),
                                 (0, self.startup + run_line(1) + EXITED + TERMINATING))


class Restarts(SupervisorCase):
    def test_a_worker_that_exits_0_is_not_restarted_and_clients_are_still_closed(self):
        folder = Folder(self)
        folder.stand_in()
        supervisor = Supervisor(self, folder, "exit:0")
        supervisor.wait_for(EXITED)
        # Connected and closed at once: handled without a failure line.
        self.assertEqual(supervisor.client(self, "open").finish(), ["connected"])
        for _ in range(2):
            self.assert_closed_without_data(supervisor)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(),
                         (0, self.startup + run_line(1) + EXITED + TERMINATING))

    def test_each_failure_gives_one_crash_line_and_one_relaunch(self):
        folder = Folder(self)
        folder.stand_in()
        # An exit code, an access violation's code, another exit code, then success.
        supervisor = Supervisor(self, folder, "exit:1,exit:0xC0000005,exit:3,exit:0")
        supervisor.wait_for(EXITED)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, self.startup
                                               + run_line(1) + CRASHED
                                               + run_line(2) + CRASHED
                                               + run_line(3) + CRASHED
                                               + run_line(4) + EXITED + TERMINATING))

    def test_a_worker_removed_after_the_lookup_ends_the_supervisor_with_code_0(self):
        folder = Folder(self)
        folder.stand_in()
        supervisor = Supervisor(self, folder, "wait:1")
        supervisor.wait_for(run_line(1))
        os.remove(folder.join("target/debug/veldrake"))
        folder.release(1)
        # Wine's text of ERROR_FILE_NOT_FOUND; Windows says "The system cannot find the file
        # specified."
        self.assertEqual(supervisor.finish(), (0, self.startup + run_line(1) + CRASHED
            + 'Unable to start veldrake at "./target/debug/veldrake". Err=Os { code: 2, kind: '
              'NotFound, message: "File not found." }! Exiting...\n' + TERMINATING))


class WhileAWorkerRuns(SupervisorCase):
    def test_a_client_stays_connected_until_the_worker_ends(self):
        folder = Folder(self)
        folder.stand_in()
        supervisor = Supervisor(self, folder, "wait:1,exit:0")
        supervisor.wait_for(run_line(1))
        client = supervisor.client(self, "open", "peek", "read")
        self.assertEqual([client.next_line(), client.next_line()], ["connected", "open"])
        folder.release(1)
        self.assertEqual(client.finish(), ["closed without data"])
        supervisor.wait_for(EXITED)
        supervisor.ctrl_c()
        self.assertEqual(supervisor.finish(), (0, self.startup + run_line(1) + CRASHED
                                               + run_line(2) + EXITED + TERMINATING))

    def test_the_tree_copied_elsewhere_serves_the_pipe_and_ends_with_its_worker_at_ctrl_c(self):
        # Wine ends the worker with 0 at Ctrl-C, so its end is no crash here and queues no
        # relaunch. On Windows the worker's end (0xC000013A) is a crash whose relaunch is
        # discarded when the Ctrl-C has reached the supervisor's loop first; under Wine that
        # order is the usual one but not certain (the two come as near as a millisecond), so no
        # case here leans on it.
        tree = os.path.join(temporary_folder(self), "larkspan tree")
        shutil.copytree(TREE, tree)
        supervisor = Supervisor(self, Folder(self, tree),
                                program=os.path.join(tree, "larkspan.exe"))
        supervisor.wait_for("[veldrake] Waiting for a request....")
        self.assertEqual(len(processes_in_group(supervisor.process.pid)), 2)
        # A client that comes while the worker runs stays connected until the worker ends.
        client = supervisor.client(self, "open", "peek", "read")
        self.assertEqual([client.next_line(), client.next_line()], ["connected", "open"])
        supervisor.ctrl_c()
        code, text = supervisor.finish()
        self.assertEqual(client.finish(), ["closed without data"])
        self.assertEqual(code, 0)
        self.assertTrue(text.startswith(self.startup), text)
        self.assertTrue(text.endswith(EXITED + TERMINATING), text)
        self.assertEqual(text.count("[veldrake] Started...."), 1, text)
        self.assertEqual(processes_in_group(supervisor.process.pid), [])


if __name__ == "__main__":
    unittest.main()
