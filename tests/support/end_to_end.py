"""What the end-to-end tests (tests/e2e) and the whole-process benchmarks (bench/) share: the
wire format written by hand (varints, fields, requests, packets), what the two programs write,
the ways of running a supervisor on its own (a network namespace of the process's own, the sign
that its Ctrl-C watch is in place), the processes of the machine, folders of a given path length,
and the waiting and collecting that the tests of both systems (Linux, and Windows under Wine) do
alike.

A script beside the tests or the benchmarks finds this module through its own path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import end_to_end
"""

import ctypes
import errno
import os
import signal
import struct
import subprocess
import threading
import time

# The worker's renderer lines on its standard output, and its answer to every request.
CONSTRUCTOR_LINE = b"ThumbnailRenderer constructor called\r\n"
DESTRUCTOR_LINE = b"ThumbnailRenderer destructor called\r\n"
RESPONSE = bytes.fromhex("04 00 00 00 00 00 00 00 0A 02 0A 00")

# The worker's own lines on its standard error.
STARTED = "[veldrake] Started...."
WAITING = "[veldrake] Waiting for a request...."
END_OF_INPUT = "Error: IO(Kind(UnexpectedEof))"
DEFAULT_REQUEST = 'Request { url: "", transformation: None }'


def handling(form):
    return "[veldrake] Handling request: " + form


# Inputs that end the worker inside a packet, and the last line it writes for each.
EARLY_ENDINGS = {
    "inside a length": (b"\x04\x00\x00", END_OF_INPUT),
    "inside a payload": (struct.pack("<Q", 10) + b"\x0a\x08ab",
                         'Error: IO(Custom { kind: UnexpectedEof, error: "early eof" })'),
    "a length that no buffer can hold": (
        b"\xff" * 8, 'Error: IO(Custom { kind: OutOfMemory, error: "cannot hold a packet '
                     'of 18446744073709551615 bytes" })'),
}

# The supervisor's lines about its worker and its own end.
CRASHED = "veldrake crashed. Restarting...\n"
EXITED = "veldrake exited successfully!\n"
TERMINATING = "\nTerminating...\n"
NOT_FOUND = "Error: LarkspanRunner(VeldrakeNotFound)\n"


# The wire format ----------------------------------------------------------------------------------

def varint(value):
    """A varint; a negative value travels as its 64-bit two's complement, in 10 bytes."""
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if not value:
            out.append(byte)
            return bytes(out)
        out.append(byte | 0x80)


def length_delimited(tag, payload):
    return varint(tag << 3 | 2) + varint(len(payload)) + payload


def float_field(tag, value):
    return varint(tag << 3 | 5) + struct.pack("<f", value)


def request(url=b"", transformation=None):
    """A Request: its url as bytes, its transformation as already encoded fields."""
    out = b""
    if url:
        out += length_delimited(1, url)
    if transformation is not None:
        out += length_delimited(2, transformation)
    return out


def packet(payload):
    """A packet: the payload's length as 8 bytes, little-endian, then the payload."""
    return struct.pack("<Q", len(payload)) + payload


# Running a supervisor on its own -------------------------------------------------------------------

CLONE_NEWUSER = 0x10000000
CLONE_NEWNET = 0x40000000


def enter_own_network_namespace():
    """Moves this process, and so everything it starts later, into a new network namespace,
    which has abstract Unix sockets of its own: a supervisor started there has the per-user pipe
    name to itself. Without the privilege for that, a new user namespace comes first, in which
    this user keeps its own user and group ids, so the login name stays the same. Gives None, or
    why it could not. Must run while this process has a single thread."""
    libc = ctypes.CDLL(None, use_errno=True)
    if os.geteuid() == 0 and libc.unshare(CLONE_NEWNET) == 0:
        return None
    uid, gid = os.geteuid(), os.getegid()
    if libc.unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0:
        code = ctypes.get_errno()
        return f"unshare(CLONE_NEWUSER | CLONE_NEWNET): {errno.errorcode.get(code, code)} " \
               f"({os.strerror(code)})"
    for name, text in (("setgroups", "deny"), ("uid_map", f"{uid} {uid} 1"),
                       ("gid_map", f"{gid} {gid} 1")):
        with open(f"/proc/self/{name}", "w") as f:
            f.write(text)
    return None


def processes():
    """The processes of the machine, from /proc: (pid, state, parent's pid, process group) each."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        yield int(entry), fields[0], int(fields[1]), int(fields[2])


def watches_ctrl_c(pid):
    """Whether the process catches SIGINT (the SIGINT bit of SigCgt in /proc/PID/status): a
    supervisor does once its Ctrl-C watch is in place. False for a process that is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)) != 0
    except OSError:
        pass
    return False


# Folders ----------------------------------------------------------------------------------------

def folder_of_length(base, length):
    """Makes folders under the folder `base`, each named with up to 200 bytes, down to one whose
    real path is exactly `length` bytes long; gives that folder's path."""
    folder = os.path.realpath(base)
    left = length - len(os.fsencode(folder))
    if left < 0 or left == 1:
        raise ValueError("no folder under %s has a path of %d bytes" % (folder, length))
    while left > 0:
        # Each folder adds a separator and its name: what is left may not end as a lone byte.
        part = min(left, 201)
        if left - part == 1:
            part -= 1
        folder = os.path.join(folder, "d" * (part - 1))
        os.mkdir(folder)
        left -= part
    return folder


def checks_vptrs(program):
    """Whether `program` was built with UndefinedBehaviorSanitizer's vptr check. For a type it has
    not seen yet, that check tests whether it may read the object's type information by writing
    it to a pipe of its own: without a descriptor to spare, it takes a valid object for a bad one
    and ends the program."""
    with open(program, "rb") as f:
        return b"__ubsan_handle_dynamic_type_cache_miss" in f.read()


VPTR_CHECK_NEEDS_DESCRIPTORS = ("the vptr check of UndefinedBehaviorSanitizer needs a descriptor "
                                "of its own, which a program out of descriptors cannot make")


# Waiting and collecting -------------------------------------------------------------------------

def wait_until(condition, what, timeout):
    """Waits up to `timeout` seconds for `condition`; `what` names it, or gives its name when
    called at the time out."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + (what() if callable(what) else what))
        time.sleep(0.005)


def read_exactly(stream, count):
    """Reads `count` bytes of `stream`, or what comes before its end."""
    data = b""
    while len(data) < count:
        chunk = os.read(stream.fileno(), count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def after_closing_standard_output(command, env, timeout):
    """Starts the worker `command`, takes its renderer's constructor line, closes its standard
    output and then sends it one empty packet: gives its standard error lines and exit code."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=env)
    try:
        constructor_line = read_exactly(process.stdout, len(CONSTRUCTOR_LINE))
        process.stdout.close()
        process.stdout = None
        _, stderr = process.communicate(packet(b""), timeout=timeout)
    finally:
        process.kill()
        process.wait()
    return constructor_line, stderr.decode().split("\n")[:-1], process.returncode


class CollectedProcess:
    """A running program, in a process group of its own, whose standard error a thread collects
    as it comes. It is ended (the whole group, with SIGKILL) at the end of the test at the
    latest."""

    def __init__(self, test, command, timeout, **options):
        self.timeout = timeout
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        process_group=0, **options)
        self._text = b""
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        test.addCleanup(self._kill)

    def _read(self):
        while chunk := os.read(self.process.stderr.fileno(), 65536):
            with self._lock:
                self._text += chunk

    def _kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if not self.process.stderr.closed:
            self._reader.join(self.timeout)
            self.process.stderr.close()

    def text(self):
        with self._lock:
            return self._text.decode(errors="replace")

    def wait_for(self, piece, count=1):
        wait_until(lambda: self.text().count(piece) >= count,
                   lambda: f"{piece!r} x{count} in {self.text()!r}", self.timeout)

    def finish(self):
        """Waits for the end; gives the exit code and the whole standard error."""
        code = self.process.wait(timeout=self.timeout)
        self._reader.join(self.timeout)
        return code, self.text()
