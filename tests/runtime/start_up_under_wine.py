"""The start-up of a program on Windows (prepare_process), under Wine.

Drives start_up_probe, which starts with Ctrl-C ignored and then prepares itself: its standard
output must keep its bytes (a line feed alone, a carriage return and line feed as two bytes), and
a Ctrl-C (a SIGINT to the Wine process, which Wine delivers as CTRL_C_EVENT) must end it by the
default handling (under Wine with exit code 0; Windows gives 0xC000013A).

    start_up_under_wine.py WINE PROGRAM   (with WINEPREFIX in the environment)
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
    probe = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    try:
        lines = [probe.stdout.readline(), probe.stdout.readline()]
        if lines != [b"one line\n", b"and another\r\n"]:
            fail(f"expected the bytes b'one line\\n' and b'and another\\r\\n', got {lines!r}")
        wait_until_idle([probe.pid], GUARD_SECONDS)
        os.kill(probe.pid, signal.SIGINT)
        try:
            rest, _ = probe.communicate(timeout=GUARD_SECONDS)
        except subprocess.TimeoutExpired:
            fail(f"the Ctrl-C did not end the probe within {GUARD_SECONDS} s")
    finally:
        if probe.poll() is None:
            probe.kill()
    if rest or probe.returncode != 0:
        fail(f"the probe ended with {probe.returncode:#x} after writing {rest!r}")
    print("standard output kept its bytes; a Ctrl-C ended a program that had started with it "
          "ignored")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
