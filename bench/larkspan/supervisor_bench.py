"""Whole-process benchmarks of the supervisor, larkspan.

- Restarts per second with a worker that exits 1 at once, beside a minimal C supervisor that only
  starts the same worker, waits for it and starts it again.
- The time from starting larkspan to the real worker's first "[veldrake] Waiting for a request...."
  line, when the worker is built.

Each run uses a temporary current directory holding target/debug/veldrake and ends larkspan with
SIGINT to its process group. The pipe name is one per user and machine, so the benchmark moves
into a network namespace of its own first, as the end-to-end tests do, and a supervisor that
this user runs elsewhere neither disturbs it nor is disturbed; where the kernel refuses the
namespace, it says why and runs in the user's own. The smoke run under CTest uses small counts;
run this by hand on the release build for the figures.
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from end_to_end import enter_own_network_namespace, watches_ctrl_c

CRASHED = b"veldrake crashed. Restarting...\n"
WAITING = b"[veldrake] Waiting for a request....\n"
TIMEOUT = 120


class Supervisor:
    """larkspan in `folder`, its standard error read as it comes; `on_text` sees each new piece
    of it and returns True once it has what it waits for."""

    def __init__(self, larkspan, folder, on_text):
        self.process = subprocess.Popen([larkspan], cwd=folder, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        process_group=0)
        self.done = threading.Event()
        self._thread = threading.Thread(target=self._read, args=(on_text,), daemon=True)
        self._thread.start()

    def _read(self, on_text):
        while chunk := os.read(self.process.stderr.fileno(), 1 << 16):
            if not self.done.is_set() and on_text(chunk):
                self.done.set()
        self.done.set()

    def stop(self):
        """Ctrl-C as a terminal sends it, once the supervisor watches for it."""
        deadline = time.monotonic() + TIMEOUT
        while not watches_ctrl_c(self.process.pid):
            if time.monotonic() > deadline or self.process.poll() is not None:
                break
            time.sleep(0.001)
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGINT)
        code = self.process.wait(TIMEOUT)
        self._thread.join(TIMEOUT)
        self.process.stderr.close()
        return code


def folder_with_worker(worker):
    folder = tempfile.TemporaryDirectory(prefix="larkspan_bench_")
    os.makedirs(os.path.join(folder.name, "target", "debug"))
    os.symlink(worker, os.path.join(folder.name, "target", "debug", "veldrake"))
    return folder


def larkspan_restarts(larkspan, worker, count):
    """Restarts per second between the first crash line and the count-th."""
    marks = {"seen": 0, "tail": b""}

    def on_text(chunk):
        # Lines may straddle pieces: the unfinished end of one piece joins the next.
        lines = (marks["tail"] + chunk).split(b"\n")
        marks["tail"] = lines.pop()
        marks["seen"] += sum(1 for line in lines if line + b"\n" == CRASHED)
        if marks["seen"] >= 1 and "first" not in marks:
            marks["first"] = time.perf_counter()
        if marks["seen"] >= count:
            marks["last"] = time.perf_counter()
            return True
        return False

    with folder_with_worker(worker) as folder:
        supervisor = Supervisor(larkspan, folder, on_text)
        if not supervisor.done.wait(TIMEOUT):
            raise SystemExit("larkspan did not restart its worker often enough")
        code = supervisor.stop()
    if code != 0:
        raise SystemExit(f"larkspan ended with {code}")
    return (count - 1) / (marks["last"] - marks["first"])


def baseline_restarts(baseline, worker, count):
    out = subprocess.run([baseline, worker, str(count)], check=True, capture_output=True,
                         text=True, timeout=TIMEOUT)
    return float(out.stdout)


def start_up_seconds(larkspan, veldrake):
    """From starting larkspan to the worker's first waiting line."""
    marks = {"text": b""}

    def on_text(chunk):
        marks["text"] += chunk
        if WAITING in marks["text"]:
            marks["waiting"] = time.perf_counter()
            return True
        return False

    with folder_with_worker(veldrake) as folder:
        start = time.perf_counter()
        supervisor = Supervisor(larkspan, folder, on_text)
        if not supervisor.done.wait(TIMEOUT) or "waiting" not in marks:
            raise SystemExit("the worker never waited for a request")
        code = supervisor.stop()
    if code != 0:
        raise SystemExit(f"larkspan ended with {code}")
    return marks["waiting"] - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--larkspan", required=True)
    parser.add_argument("--exit-one", required=True, help="a worker that exits 1 at once")
    parser.add_argument("--baseline", required=True, help="the minimal C supervisor")
    parser.add_argument("--veldrake", help="the real worker, for the start-up time")
    parser.add_argument("--restarts", type=int, default=2000)
    parser.add_argument("--starts", type=int, default=10)
    args = parser.parse_args()
    # Before any thread starts.
    not_isolated = enter_own_network_namespace()
    if not_isolated:
        sys.stderr.write("The benchmark shares the network namespace of the user, so a supervisor "
                         "of this user that runs beside it makes it fail: " + not_isolated + "\n")
    # Each run has a temporary current directory of its own.
    for name in ("larkspan", "exit_one", "baseline", "veldrake"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))

    ours = larkspan_restarts(args.larkspan, args.exit_one, args.restarts)
    theirs = baseline_restarts(args.baseline, args.exit_one, args.restarts)
    print(f"restarts per second: larkspan {ours:.0f}, minimal C supervisor {theirs:.0f} "
          f"({ours / theirs:.0%} of it), {args.restarts} restarts each")
    if args.veldrake and os.path.exists(args.veldrake):
        times = [start_up_seconds(args.larkspan, args.veldrake) for _ in range(args.starts)]
        print(f"start to the worker's first waiting line: median {statistics.median(times) * 1e3:.1f} ms, "
              f"min {min(times) * 1e3:.1f} ms, max {max(times) * 1e3:.1f} ms over {args.starts} starts")
    else:
        print("start to the worker's first waiting line: skipped (no worker built)")


if __name__ == "__main__":
    main()
