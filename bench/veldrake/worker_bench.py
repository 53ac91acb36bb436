"""Whole-process figures of the worker, beside a plain C program that does the same reads, writes
and log lines without a runtime (worker_baseline.c), and optionally beside an earlier build of
the worker (--before), all in one run.

Streaming: a stream of typical request packets on the program's standard input, from a file and
through a pipe fed as fast as the program takes it; its answers go to a file or to a pipe that is
read and counted. Wall time and CPU time (user and system, every thread) per request.

Round trip: a small C client (round_trip_client.c) sends one packet and waits for its 12-byte
answer before it sends the next, back to back and with a pause between requests; it reports the
round trip and the program's CPU time per request. Idle: the program's CPU time over a few
seconds with its input open and no request, after a burst of requests.

Peak memory: the largest resident set for one request whose url is the given number of MiB.

    python3 worker_bench.py --worker target/release/veldrake \\
        --baseline build/release/bench/veldrake/bench_worker_baseline \\
        --client build/release/bench/veldrake/bench_worker_round_trip [--before OLD/veldrake]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "support"))
from end_to_end import (CONSTRUCTOR_LINE, DESTRUCTOR_LINE, RESPONSE, float_field,
                        length_delimited, packet, request, varint)

RESPONSE_SIZE = len(RESPONSE)


def typical_request(index):
    """A url and a transformation with one effect, a position, a rotation, insets and a flip."""
    transformation = (length_delimited(1, b"") + float_field(2, 0.25) + float_field(3, 90.0)
                      + float_field(4, 0.1) + float_field(7, 12.75) + varint(8 << 3) + varint(1))
    url = b"file:///srv/media/library/clip-%06d.mp4" % index
    return request(url, transformation)


class Measurement:
    def __init__(self, seconds, cpu_seconds, peak_kib, stdout_bytes, code):
        self.seconds = seconds
        self.cpu_seconds = cpu_seconds
        self.peak_kib = peak_kib
        self.stdout_bytes = stdout_bytes
        self.code = code


def finish(process, start):
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, usage


def through_pipes(program, stream):
    """Runs `program` with `stream` fed through a pipe and its answers read from a pipe."""
    with tempfile.TemporaryFile() as stderr:
        start = time.perf_counter()
        process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=stderr)

        def feed():
            try:
                process.stdin.write(stream)
            except BrokenPipeError:
                pass
            finally:
                try:
                    process.stdin.close()
                except BrokenPipeError:
                    pass

        feeder = threading.Thread(target=feed)
        feeder.start()
        stdout_bytes = 0
        while True:
            chunk = os.read(process.stdout.fileno(), 1 << 16)
            if not chunk:
                break
            stdout_bytes += len(chunk)
        seconds, usage = finish(process, start)
        feeder.join()
        process.stdout.close()
    return Measurement(seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, stdout_bytes,
                       process.returncode)


def from_file(program, stream_file):
    """Runs `program` with its standard input and output on files."""
    with open(stream_file, "rb") as stdin, tempfile.TemporaryFile() as stdout, \
            tempfile.TemporaryFile() as stderr:
        start = time.perf_counter()
        process = subprocess.Popen([program], stdin=stdin, stdout=stdout, stderr=stderr)
        seconds, usage = finish(process, start)
        stdout_bytes = os.fstat(stdout.fileno()).st_size
    return Measurement(seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, stdout_bytes,
                       process.returncode)


def check(name, measurement, requests):
    expected = len(CONSTRUCTOR_LINE) + RESPONSE_SIZE * requests + len(DESTRUCTOR_LINE)
    if measurement.stdout_bytes != expected or measurement.code != 1:
        sys.exit("%s: %d bytes on standard output (expected %d), exit code %d (expected 1)"
                 % (name, measurement.stdout_bytes, expected, measurement.code))


def round_trips(client, program, packet_file, requests, pause_us, idle_ms):
    """The client's figures for `program`: a dict of the numbers it prints."""
    with tempfile.TemporaryFile() as stderr:
        output = subprocess.run([client, program, packet_file, str(requests), str(pause_us),
                                 str(idle_ms)], stdout=subprocess.PIPE, stderr=stderr, check=False)
        if output.returncode != 0:
            stderr.seek(0)
            sys.exit("round trips of %s failed:\n%s" % (program, stderr.read().decode()[-2000:]))
    figures = dict(field.split("=") for field in output.stdout.decode().split())
    figures = {key: int(value) for key, value in figures.items()}
    if figures["code"] != 1:
        sys.exit("%s ended with exit code %d after its round trips (expected 1)"
                 % (program, figures["code"]))
    return figures


def best(runs, key):
    return min(getattr(run, key) if not isinstance(run, dict) else run[key] for run in runs)


def print_table(names, rows):
    """A Markdown table: one row per figure, one column per program, then each ratio to C."""
    reference = names[-1]
    others = names[:-1]
    header = ["figure"] + names + ["%s / %s" % (name, reference) for name in others]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for label, values, ratio in rows:
        cells = [label] + ["%.2f" % values[name] for name in names]
        for name in others:
            if ratio and values[reference] > 0:
                cells.append("%.2f" % (values[name] / values[reference]))
            else:
                cells.append("")
        print("| " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--worker", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--client", required=True, help="the round-trip client program")
    parser.add_argument("--before", help="an earlier build of the worker, shown beside it")
    parser.add_argument("--requests", type=int, default=100_000, help="requests per stream")
    parser.add_argument("--round-trips", type=int, default=10_000)
    parser.add_argument("--round-trip-rounds", type=int, default=9,
                        help="best of this many runs of the back-to-back round trips")
    parser.add_argument("--paced", type=int, default=2_000, help="requests with a pause between")
    parser.add_argument("--pause-us", type=int, default=1_000)
    parser.add_argument("--idle-ms", type=int, default=3_000)
    parser.add_argument("--large-mib", type=int, default=64)
    parser.add_argument("--rounds", type=int, default=3, help="best of this many runs")
    args = parser.parse_args()

    programs = [("veldrake", args.worker)]
    if args.before:
        programs.append(("before", args.before))
    programs.append(("C loop", args.baseline))
    names = [name for name, _ in programs]

    stream = b"".join(packet(typical_request(i)) for i in range(args.requests))
    with tempfile.TemporaryDirectory() as folder:
        stream_file = os.path.join(folder, "stream")
        with open(stream_file, "wb") as out:
            out.write(stream)
        packet_file = os.path.join(folder, "request")
        with open(packet_file, "wb") as out:
            out.write(packet(typical_request(0)))

        print("load average before: %.2f %.2f %.2f" % os.getloadavg())
        runs = {name: {"file": [], "pipes": [], "round trip": [], "paced": []} for name in names}
        # Each round measures every program once in turn, so that the load of the machine at a
        # given moment falls on all of them alike.
        for _ in range(args.rounds):
            for name, program in programs:
                measurement = from_file(program, stream_file)
                check(name, measurement, args.requests)
                runs[name]["file"].append(measurement)
                measurement = through_pipes(program, stream)
                check(name, measurement, args.requests)
                runs[name]["pipes"].append(measurement)
                runs[name]["paced"].append(round_trips(args.client, program, packet_file,
                                                       args.paced, args.pause_us, 0))
        # A process pair answers one request at a time either fast or, now and then for a whole
        # run, slowly (as the machine places and wakes the two); more runs find the fast one.
        for _ in range(args.round_trip_rounds):
            for name, program in programs:
                runs[name]["round trip"].append(
                    round_trips(args.client, program, packet_file, args.round_trips, 0, 0))
        idle = {name: round_trips(args.client, program, packet_file, 1000, 0, args.idle_ms)
                for name, program in programs}
        large = packet(length_delimited(1, b"a" * (args.large_mib << 20)))
        peak = {}
        for name, program in programs:
            measurement = through_pipes(program, large)
            check(name, measurement, 1)
            peak[name] = measurement.peak_kib / 1024
        print("load average after: %.2f %.2f %.2f" % os.getloadavg())

    def per_request(kind, key, count, scale):
        return {name: scale * best(runs[name][kind], key) / count for name in names}

    print("%d streamed requests of %d bytes and %d requests with %d us between them (the best of "
          "%d rounds), %d round trips back to back (the best of %d runs), idle %d ms after 1000 "
          "requests" % (args.requests, len(typical_request(0)), args.paced, args.pause_us,
                        args.rounds, args.round_trips, args.round_trip_rounds, args.idle_ms))
    print()
    print_table(names, [
        ("stream from a file, us/request", per_request("file", "seconds", args.requests, 1e6),
         True),
        ("stream from a file, CPU us/request",
         per_request("file", "cpu_seconds", args.requests, 1e6), True),
        ("stream through pipes, us/request",
         per_request("pipes", "seconds", args.requests, 1e6), True),
        ("stream through pipes, CPU us/request",
         per_request("pipes", "cpu_seconds", args.requests, 1e6), True),
        ("round trip back to back, mean us",
         per_request("round trip", "mean_ns", 1, 1e-3), True),
        ("round trip back to back, median us",
         per_request("round trip", "median_ns", 1, 1e-3), True),
        ("round trip back to back, CPU us/request",
         per_request("round trip", "request_cpu_ns", args.round_trips, 1e-3), True),
        ("%d us apart, round trip mean us" % args.pause_us,
         per_request("paced", "mean_ns", 1, 1e-3), True),
        ("%d us apart, round trip median us" % args.pause_us,
         per_request("paced", "median_ns", 1, 1e-3), True),
        ("%d us apart, CPU us/request" % args.pause_us,
         per_request("paced", "request_cpu_ns", args.paced, 1e-3), True),
        ("idle %d ms, CPU ms" % args.idle_ms,
         {name: idle[name]["idle_cpu_ns"] / 1e6 for name in names}, False),
        ("peak resident MiB, %d MiB url" % args.large_mib, peak, True),
    ])


if __name__ == "__main__":
    main()
