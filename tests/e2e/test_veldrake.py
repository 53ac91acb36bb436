"""End-to-end tests of the worker, veldrake, run as a real process.

The worker's path comes from the environment variable VELDRAKE (and that of its rendering
library from TOVAPI). Tests that need the worker in another setting (no resource folder, a
resource folder that is a file or a link, a folder name that is not UTF-8, no library) copy it
into a temporary folder.
"""

import fcntl
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from end_to_end import (CONSTRUCTOR_LINE, DEFAULT_REQUEST, DESTRUCTOR_LINE,  # noqa: E402
                        EARLY_ENDINGS, END_OF_INPUT, RESPONSE, STARTED,
                        VPTR_CHECK_NEEDS_DESCRIPTORS, WAITING, after_closing_standard_output,
                        checks_vptrs, float_field, folder_of_length, handling,
                        length_delimited, packet, read_exactly, request, varint, wait_until)

WORKER = os.environ["VELDRAKE"]
TOVAPI = os.environ.get("TOVAPI") or os.path.join(os.path.dirname(WORKER), "libtovAPI.so")
# The same library without the renderer's constructor.
TOVAPI_WITHOUT_RENDERER = os.environ.get("TOVAPI_WITHOUT_RENDERER") or None
TIMEOUT = 120
MIB = 1 << 20



def error_response(message):
    """The packet of a ResponseEnvelope whose result is Error with this message."""
    return packet(length_delimited(2, length_delimited(1, message.encode())))


# Running the worker -----------------------------------------------------------------------------

def worker_environment(**extra):
    env = {k: v for k, v in os.environ.items() if k != "RUNTIME_WORKER_THREADS"}
    env.update(extra)
    return env


class Run:
    def __init__(self, stdout, stderr, code):
        self.stdout = stdout
        self.stderr = stderr
        self.code = code

    @property
    def lines(self):
        return self.stderr.decode("utf-8", "surrogateescape").split("\n")[:-1]


def run_worker(stdin=b"", worker=WORKER, cwd=None, env=None):
    process = subprocess.run([worker], input=stdin, capture_output=True, cwd=cwd,
                             env=env or worker_environment(), timeout=TIMEOUT)
    return Run(process.stdout, process.stderr, process.returncode)


def path_form(path):
    """The printed form of a path: double quotes, escapes, a byte that is not UTF-8 as \\xNN."""
    text = os.fsdecode(path) if isinstance(path, bytes) else path
    out = '"'
    for char in text:
        if char in '\\"\'':
            out += "\\" + char
        elif 0xDC80 <= ord(char) <= 0xDCFF:
            out += "\\x%02X" % (ord(char) - 0xDC00)
        else:
            out += char
    return out + '"'


def resource_line(folder):
    return "[veldrake] Resource Path: " + path_form(os.path.realpath(folder))




# Writes that a pipe takes in part -------------------------------------------------------------

# The number of write(2) in /proc/PID/task/TID/syscall, by machine.
WRITE_CALL = {"x86_64": 1, "aarch64": 64}.get(os.uname().machine)
PAGE = 4096


def waiting_in_pipe(fd):
    """How many bytes wait in the pipe to be read (FIONREAD)."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def bytes_written(pid):
    """What the write calls of the process that have returned have written, in all (wchar)."""
    with open(f"/proc/{pid}/io") as io:
        return int(next(line for line in io if line.startswith("wchar:")).split()[1])


def thread_state(pid, tid):
    with open(f"/proc/{pid}/task/{tid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def thread_sleeping_in_write(pid, fd):
    """A thread of the process that sleeps inside a write(2) to `fd`, or None."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as call:
                if call.read().split()[:2] == [str(WRITE_CALL), hex(fd)] and \
                        thread_state(pid, tid) == "S":
                    return tid
        except OSError:
            continue
    return None


def stop_inside_writes(pid, source, fd, count):
    """Reads `source`, the pipe that the process `pid` writes to on its `fd`, a page at a time
    while the process writes more than the pipe holds. Each time that a write(2) of the process
    has put bytes into the pipe since the page was read and sleeps for room without having
    returned, the process is stopped (SIGSTOP) and continued (SIGCONT): the write then returns
    the count written so far. Does so `count` times; gives the bytes read."""
    data = b""
    stops = 0
    while stops < count:
        before, returned = len(data) + waiting_in_pipe(source), bytes_written(pid)
        chunk = os.read(source, PAGE)
        if not chunk:
            raise AssertionError(f"the stream ended after {stops} stops inside a write")
        data += chunk

        # In this order: bytes have come into the pipe and no write has returned since the
        # page was read; then a write sleeps; and still no write has returned. So the write that
        # sleeps has put bytes in, and it stays asleep until a signal, as nothing reads the pipe.
        # When a write returns first, this page does not count.
        writer = None

        def settled():
            nonlocal writer
            writer = None
            if bytes_written(pid) != returned:
                return True
            if len(data) + waiting_in_pipe(source) == before:
                return False
            writer = thread_sleeping_in_write(pid, fd)
            if writer is not None and bytes_written(pid) != returned:
                writer = None
                return True
            return writer is not None

        wait_until(settled, "a write that sleeps with bytes in the pipe, or one that returns",
                   TIMEOUT)
        if writer is None:
            continue
        os.kill(pid, signal.SIGSTOP)
        # Under a tracer, such as strace, the stopped thread shows "t".
        wait_until(lambda: thread_state(pid, writer) in "Tt", "the stopped worker", TIMEOUT)
        os.kill(pid, signal.SIGCONT)
        stops += 1
    return data


class WorkerCase(unittest.TestCase):
    def setUp(self):
        self.glsl = os.path.join(os.path.dirname(os.path.realpath(WORKER)), "GLSL")
        self.start_lines = [STARTED, resource_line(self.glsl)]

    def temporary_folder(self):
        folder = tempfile.mkdtemp(prefix="veldrake-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder


# The request loop -------------------------------------------------------------------------------

class RequestLoop(WorkerCase):
    def test_input_closed_before_the_first_packet(self):
        # The current directory plays no part in finding the resource folder.
        run = run_worker(b"", cwd=self.temporary_folder())
        self.assertEqual(run.lines, self.start_lines + [WAITING, END_OF_INPUT])
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + DESTRUCTOR_LINE)
        self.assertEqual(run.code, 1)

    def test_the_lines_and_packets_come_in_the_order_they_were_written(self):
        # Both streams into one pipe show the order of every line and packet: the constructor
        # line before the first request is awaited, the destructor line before the error line.
        process = subprocess.run([WORKER], input=packet(b""), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, env=worker_environment(),
                                 timeout=TIMEOUT)
        lines = lambda *texts: b"".join(text.encode() + b"\n" for text in texts)
        self.assertEqual(process.stdout, lines(*self.start_lines) + CONSTRUCTOR_LINE
                         + lines(WAITING, handling(DEFAULT_REQUEST)) + RESPONSE
                         + lines(WAITING) + DESTRUCTOR_LINE + lines(END_OF_INPUT))
        self.assertEqual(process.returncode, 1)

    def test_requests_are_answered_one_by_one_with_the_same_packet(self):
        transformation = (length_delimited(1, b"") * 2 + float_field(2, 0.5)
                          + float_field(3, 90.0) + varint(8 << 3) + varint(-1))
        requests = [
            (request(b"file:///media/clip.mp4"),
             'Request { url: "file:///media/clip.mp4", transformation: None }'),
            (request(b"", transformation),
             'Request { url: "", transformation: Some(Transformation { effects: [Effect, Effect], '
             'position: 0.5, rotation: 90.0, insets_top: 0.0, insets_left: 0.0, '
             'insets_right: 0.0, insets_bottom: 0.0, flip_mode: -1 }) }'),
            (request("a\nb\"c\u00e9".encode()),
             'Request { url: "a\\nb\\"c\u00e9", transformation: None }'),
            # A transformation sent twice, as two encodings sent back to back give it, is one
            # transformation with the fields of both.
            (request(b"", float_field(2, 1.0)) + request(b"", float_field(3, 2.0)),
             'Request { url: "", transformation: Some(Transformation { effects: [], '
             'position: 1.0, rotation: 2.0, insets_top: 0.0, insets_left: 0.0, '
             'insets_right: 0.0, insets_bottom: 0.0, flip_mode: 0 }) }'),
        ]
        process = subprocess.Popen([WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=worker_environment())
        try:
            self.assertEqual(read_exactly(process.stdout, len(CONSTRUCTOR_LINE)),
                             CONSTRUCTOR_LINE)
            for payload, _ in requests:
                process.stdin.write(packet(payload))
                process.stdin.flush()
                # The answer comes before the next request is sent.
                self.assertEqual(read_exactly(process.stdout, len(RESPONSE)), RESPONSE)
            stdout, stderr = process.communicate(timeout=TIMEOUT)
        finally:
            process.kill()
            process.wait()
        expected = list(self.start_lines)
        for _, form in requests:
            expected += [WAITING, handling(form)]
        expected += [WAITING, END_OF_INPUT]
        self.assertEqual(stderr.decode().split("\n")[:-1], expected)
        self.assertEqual(stdout, DESTRUCTOR_LINE)
        self.assertEqual(process.returncode, 1)

    def test_a_packet_of_length_zero_is_the_default_request(self):
        run = run_worker(packet(b""))
        self.assertEqual(run.lines, self.start_lines + [WAITING, handling(DEFAULT_REQUEST),
                                                        WAITING, END_OF_INPUT])
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)
        self.assertEqual(run.code, 1)

    def test_packets_that_arrive_in_one_piece_are_all_answered(self):
        payloads = [request(b"one"), b"", request(b"x" * 20000), request(b"four")]
        process = subprocess.Popen([WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=worker_environment())
        stdout, stderr = process.communicate(b"".join(packet(p) for p in payloads),
                                             timeout=TIMEOUT)
        lines = stderr.decode().split("\n")[:-1]
        self.assertEqual(lines[-2:], [WAITING, END_OF_INPUT])
        self.assertEqual([line for line in lines if line.startswith("[veldrake] Handling")], [
            handling('Request { url: "one", transformation: None }'),
            handling(DEFAULT_REQUEST),
            handling('Request { url: "%s", transformation: None }' % ("x" * 20000)),
            handling('Request { url: "four", transformation: None }'),
        ])
        self.assertEqual(stdout, CONSTRUCTOR_LINE + RESPONSE * 4 + DESTRUCTOR_LINE)
        self.assertEqual(process.returncode, 1)

    def test_a_payload_that_is_not_a_request_is_answered_with_an_error_in_order(self):
        form = ('DecodeError { description: "invalid wire type: Varint (expected '
                'LengthDelimited)", stack: [("Request", "url")] }')
        run = run_worker(packet(request(b"a")) + packet(b"\x08\x01") + packet(request(b"b")))
        self.assertEqual(run.lines, self.start_lines + [
            WAITING, handling('Request { url: "a", transformation: None }'),
            WAITING, "[veldrake] Invalid request: " + form,
            WAITING, handling('Request { url: "b", transformation: None }'),
            WAITING, END_OF_INPUT])
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + RESPONSE + error_response(form) + RESPONSE
                         + DESTRUCTOR_LINE)
        self.assertEqual(run.code, 1)

    @unittest.skipUnless(WRITE_CALL and os.path.exists("/proc/self/syscall")
                         and os.path.exists("/proc/self/io"),
                         "the system calls of a thread cannot be seen on this machine")
    def test_a_log_line_that_the_pipe_takes_in_part_arrives_whole(self):
        # A line of 2 MiB on standard error, a pipe read a page at a time: eight times, while a
        # write of the line sleeps for room with part of its bytes in the pipe, the worker is
        # stopped and continued, and the write returns short. The worker writes the rest each
        # time, and the next line follows the whole line.
        url = b"".join(b"%07d," % i for i in range(2 * MIB // 8))
        process = subprocess.Popen([WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=worker_environment())
        try:
            process.stdin.write(packet(request(url)))
            process.stdin.flush()
            stderr = stop_inside_writes(process.pid, process.stderr.fileno(), 2, 8)
            stdout, rest = process.communicate(timeout=TIMEOUT)
            stderr += rest
        finally:
            process.kill()
            process.wait()
        lines = stderr.decode().split("\n")[:-1]
        expected = self.start_lines + [
            WAITING, handling('Request { url: "%s", transformation: None }' % url.decode()),
            WAITING, END_OF_INPUT]
        # The lengths first: a difference of two lines of 2 MiB would take long to show.
        self.assertEqual([len(line) for line in lines], [len(line) for line in expected])
        self.assertTrue(lines == expected, "the lines have their lengths but not their text")
        self.assertEqual(stdout, CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)
        self.assertEqual(process.returncode, 1)


    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_each_waiting_line_comes_before_the_worker_touches_its_input(self):
        # Every system call of every thread that reads standard input or writes a line or an
        # answer, in the order in which they began.
        if subprocess.run(["strace", "-o", os.devnull, "true"]).returncode != 0:
            self.skipTest("strace cannot trace here")
        trace = os.path.join(self.temporary_folder(), "trace")
        process = subprocess.Popen(["strace", "-f", "-qq", "-s", "64", "-e", "trace=read,write",
                                    "-e", "signal=none", "-o", trace, WORKER],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=worker_environment())
        try:
            self.assertEqual(read_exactly(process.stdout, len(CONSTRUCTOR_LINE)),
                             CONSTRUCTOR_LINE)
            for url in (b"one", b"two"):
                process.stdin.write(packet(request(url)))
                process.stdin.flush()
                # The next request comes only after the answer: a read of standard input that
                # the worker made too early would be waiting for it by then.
                self.assertEqual(read_exactly(process.stdout, len(RESPONSE)), RESPONSE)
            process.communicate(timeout=TIMEOUT)
        finally:
            process.kill()
            process.wait()
        events = []
        with open(trace) as lines:
            for line in lines:
                call = re.match(r"\d+ +(read|write)\(([012]), (.*)", line)
                if not call:
                    continue
                name, fd, rest = call[1], int(call[2]), call[3]
                if name == "read" and fd == 0:
                    events.append("read")
                elif name == "write" and fd == 1:
                    events.append("answer")
                elif name == "write" and fd == 2 and rest.startswith('"' + WAITING):
                    events.append("waiting")
        # Each read of standard input follows a waiting line, with no answer in between.
        since_answer = []
        for event in events:
            if event == "answer":
                since_answer = []
            elif event == "read":
                self.assertIn("waiting", since_answer, events)
            since_answer.append(event)
        self.assertEqual(events.count("waiting"), 3, events)


# How the worker ends ----------------------------------------------------------------------------

class Endings(WorkerCase):
    def test_input_that_ends_early_or_announces_more_than_can_be_held(self):
        for name, (stdin, last_line) in EARLY_ENDINGS.items():
            with self.subTest(name):
                run = run_worker(stdin)
                self.assertEqual(run.lines, self.start_lines + [WAITING, last_line])
                self.assertEqual(run.stdout, CONSTRUCTOR_LINE + DESTRUCTOR_LINE)
                self.assertEqual(run.code, 1)

    def test_standard_output_closed_by_its_reader(self):
        constructor_line, lines, code = after_closing_standard_output(
            [WORKER], worker_environment(), TIMEOUT)
        self.assertEqual(constructor_line, CONSTRUCTOR_LINE)
        self.assertEqual(lines, self.start_lines + [
            WAITING, handling(DEFAULT_REQUEST),
            'Error: IO(Os { code: 32, kind: BrokenPipe, message: "Broken pipe" })'])
        self.assertEqual(code, 1)

    def test_closed_standard_descriptors_are_dev_null(self):
        def closing(*fds):
            return lambda: [os.close(fd) for fd in fds]

        # With no input and no output the worker ends as for an empty input.
        process = subprocess.run([WORKER], stdin=subprocess.DEVNULL, capture_output=True,
                                 env=worker_environment(), preexec_fn=closing(0, 1),
                                 timeout=TIMEOUT)
        self.assertEqual(process.stderr.decode().split("\n")[:-1],
                         self.start_lines + [WAITING, END_OF_INPUT])
        self.assertEqual(process.returncode, 1)

        # Without standard error its lines go to /dev/null, and none of its own descriptors
        # takes that place.
        process = subprocess.Popen([WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   env=worker_environment(), preexec_fn=closing(2))
        try:
            self.assertEqual(read_exactly(process.stdout, len(CONSTRUCTOR_LINE)),
                             CONSTRUCTOR_LINE)
            folder = f"/proc/{process.pid}/fd"
            descriptors = {int(fd): os.readlink(f"{folder}/{fd}") for fd in os.listdir(folder)}
            self.assertEqual(descriptors[2], "/dev/null", descriptors)
            with open(f"/proc/{process.pid}/fdinfo/2") as info:
                flags = int(next(line for line in info if line.startswith("flags:")).split()[1], 8)
            self.assertEqual(flags & 3, os.O_WRONLY)
            self.assertEqual([target for fd, target in descriptors.items()
                              if fd > 2 and not target.startswith("anon_inode:")], [], descriptors)
            stdout, _ = process.communicate(timeout=TIMEOUT)
        finally:
            process.kill()
            process.wait()
        self.assertEqual(stdout, DESTRUCTOR_LINE)
        self.assertEqual(process.returncode, 1)

    def test_with_few_descriptors_allowed_the_worker_ends_by_its_own_table(self):
        if checks_vptrs(WORKER):
            self.skipTest(VPTR_CHECK_NEEDS_DESCRIPTORS)
        hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
        for limit in range(4, 17):
            with self.subTest(limit=limit):
                process = subprocess.run(
                    [WORKER], input=packet(b""), capture_output=True, env=worker_environment(),
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard)),
                    timeout=TIMEOUT)
                run = Run(process.stdout, process.stderr, process.returncode)
                if limit == 4 or run.code == 101:
                    # The runtime's I/O driver cannot start.
                    self.assertEqual(run.lines, [
                        'Failed building the Runtime: Os { code: 24, kind: Uncategorized, '
                        'message: "Too many open files" }'])
                    self.assertEqual((run.stdout, run.code), (b"", 101))
                else:
                    self.assertEqual(run.lines, self.start_lines + [
                        WAITING, handling(DEFAULT_REQUEST), WAITING, END_OF_INPUT])
                    self.assertEqual(run.stdout, CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)
                    self.assertEqual(run.code, 1)
                if limit == 16:
                    self.assertEqual(run.code, 1)

    def test_a_runtime_that_cannot_be_built(self):
        run = run_worker(b"", env=worker_environment(RUNTIME_WORKER_THREADS="0"))
        self.assertEqual(run.lines, [
            'Failed building the Runtime: Custom { kind: InvalidInput, error: '
            '"RUNTIME_WORKER_THREADS must be a positive integer" }'])
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.code, 101)


# Large requests under a memory limit -------------------------------------------------------------

def address_space_peak(pid):
    """The largest address space that the process has had, in bytes (VmPeak)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmPeak:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmPeak in /proc/%d/status" % pid)


class MemoryPressure(WorkerCase):
    """The worker holds a request's payload and its decoded form, and writes its printed form
    as it is produced: under a limit on its address space that leaves room for those two and a
    little more, a large request is still logged and answered, and one for which there is no
    room ends the worker with an error line instead of an abort."""

    # Room beyond the payload and the request, far less than a request's printed form.
    SLACK = 16 * MIB
    # One arena for every thread, so that the address space does not grow with the thread that
    # happens to read a packet.
    ENVIRONMENT = worker_environment(MALLOC_ARENA_MAX="1")

    def setUp(self):
        super().setUp()
        # The address space after one small request, with every thread started.
        process = subprocess.Popen([WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=self.ENVIRONMENT)
        try:
            process.stdin.write(packet(request(b"small")))
            process.stdin.flush()
            self.assertEqual(read_exactly(process.stdout, len(CONSTRUCTOR_LINE + RESPONSE)),
                             CONSTRUCTOR_LINE + RESPONSE)
            self.baseline = address_space_peak(process.pid)
        finally:
            process.kill()
            process.communicate()
        if self.baseline > 1 << 40:
            self.skipTest("the worker reserves its address space up front (AddressSanitizer's "
                          "shadow memory), so a limit on it cannot show what the worker uses")

    def run_limited(self, payload, limit):
        def limit_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        process = subprocess.run([WORKER], input=packet(payload), capture_output=True,
                                 env=self.ENVIRONMENT, preexec_fn=limit_address_space,
                                 timeout=TIMEOUT)
        return Run(process.stdout, process.stderr, process.returncode)

    def test_a_large_request_is_logged_and_answered_with_room_for_it_and_its_payload(self):
        unit = 'ab"\\\n\u00e9z'  # a, b, quote, backslash, line feed, e acute, z: 8 bytes
        url = unit.encode() * (4 * MIB)
        effects = 8 * MIB
        cases = {
            "a 32 MiB url": (request(url), 'Request { url: "%s", transformation: None }'
                             % ('ab\\"\\\\\\n\u00e9z' * (4 * MIB))),
            "16 MiB of effects": (
                request(b"", length_delimited(1, b"") * effects),
                'Request { url: "", transformation: Some(Transformation { effects: [%s], '
                'position: 0.0, rotation: 0.0, insets_top: 0.0, insets_left: 0.0, '
                'insets_right: 0.0, insets_bottom: 0.0, flip_mode: 0 }) }'
                % ", ".join(["Effect"] * effects)),
        }
        for name, (payload, form) in cases.items():
            with self.subTest(name):
                run = self.run_limited(payload, self.baseline + 2 * len(payload) + self.SLACK)
                self.assertEqual(run.code, 1, run.stderr[-300:])
                self.assertEqual(run.lines, self.start_lines + [WAITING, handling(form),
                                                                WAITING, END_OF_INPUT])
                self.assertEqual(run.stdout, CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)

    def test_without_room_for_the_request_the_worker_ends_with_an_error_line(self):
        payload = request(b"x" * (32 * MIB))
        run = self.run_limited(payload, self.baseline + len(payload) + self.SLACK)
        self.assertEqual(run.lines, self.start_lines + [
            WAITING, 'Error: IO(Custom { kind: OutOfMemory, error: "cannot handle a request of '
                     '%d bytes" })' % len(payload)])
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + DESTRUCTOR_LINE)
        self.assertEqual(run.code, 1)


# The resource folder and the library beside the worker ------------------------------------------

class ResourceFolder(WorkerCase):
    def place_worker(self, folder, library=TOVAPI):
        """Copies the worker (and `library`, its rendering library) into `folder`; gives the
        worker's path."""
        worker = os.path.join(folder, os.path.basename(WORKER))
        shutil.copy2(WORKER, worker)
        if library:
            shutil.copy2(library, os.path.join(folder, os.path.basename(TOVAPI)))
        return worker

    def test_without_the_resource_folder(self):
        worker = self.place_worker(self.temporary_folder())
        run = run_worker(b"", worker=worker)
        self.assertEqual(run.lines, [STARTED, 'Error: IO(Os { code: 2, kind: NotFound, '
                                              'message: "No such file or directory" })'])
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.code, 1)

    def test_a_resource_entry_that_is_a_file(self):
        folder = self.temporary_folder()
        worker = self.place_worker(folder)
        with open(os.path.join(folder, "GLSL"), "w") as file:
            file.write("not a folder\n")
        run = run_worker(b"", worker=worker)
        self.assertEqual(run.lines, [STARTED, resource_line(os.path.join(folder, "GLSL")),
                                     WAITING, END_OF_INPUT])
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + DESTRUCTOR_LINE)
        self.assertEqual(run.code, 1)

    def test_a_resource_entry_that_is_a_link_gives_its_target(self):
        folder = self.temporary_folder()
        worker = self.place_worker(folder)
        target = os.path.join(self.temporary_folder(), "shaders")
        os.mkdir(target)
        os.symlink(target, os.path.join(folder, "GLSL"))
        run = run_worker(b"", worker=worker, cwd=self.temporary_folder())
        self.assertEqual(run.lines, [STARTED, resource_line(target), WAITING, END_OF_INPUT])
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + DESTRUCTOR_LINE)
        self.assertEqual(run.code, 1)

    def test_a_folder_name_that_is_not_utf8(self):
        folder = os.path.join(os.fsencode(self.temporary_folder()), b"caf\xff")
        os.mkdir(folder)
        os.mkdir(os.path.join(folder, b"GLSL"))
        worker = self.place_worker(os.fsdecode(folder))
        run = run_worker(b"", worker=worker)
        resource = path_form(os.path.realpath(os.path.join(folder, b"GLSL")))
        self.assertIn("\\xFF", resource)
        self.assertEqual(run.lines, [STARTED, "[veldrake] Resource Path: " + resource,
                                     "Error: ThumbnailEngine(InvalidPath)"])
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.code, 1)

    def test_executable_paths_about_the_length_of_the_first_buffer_and_past_it(self):
        # The worker reads its own path into a buffer of 256 bytes that doubles while the path
        # fills it; a path taken from a buffer it did not fit in is cut short. Only the folder of
        # the path is used, so a cut into the file name alone changes nothing: the lengths are
        # those of the executable's path and of its folder's (the executable's path less a
        # separator and its name) one byte short of the buffer, as long as it and one byte
        # longer, then a path that takes a second doubling.
        beside = len(os.sep + os.path.basename(WORKER))
        for length in [255, 256, 257, 255 + beside, 256 + beside, 257 + beside, 1000]:
            with self.subTest(length=length):
                folder = folder_of_length(self.temporary_folder(), length - beside)
                worker = self.place_worker(folder)
                self.assertEqual(len(os.fsencode(worker)), length)
                os.mkdir(os.path.join(folder, "GLSL"))
                run = run_worker(b"", worker=worker)
                self.assertEqual(run.lines, [STARTED, resource_line(os.path.join(folder, "GLSL")),
                                             WAITING, END_OF_INPUT])
                self.assertEqual(run.stdout, CONSTRUCTOR_LINE + DESTRUCTOR_LINE)
                self.assertEqual(run.code, 1)

    def assert_does_not_load(self, library, missing):
        """The worker beside `library` (or none) ends before any of its code runs: exit code
        127, nothing written but the loader's error, which names what is `missing`."""
        folder = self.temporary_folder()
        worker = self.place_worker(folder, library=library)
        os.mkdir(os.path.join(folder, "GLSL"))
        run = run_worker(b"", worker=worker)
        self.assertEqual(run.code, 127)
        self.assertEqual(run.stdout, b"")
        self.assertNotIn(b"[veldrake]", run.stderr)
        self.assertIn(missing, run.stderr)

    def test_without_the_library_the_worker_does_not_load(self):
        self.assert_does_not_load(None, b"libtovAPI.so")

    @unittest.skipUnless(TOVAPI_WITHOUT_RENDERER, "the library without the renderer is not built")
    def test_with_a_library_that_lacks_the_renderers_constructor_the_worker_does_not_load(self):
        # Both constructors are bound when the worker is loaded, not when it first calls them.
        self.assert_does_not_load(TOVAPI_WITHOUT_RENDERER, b"tovThumbnailRenderer")

if __name__ == "__main__":
    unittest.main()
