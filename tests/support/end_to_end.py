"""What the end-to-end tests (tests/e2e) and the whole-process benchmarks (bench/) share: the
wire format written by hand (varints, fields, requests, packets), what the worker writes, the
ways of running a supervisor on its own (a network namespace of the process's own, the sign that
its Ctrl-C watch is in place), and the processes of the machine.

A script beside the tests or the benchmarks finds this module through its own path:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    import end_to_end
"""

import ctypes
import errno
import os
import signal
import struct

# The worker's renderer lines on its standard output, and its answer to every request.
CONSTRUCTOR_LINE = b"ThumbnailRenderer constructor called\r\n"
DESTRUCTOR_LINE = b"ThumbnailRenderer destructor called\r\n"
RESPONSE = bytes.fromhex("04 00 00 00 00 00 00 00 0A 02 0A 00")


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
