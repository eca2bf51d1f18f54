#!/usr/bin/python3
"""Times CPython's plistlib on the benchmark files, round by round, as the C++ side asks.

Usage: /usr/bin/python3 plistlib_bench.py BINARY XML

Reads both files, checks that they hold the same values and that plistlib's own XML reads back
as them, and prints "ready NODES" (every value counted once, dictionary keys not counted). Then,
for each line "OPERATION BUDGET" on standard input (read_binary, read_xml or write_xml; budget in
seconds), times the operation like the C++ side does (one warm-up, then the median CPU time of
runs repeated for about BUDGET seconds of wall time, at least 3) and prints the CPU seconds per
run. Ends at the end of its input.
"""
import plistlib
import statistics
import sys
import time


def seconds_per_run(run, budget):
    run()
    samples = []
    start = time.perf_counter()
    while len(samples) < 3 or time.perf_counter() - start < budget:
        before = time.thread_time()
        run()
        samples.append(time.thread_time() - before)
    return statistics.median(samples)


def count_nodes(value):
    if isinstance(value, list):
        return 1 + sum(count_nodes(v) for v in value)
    if isinstance(value, dict):
        return 1 + sum(count_nodes(v) for v in value.values())
    return 1


def main():
    with open(sys.argv[1], "rb") as f:
        binary = f.read()
    with open(sys.argv[2], "rb") as f:
        xml = f.read()
    value = plistlib.loads(binary, fmt=plistlib.FMT_BINARY)
    if plistlib.loads(xml, fmt=plistlib.FMT_XML) != value:
        sys.exit("the binary and XML files hold different values")
    if plistlib.loads(plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False), fmt=plistlib.FMT_XML) != value:
        sys.exit("plistlib's XML does not read back as the values it was written from")
    print("ready", count_nodes(value), flush=True)

    operations = {
        "read_binary": lambda: plistlib.loads(binary, fmt=plistlib.FMT_BINARY),
        "read_xml": lambda: plistlib.loads(xml, fmt=plistlib.FMT_XML),
        "write_xml": lambda: plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False),
    }
    for line in sys.stdin:
        operation, budget = line.split()
        print(seconds_per_run(operations[operation], float(budget)), flush=True)


if __name__ == "__main__":
    main()
