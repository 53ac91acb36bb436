"""Text on a console on Windows, under Wine: console_probe writes a line through the runtime's
standard output and one through its standard error, in pieces that split letters, with a byte
that is not UTF-8 among them, then through each a line that the console takes in more than two
writes, handed over in one write of the stream.

On a pseudo-terminal, which Wine treats as the console, every line reads as written, with U+FFFD
for the byte that is not UTF-8, and the console's code page stays as it was; through pipes the
bytes arrive exactly as written. The terminal's bytes are UTF-8 only because the probe runs under
a UTF-8 locale, in which Wine's console writes to the terminal (tests/support/wine_console.py).

    console_under_wine.py WINE PROGRAM   (with WINEPREFIX in the environment)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_console import run_on_terminal, screen_lines  # noqa: E402

# Generous: a Wine start takes well under a second with the persistent server of the tests.
GUARD_SECONDS = 60
LINE = "J\u00f6rg \u65e5\u672c \ufffd!"
# What the probe writes, byte for byte, in pieces.
WRITTEN = b"J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac \xff!\n"
# The long line: the letters a to z over and over, more than twice the 8 KiB units that one
# WriteConsoleW is handed, and no wider than the terminal.
LONG_LINE = "long: " + "".join(chr(ord("a") + i % 26) for i in range(2 * 8192 + 100))


def main(command):
    code, shown, _ = run_on_terminal(command, dict(os.environ), GUARD_SECONDS)
    lines = screen_lines(shown)
    if code != 0 or lines != ["out: " + LINE, "err: " + LINE, LONG_LINE, LONG_LINE,
                              "code page kept", ""]:
        fail(f"on the terminal: exit code {code}, lines {brief(lines)!r} (bytes "
             f"{shown[:300]!r}...)")
    piped = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=GUARD_SECONDS)
    long_line = LONG_LINE.encode() + b"\n"
    if (piped.returncode, piped.stdout, piped.stderr) != (
            0, b"out: " + WRITTEN + long_line,
            b"err: " + WRITTEN + long_line + b"code page kept\n"):
        output, error = (brief(stream.split(b"\n")) for stream in (piped.stdout, piped.stderr))
        fail(f"through pipes: exit code {piped.returncode}, standard output {output!r}, "
             f"standard error {error!r}")
    print("a console shows the lines as written; a pipe gets their bytes unchanged")


def brief(lines):
    """The lines, each long one as its start and its length."""
    return [line if len(line) <= 80 else f"{line[:40]!r}... ({len(line)} long)" for line in lines]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
