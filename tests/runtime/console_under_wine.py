"""Text on a console on Windows, under Wine: console_probe writes a line through the runtime's
standard output and one through its standard error, in pieces that split letters, with a byte
that is not UTF-8 among them.

On a pseudo-terminal, which Wine treats as the console, both lines read as written, with U+FFFD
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


def main(command):
    code, shown, _ = run_on_terminal(command, dict(os.environ), GUARD_SECONDS)
    lines = screen_lines(shown)
    if code != 0 or lines != ["out: " + LINE, "err: " + LINE, "code page kept", ""]:
        fail(f"on the terminal: exit code {code}, lines {lines!r} (bytes {shown!r})")
    piped = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=GUARD_SECONDS)
    if (piped.returncode, piped.stdout, piped.stderr) != (
            0, b"out: " + WRITTEN, b"err: " + WRITTEN + b"code page kept\n"):
        fail(f"through pipes: exit code {piped.returncode}, standard output {piped.stdout!r}, "
             f"standard error {piped.stderr!r}")
    print("a console shows the lines as written; a pipe gets their bytes unchanged")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
