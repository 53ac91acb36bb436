"""End-to-end test of the worker's Windows build on a console, under Wine.

A pseudo-terminal stands for the console: Wine treats a terminal as the console of a program
whose standard streams are on it (tests/support/wine_console.py, which also says why the worker
runs there under a UTF-8 locale). The worker's folder is named with Latin and CJK letters, and
its lines name it: on the console they must read as written, where the UTF-8 bytes read in the
console's code page once gave "J├╢rg µùÑµ£¼"; through a pipe they keep their UTF-8 bytes.
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from under_wine import (CONSTRUCTOR_LINE, DESTRUCTOR_LINE, RESPONSE, TIMEOUT, WINE,  # noqa: E402
                        environment, packet, path_form, place_worker, request, temporary_folder,
                        windows_path)
from end_to_end import END_OF_INPUT, STARTED, WAITING, handling  # noqa: E402
from wine_console import run_on_terminal, screen_lines  # noqa: E402

FOLDER_NAME = "J\u00f6rg \u65e5\u672c"
# A request whose line passes the 16 KiB pieces in which the worker writes a log line: the cut
# falls inside a letter, which must come out whole all the same.
URL = "\u00f6" + "\u6771" * 6000
PIECE_SIZE = 16 * 1024


def resource_line(folder):
    return "[veldrake] Resource Path: " + path_form("\\\\?\\" + windows_path(folder))


def request_line(url):
    return handling('Request { url: "%s", transformation: None }' % url)


class Console(unittest.TestCase):
    def setUp(self):
        folder = os.path.join(temporary_folder(self), FOLDER_NAME)
        self.worker = place_worker(folder)
        self.lines = [STARTED, resource_line(os.path.join(folder, "GLSL")), WAITING,
                      request_line(URL), WAITING, END_OF_INPUT]
        self.input = packet(request(URL.encode()))

    def test_the_lines_naming_the_folder_and_the_request_read_as_written_on_a_console(self):
        line = request_line(URL).encode()
        self.assertEqual(line[PIECE_SIZE] & 0xC0, 0x80, "the cut is not inside a letter")
        code, shown, output = run_on_terminal([WINE, self.worker], environment(), TIMEOUT,
                                              stdin=self.input, piped_output=True)
        self.assertEqual(screen_lines(shown), self.lines + [""])
        self.assertEqual(output, CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)
        self.assertEqual(code, 1)

    def test_through_a_pipe_the_lines_keep_their_utf8_bytes(self):
        run = subprocess.run([WINE, self.worker], input=self.input, capture_output=True,
                             env=environment(), timeout=TIMEOUT)
        self.assertEqual(run.stderr, "".join(line + "\n" for line in self.lines).encode())
        self.assertEqual(run.stdout, CONSTRUCTOR_LINE + RESPONSE + DESTRUCTOR_LINE)
        self.assertEqual(run.returncode, 1)


if __name__ == "__main__":
    unittest.main()
