#!/usr/bin/env python3
"""Times CPython's plistlib on the benchmark files: python3 plistlib_bench.py BINARY XML.

Prints "operation median_seconds" lines, measured like the C++ side: one warm-up, then repeats
for about half a second (at least 5 runs).
"""
import plistlib
import statistics
import sys
import time


def median_seconds(run):
    run()
    samples = []
    start = time.perf_counter()
    while len(samples) < 5 or (time.perf_counter() - start < 0.5 and len(samples) < 200):
        before = time.perf_counter()
        run()
        samples.append(time.perf_counter() - before)
    return statistics.median(samples)


def main():
    with open(sys.argv[1], "rb") as f:
        binary = f.read()
    with open(sys.argv[2], "rb") as f:
        xml = f.read()
    value = plistlib.loads(binary)
    print("read_binary", median_seconds(lambda: plistlib.loads(binary, fmt=plistlib.FMT_BINARY)))
    print("read_xml", median_seconds(lambda: plistlib.loads(xml, fmt=plistlib.FMT_XML)))
    print("write_xml", median_seconds(lambda: plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False)))


if __name__ == "__main__":
    main()
