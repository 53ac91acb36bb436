"""The Ctrl-C notification of the Windows build, under Wine.

Wine without a console cannot generate a console control event from inside a program, but it
delivers a SIGINT to a Windows process as CTRL_C_EVENT. This drives ctrl_c_waiter: the first
SIGINT must be taken by its registered waiter, the second, after the waiter is released, must end
it by the default handling (under Wine with exit code 0; Windows gives 0xC000013A).

    ctrl_c_under_wine.py WINE PROGRAM   (with WINEPREFIX in the environment)
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
# The program's main thread is idle before each Ctrl-C: one that lands in the middle of a call
# into Wine can hang the program or end it wrongly (wine_idle.py says how).
from wine_idle import wait_until_idle  # noqa: E402

# Generous: a Wine start takes well under a second with the persistent server of the tests.
GUARD_SECONDS = 60


def main(command):
    waiter = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
    try:
        expect_line(waiter, "waiting")
        wait_until_idle([waiter.pid], GUARD_SECONDS)
        os.kill(waiter.pid, signal.SIGINT)
        expect_line(waiter, "taken")
        expect_line(waiter, "released")
        wait_until_idle([waiter.pid], GUARD_SECONDS)
        os.kill(waiter.pid, signal.SIGINT)
        rest = waiter.stdout.read()
        code = waiter.wait(timeout=GUARD_SECONDS)
    finally:
        if waiter.poll() is None:
            waiter.kill()
    if rest:
        fail(f"unexpected output after the waiter was released: {rest!r}")
    if code != 0:
        fail(f"the second Ctrl-C ended the program with {code:#x}, not with Wine's 0")
    print("a registered waiter took the first Ctrl-C; the default handling ended the program at "
          "the second")


def expect_line(waiter, wanted):
    line = waiter.stdout.readline().rstrip("\r\n")
    if line != wanted:
        fail(f"expected the line {wanted!r}, got {line!r}")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
