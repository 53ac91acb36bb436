"""What the end-to-end tests under Wine share: the Windows programs, how to start them with Wine,
temporary folders, the processes of a group and the texts of both programs; the wire format
comes from tests/support/end_to_end.py.

The environment names the programs: WINE (Wine's loader), WINDOWS_TREE (the Windows tree:
larkspan.exe, and target/debug with the worker, tovAPI.dll and GLSL/), WORKER_STAND_IN_EXE and
PIPE_CLIENT_EXE; WINEPREFIX holds the Wine session that CTest keeps running for the tests.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import end_to_end  # noqa: E402
import wine_idle  # noqa: E402
# The worker's lines and answer, and packets, as the Linux tests write them.
from end_to_end import CONSTRUCTOR_LINE, DESTRUCTOR_LINE, RESPONSE, packet, request  # noqa: E402,F401

WINE = os.environ["WINE"]
TREE = os.environ["WINDOWS_TREE"]
WORKER_FOLDER = os.path.join(TREE, "target", "debug")
WORKER = os.path.join(WORKER_FOLDER, "veldrake.exe")
SUPERVISOR = os.path.join(TREE, "larkspan.exe")
STAND_IN = os.environ["WORKER_STAND_IN_EXE"]
PIPE_CLIENT = os.environ["PIPE_CLIENT_EXE"]
# Seconds to wait for a condition or a program; a smaller E2E_TIMEOUT shows a failure sooner.
TIMEOUT = int(os.environ.get("E2E_TIMEOUT", 60))

def environment(**extra):
    env = {k: v for k, v in os.environ.items() if k != "RUNTIME_WORKER_THREADS"}
    env.update(extra)
    return env


def windows_path(path):
    """The path as Wine shows a Linux path to a Windows program: on drive Z:, with backslashes."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def path_form(text):
    """The printed form of a path: in double quotes, backslash and quotes escaped."""
    out = '"'
    for char in text:
        out += "\\" + char if char in '\\"\'' else char
    return out + '"'


def temporary_folder(test):
    folder = tempfile.mkdtemp(prefix="wine_e2e_")
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def place_worker(folder, library=True, resources=True):
    """Copies the real worker (as veldrake.exe and veldrake), with tovAPI.dll and GLSL/ unless
    told otherwise, into `folder`; gives the path of veldrake.exe."""
    os.makedirs(folder, exist_ok=True)
    for name in ["veldrake.exe", "veldrake"] + (["tovAPI.dll"] if library else []):
        shutil.copy2(os.path.join(WORKER_FOLDER, name), os.path.join(folder, name))
    if resources:
        shutil.copytree(os.path.join(WORKER_FOLDER, "GLSL"), os.path.join(folder, "GLSL"))
    return os.path.join(folder, "veldrake.exe")


def wait_until(condition, what):
    end_to_end.wait_until(condition, what, TIMEOUT)


def processes_in_group(group):
    """The processes of the process group `group`."""
    return [pid for pid, state, _, in_group in end_to_end.processes()
            if in_group == group and state != "Z"]


def ctrl_c_to_group(group):
    """Ctrl-C as a terminal sends it, SIGINT to the whole process group, once the main thread of
    every program in it is idle (tests/support/wine_idle.py says why)."""
    wine_idle.wait_until_idle(processes_in_group(group), TIMEOUT)
    os.killpg(group, signal.SIGINT)


class PipeClient:
    """pipe_client.exe under Wine, doing `steps` on the pipe `path`; its lines come as it writes
    them."""

    def __init__(self, test, path, *steps):
        self.process = subprocess.Popen([WINE, PIPE_CLIENT, path, *steps],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        text=True)
        test.addCleanup(self._end)

    def next_line(self):
        return self.process.stdout.readline().rstrip("\r\n")

    def finish(self):
        """The lines that are still to come, once the client has ended."""
        rest, _ = self.process.communicate(timeout=TIMEOUT)
        return rest.splitlines()

    def _end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
