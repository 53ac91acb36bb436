"""Whole-process figures of the worker.

Throughput: a stream of typical request packets through the worker's standard input (a pipe fed
as fast as the worker takes it), its standard error to a file, its standard output read and
counted; the same stream through a plain C program that does the same reads, writes and log lines
without a runtime. The ratio of the two is what the runtime layer, the decoding and the printed
forms cost.

Peak memory: the largest resident set of the worker (and of the C program) for one request whose
url is the given number of MiB.

    python3 worker_bench.py --worker target/release/veldrake --baseline build/release/bench/...
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

CONSTRUCTOR_LINE = b"ThumbnailRenderer constructor called\r\n"
DESTRUCTOR_LINE = b"ThumbnailRenderer destructor called\r\n"
RESPONSE_SIZE = 12


def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | 0x80 if value else byte)
        if not value:
            return bytes(out)


def length_delimited(tag, payload):
    return varint(tag << 3 | 2) + varint(len(payload)) + payload


def packet(payload):
    return struct.pack("<Q", len(payload)) + payload


def typical_request(index):
    """A url and a transformation with one effect, a position, a rotation, insets and a flip."""
    transformation = (length_delimited(1, b"")
                      + varint(2 << 3 | 5) + struct.pack("<f", 0.25)
                      + varint(3 << 3 | 5) + struct.pack("<f", 90.0)
                      + varint(4 << 3 | 5) + struct.pack("<f", 0.1)
                      + varint(7 << 3 | 5) + struct.pack("<f", 12.75)
                      + varint(8 << 3) + varint(1))
    url = b"file:///srv/media/library/clip-%06d.mp4" % index
    return length_delimited(1, url) + length_delimited(2, transformation)


class Measurement:
    def __init__(self, seconds, peak_kib, stdout_bytes, code):
        self.seconds = seconds
        self.peak_kib = peak_kib
        self.stdout_bytes = stdout_bytes
        self.code = code


def measure(program, stream):
    """Runs `program` on `stream`; gives its wall time, peak resident set and output size."""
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
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        feeder.join()
        process.stdout.close()
    return Measurement(seconds, usage.ru_maxrss, stdout_bytes, process.returncode)


def check(name, measurement, requests):
    expected = len(CONSTRUCTOR_LINE) + RESPONSE_SIZE * requests + len(DESTRUCTOR_LINE)
    if measurement.stdout_bytes != expected or measurement.code != 1:
        sys.exit("%s: %d bytes on standard output (expected %d), exit code %d (expected 1)"
                 % (name, measurement.stdout_bytes, expected, measurement.code))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--worker", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--requests", type=int, default=100_000)
    parser.add_argument("--large-mib", type=int, default=64)
    parser.add_argument("--rounds", type=int, default=3, help="best of this many runs")
    args = parser.parse_args()

    stream = b"".join(packet(typical_request(i)) for i in range(args.requests))
    print("throughput: %d requests of %d bytes each (%.1f MiB in all)"
          % (args.requests, len(typical_request(0)), len(stream) / (1 << 20)))
    best = {}
    for name, program in (("worker", args.worker), ("baseline", args.baseline)):
        runs = []
        for _ in range(args.rounds):
            measurement = measure(program, stream)
            check(name, measurement, args.requests)
            runs.append(measurement.seconds)
        best[name] = min(runs)
        print("  %-8s %8.3f s  %10.0f requests/s  %7.2f us/request"
              % (name, best[name], args.requests / best[name], 1e6 * best[name] / args.requests))
    print("  ratio    %8.2f (worker / baseline)" % (best["worker"] / best["baseline"]))

    large = packet(length_delimited(1, b"a" * (args.large_mib << 20)))
    print("peak memory: one request whose url is %d MiB" % args.large_mib)
    for name, program in (("worker", args.worker), ("baseline", args.baseline)):
        measurement = measure(program, large)
        check(name, measurement, 1)
        print("  %-8s %8.1f MiB resident at most  (%.2f times the payload)"
              % (name, measurement.peak_kib / 1024, measurement.peak_kib / 1024 / args.large_mib))


if __name__ == "__main__":
    main()
