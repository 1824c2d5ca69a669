#!/usr/bin/python3
"""The latency of `bisplit explain --stream`: edges written into a pipe one
write at a time, a triangle's three over and over, and the time from
writing each cut edge to its block's line being readable.

usage: latency.py BISPLIT [CUTS]   (prints the median, 99th percentile and
the largest, in milliseconds)
"""
import os
import subprocess
import sys
import time


def main() -> None:
    bisplit = sys.argv[1]
    cuts = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    child = subprocess.Popen([bisplit, "explain", "--stream"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             bufsize=0)
    assert child.stdin is not None and child.stdout is not None
    out = child.stdout.fileno()
    pending = b""

    def line() -> bytes:
        nonlocal pending
        while b"\n" not in pending:
            pending += os.read(out, 65536)
        first, _, pending = pending.partition(b"\n")
        return first

    os.write(child.stdin.fileno(), b"3 %d\n" % (2 * cuts + 2))
    line()
    cycle = [b"1 2\n", b"2 3\n", b"3 1\n"]
    os.write(child.stdin.fileno(), cycle[0])
    os.write(child.stdin.fileno(), cycle[1])
    waits = []
    for k in range(cuts):
        # Edge 2k + 2 (from 0) cuts block k + 1, of two edges; the one after
        # gives the next block its second.
        began = time.perf_counter()
        os.write(child.stdin.fileno(), cycle[(2 * k + 2) % 3])
        got = line()
        waits.append(time.perf_counter() - began)
        assert got.startswith(b'{"block": %d,' % (k + 1)), got
        os.write(child.stdin.fileno(), cycle[(2 * k + 3) % 3])
    child.stdin.close()
    child.wait()
    waits.sort()
    ms = [1000 * w for w in waits]
    print(f"{cuts} cuts: median {ms[len(ms) // 2]:.3f} ms, 99th percentile {ms[len(ms) * 99 // 100]:.3f} ms, "
          f"largest {ms[-1]:.3f} ms")


if __name__ == "__main__":
    main()
