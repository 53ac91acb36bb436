"""End-to-end tests of the worker's Windows build, veldrake.exe, run under Wine.

The worker of the Windows tree runs from a temporary current directory, or as a copy in a
temporary folder where a case needs another resource folder or library. Wine's exit status is the
low byte of the Windows exit code, and Wine's message texts are its own.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from under_wine import (CONSTRUCTOR_LINE, DESTRUCTOR_LINE, RESPONSE, TIMEOUT, WINE, WORKER,
                        WORKER_FOLDER, environment, packet, path_form, place_worker,
                        request, temporary_folder, windows_path)
from end_to_end import (DEFAULT_REQUEST, EARLY_ENDINGS, END_OF_INPUT, STARTED,  # noqa: E402
                        WAITING, after_closing_standard_output, folder_of_length, handling,
                        read_exactly)


def resource_line(folder):
    """The resource path line: the final path of GLSL with its \\\\?\\ prefix."""
    return "[veldrake] Resource Path: " + path_form("\\\\?\\" + windows_path(folder))


def url_form(url):
    return 'Request { url: "%s", transformation: None }' % url


class Run:
    def __init__(self, process):
        self.stdout = process.stdout
        self.stderr = process.stderr
        self.code = process.returncode

    @property
    def lines(self):
        # Every log line ends in a line feed alone.
        return self.stderr.decode().split("\n")[:-1]


def run_worker(stdin=b"", worker=WORKER, cwd=None, env=None):
    return Run(subprocess.run([WINE, worker], input=stdin, capture_output=True, cwd=cwd,
                              env=env or environment(), timeout=TIMEOUT))


class WorkerCase(unittest.TestCase):
    def setUp(self):
        self.start_lines = [STARTED, resource_line(os.path.join(WORKER_FOLDER, "GLSL"))]

    def assert_ended(self, run, lines, stdout, code=1):
        self.assertEqual(run.lines, lines)
        self.assertNotIn(b"\r", run.stderr)
        self.assertEqual(run.stdout, stdout)
        self.assertEqual(run.code, code)


class RequestLoop(WorkerCase):
    def test_input_closed_before_the_first_packet(self):
        # The current directory plays no part in finding the resource folder. The bridge's
        # lines keep their CR LF: 38 and 37 bytes.
        run = run_worker(b"", cwd=temporary_folder(self))
        self.assertEqual((len(CONSTRUCTOR_LINE), len(DESTRUCTOR_LINE)), (38, 37))
        self.assert_ended(run, self.start_lines + [WAITING, END_OF_INPUT],
                          CONSTRUCTOR_LINE + DESTRUCTOR_LINE)

    def test_a_packet_of_length_zero_is_the_default_request(self):
        run = run_worker(packet(b""))
        self.assert_ended(run, self.start_lines + [WAITING, handling(DEFAULT_REQUEST), WAITING,
                                                   END_OF_INPUT],
                          CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)

    def test_three_requests_are_answered_one_by_one_with_the_same_packet(self):
        urls = ["file:///media/clip.mp4", "C:\\media\\clip.mp4", "caf\u00e9"]
        process = subprocess.Popen([WINE, WORKER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=environment())
        try:
            self.assertEqual(read_exactly(process.stdout, len(CONSTRUCTOR_LINE)),
                             CONSTRUCTOR_LINE)
            for url in urls:
                process.stdin.write(packet(request(url.encode())))
                process.stdin.flush()
                # The answer comes before the next request is sent.
                self.assertEqual(read_exactly(process.stdout, len(RESPONSE)), RESPONSE)
            stdout, stderr = process.communicate(timeout=TIMEOUT)
        finally:
            process.kill()
            process.wait()
        expected = list(self.start_lines)
        for url in urls:
            expected += [WAITING, handling(url_form(url.replace("\\", "\\\\")))]
        expected += [WAITING, END_OF_INPUT]
        self.assertEqual(stderr.decode().split("\n")[:-1], expected)
        self.assertEqual(stdout, DESTRUCTOR_LINE)
        self.assertEqual(process.returncode, 1)

    def test_packets_written_in_one_piece_are_all_answered_in_order(self):
        # A payload that is not a Request is answered with an error in its turn.
        form = ('DecodeError { description: "invalid wire type: Varint (expected '
                'LengthDelimited)", stack: [("Request", "url")] }')
        error_response = packet(b"\x12" + bytes([len(form) + 2]) + b"\x0a" + bytes([len(form)])
                                + form.encode())
        run = run_worker(packet(request(b"one")) + packet(b"") + packet(b"\x08\x01")
                         + packet(request(b"x" * 100)))
        self.assert_ended(run, self.start_lines + [
            WAITING, handling(url_form("one")), WAITING, handling(DEFAULT_REQUEST),
            WAITING, "[veldrake] Invalid request: " + form,
            WAITING, handling(url_form("x" * 100)), WAITING, END_OF_INPUT],
            CONSTRUCTOR_LINE + RESPONSE * 2 + error_response + RESPONSE + DESTRUCTOR_LINE)


class Endings(WorkerCase):
    def test_input_that_ends_inside_a_packet(self):
        for name, (stdin, last_line) in EARLY_ENDINGS.items():
            with self.subTest(name):
                self.assert_ended(run_worker(stdin), self.start_lines + [WAITING, last_line],
                                  CONSTRUCTOR_LINE + DESTRUCTOR_LINE)

    def test_standard_output_closed_by_its_reader(self):
        constructor_line, lines, code = after_closing_standard_output(
            [WINE, WORKER], environment(), TIMEOUT)
        self.assertEqual(constructor_line, CONSTRUCTOR_LINE)
        # Windows reports a pipe whose reader has gone as ERROR_NO_DATA (232, BrokenPipe), as the
        # unit tests of the standard streams show. This standard output is a Linux pipe, whose
        # EPIPE Wine reports as ERROR_PIPE_NOT_CONNECTED (233).
        self.assertEqual(lines, self.start_lines + [
            WAITING, handling(DEFAULT_REQUEST),
            'Error: IO(Os { code: 233, kind: Uncategorized, message: "Pipe not connected." })'])
        self.assertEqual(code, 1)

    def test_a_runtime_that_cannot_be_built(self):
        run = run_worker(b"", env=environment(RUNTIME_WORKER_THREADS="0"))
        self.assert_ended(run, [
            'Failed building the Runtime: Custom { kind: InvalidInput, error: '
            '"RUNTIME_WORKER_THREADS must be a positive integer" }'], b"", code=101)


class ResourceFolder(WorkerCase):
    def test_without_the_resource_folder(self):
        worker = place_worker(temporary_folder(self), resources=False)
        # Wine's text of ERROR_FILE_NOT_FOUND; Windows says "The system cannot find the file
        # specified."
        self.assert_ended(run_worker(b"", worker=worker), [
            STARTED, 'Error: IO(Os { code: 2, kind: NotFound, message: "File not found." })'], b"")

    def test_a_resource_entry_that_is_a_file(self):
        folder = temporary_folder(self)
        worker = place_worker(folder, resources=False)
        with open(os.path.join(folder, "GLSL"), "w") as file:
            file.write("not a folder\n")
        self.assert_ended(run_worker(b"", worker=worker),
                          [STARTED, resource_line(os.path.join(folder, "GLSL")), WAITING,
                           END_OF_INPUT], CONSTRUCTOR_LINE + DESTRUCTOR_LINE)

    def test_the_extension_less_copy_finds_the_same_folder(self):
        folder = temporary_folder(self)
        worker = place_worker(folder)
        self.assert_ended(run_worker(b"", worker=os.path.join(folder, "veldrake")),
                          [STARTED, resource_line(os.path.join(folder, "GLSL")), WAITING,
                           END_OF_INPUT], CONSTRUCTOR_LINE + DESTRUCTOR_LINE)

    def test_module_paths_about_the_length_of_the_first_buffer_and_past_it(self):
        # The worker reads its module's path into a buffer of MAX_PATH (260) UTF-16 units that
        # doubles while the path fills it; a path taken from a buffer it did not fit in is cut
        # short. Only the folder of the path is used, so a cut into the file name alone changes
        # nothing: the lengths are those of the module's path (Z:\...\veldrake.exe) and of its
        # folder's one unit short of the buffer, as long as it and one unit longer, then a path
        # that takes a second doubling. Wine's GetFinalPathNameByHandleW fails with
        # ERROR_MORE_DATA (234) for an entry whose final path is longer than about MAX_PATH,
        # however much room it is given, so the GLSL beside each worker is a link to a folder of
        # a short path: the resource path is the link's target.
        beside = len("\\veldrake.exe")
        for length in [259, 260, 261, 259 + beside, 260 + beside, 261 + beside, 1000]:
            with self.subTest(length=length):
                shaders = os.path.join(temporary_folder(self), "shaders")
                os.mkdir(shaders)
                folder = folder_of_length(temporary_folder(self), length - len("Z:") - beside)
                worker = place_worker(folder, resources=False)
                self.assertEqual(len(windows_path(worker).encode("utf-16-le")) // 2, length)
                os.symlink(shaders, os.path.join(folder, "GLSL"))
                self.assert_ended(run_worker(b"", worker=worker),
                                  [STARTED, resource_line(shaders), WAITING, END_OF_INPUT],
                                  CONSTRUCTOR_LINE + DESTRUCTOR_LINE)

    def test_without_the_library_the_worker_does_not_load(self):
        worker = place_worker(temporary_folder(self), library=False)
        run = run_worker(b"", worker=worker)
        # STATUS_DLL_NOT_FOUND (0xC0000135), of which Wine's exit status keeps the low byte.
        self.assertEqual(run.code, 0xC0000135 & 0xFF)
        self.assertEqual(run.stdout, b"")
        self.assertNotIn(b"[veldrake]", run.stderr)


if __name__ == "__main__":
    unittest.main()
