#!/usr/bin/env python3
"""Memory of a long header: peak resident memory per header name.

Runs kapcsolo on inputs whose header names a million operands and prints,
for each, the peak resident set beyond that of a two-name run of the same
table, per name and less the names' own text in the input:

  self1    one table A(x int) of two rows, named a million times
  self2    the same with two columns, A(x int, y string)
  nomatch  a million names that match no table

  fejlec.py --kapcsolo PATH [--data DIR] [--names N] [--runs R]
"""
import argparse
import os
import statistics
import subprocess
import sys


def inputs(names):
    """(name, header names, table block) of each workload."""
    return [
        ("self1", ["A"] * names, "A(x int)\n1\n2\n\n"),
        ("self2", ["A"] * names, "A(x int, y string)\n1,a\n2,b\n\n"),
        ("nomatch", ["T%d" % i for i in range(names)], "A(x int)\n1\n\n"),
    ]


def write(path, header_names, block):
    with open(path, "w") as f:
        f.write("join(" + ",".join(header_names) + ")\n\n" + block)


def peak_kib(kapcsolo, path, out):
    """Peak resident set of one quiet run, in KiB, as GNU time reports it
    (a child's own figure from wait4 can include this script's memory)."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M", kapcsolo, "-q", path, out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, text=True)
    if r.returncode != 0:
        sys.exit("kapcsolo failed on " + path)
    return int(r.stderr.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kapcsolo", required=True)
    ap.add_argument("--data", default="/tmp/kapcsolo-bench/fejlec")
    ap.add_argument("--names", type=int, default=10**6)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    os.makedirs(a.data, exist_ok=True)
    out = os.path.join(a.data, "out.txt")
    print("%-8s %10s %10s %12s %14s" % ("workload", "peak KiB", "base KiB", "names' text", "B per name"))
    for name, header_names, block in inputs(a.names):
        path = os.path.join(a.data, name + ".txt")
        base = os.path.join(a.data, name + "_base.txt")
        write(path, header_names, block)
        write(base, header_names[:2], block)
        text = len(",".join(header_names))
        count = len(header_names)
        del header_names
        peak = statistics.median(peak_kib(a.kapcsolo, path, out) for _ in range(a.runs))
        low = statistics.median(peak_kib(a.kapcsolo, base, out) for _ in range(a.runs))
        per_name = ((peak - low) * 1024 - text) / count
        print("%-8s %10d %10d %12d %14.1f" % (name, peak, low, text, per_name))


if __name__ == "__main__":
    main()
