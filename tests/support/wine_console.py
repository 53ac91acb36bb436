"""A Windows program under Wine with its standard output and error on a pseudo-terminal, which
Wine treats as the program's console, and the text that the terminal then shows.

Wine's console writes to a terminal in the character set of the Unix locale: the UTF-16 that a
program hands to the console comes out as UTF-8 only under a UTF-8 locale (under LC_ALL=C, "ö"
comes out as "o", and "日" as "?"). So the program runs with LC_ALL=C.UTF-8, and what the
terminal shows is what the console holds. Bytes written with WriteFile, on the other hand, are
read in the console's code page (437 by default under Wine) whatever the locale.

Wine 8 renders the console on a terminal with a few escape sequences, which screen_lines
interprets: the cursor hidden and shown around each update (ESC [ ? 25 l, ESC [ ? 25 h), a
trailing blank as erase-to-end-of-line then cursor-forward (ESC [ K, ESC [ n C), each line end as
carriage returns and a line feed.
"""

import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import termios
import time

# The locale that makes the terminal's bytes UTF-8, as above.
UTF8_LOCALE = {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}

# The terminal's size, which Wine takes as the console's: wide enough that no line of the tests
# wraps (Wine's console breaks a line at the terminal's width), even one of 16 KiB of two-byte
# letters.
COLUMNS = 20000
ROWS = 50

_SEQUENCE = re.compile(rb"\x1b\[([?0-9;]*)([A-Za-z])")


def run_on_terminal(command, env, timeout, stdin=b"", piped_output=False):
    """Runs `command` with its standard error, and its standard output unless `piped_output`,
    on a new pseudo-terminal, and `stdin` from a pipe. Gives its exit code, every byte that
    reached the terminal, once the program and Wine's console behind it have closed it, and
    what came through the pipe of its standard output (None without one)."""
    main, terminal = pty.openpty()
    fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    try:
        process = subprocess.Popen(command, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE if piped_output else terminal,
                                   stderr=terminal, env=dict(env, **UTF8_LOCALE))
    finally:
        os.close(terminal)
    try:
        process.stdin.write(stdin)
        process.stdin.close()
        shown = b""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"the terminal was not closed within {timeout} s: {shown!r}")
            ready, _, _ = select.select([main], [], [], left)
            if not ready:
                continue
            try:
                chunk = os.read(main, 65536)
            except OSError:
                # EIO: every writer of the terminal has closed it.
                break
            if not chunk:
                break
            shown += chunk
        output = process.stdout.read() if piped_output else None
        return process.wait(timeout=timeout), shown, output
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        if process.stdout:
            process.stdout.close()
        os.close(main)


def screen_lines(shown):
    """The lines of text that the terminal shows for the bytes `shown` (UTF-8), as above; any
    other escape sequence is a failure, since its effect is not modelled."""
    text = b""
    at = 0
    for match in _SEQUENCE.finditer(shown):
        text += shown[at:match.start()]
        at = match.end()
        parameter, final = match.group(1), match.group(2)
        if parameter == b"?25" and final in (b"l", b"h"):
            continue
        if final == b"K" and parameter == b"":
            continue
        if final == b"C":
            text += b" " * int(parameter or b"1")
            continue
        raise AssertionError(f"an escape sequence that is not modelled: {match.group(0)!r} in "
                             f"{shown!r}")
    text += shown[at:]
    return text.decode("utf-8", errors="backslashreplace").replace("\r", "").split("\n")
