#!/usr/bin/env python3
"""Deterministic data generator for the kapcsolo benchmark.

For every workload it writes, into <outdir>/<workload>/:
  input.txt   the kapcsolo input file (header, blank line, one block per table)
  <T>.csv     one CSV file per table, with a header line of attribute names
  join.sql    the sqlite3 shell script that imports the CSV files into an
              in-memory database (TEXT columns only) and writes the natural
              join to sqlite_out.txt in the same directory
  info.txt    the workload's parameters and the expected result row count

Values never contain "," or quotes, are never empty, and every column is TEXT
in sqlite3, so sqlite3's equality is byte equality, as in kapcsolo.
Every workload has its own fixed seed: the same command always writes the same
bytes.

Usage: gen.py OUTDIR [workload ...]      (default: all workloads)
       gen.py --scale 0.1 OUTDIR ...     (row counts scaled, for quick tries)
"""

import argparse
import os
import random
import string
import sys

LETTERS = string.ascii_lowercase


def word(rng, n=8):
    return "".join(rng.choices(LETTERS, k=n))


class Table:
    def __init__(self, name, attrs, rows):
        self.name = name
        self.attrs = attrs  # list of (name, type)
        self.rows = rows  # list of tuples of str


def fk2(scale):
    rng = random.Random(20240401)
    n = max(1, int(500_000 * scale))
    ids = [str(i) for i in range(1, n + 1)]
    rng.shuffle(ids)
    a = [(i, word(rng), str(rng.randrange(1_000_000))) for i in ids]
    b = [(rng.choice(ids), word(rng)) for _ in range(n)]
    tables = [
        Table("A", [("id", "int"), ("a1", "char(8)"), ("a2", "int")], a),
        Table("B", [("id", "int"), ("b1", "char(8)")], b),
    ]
    # every B row finds exactly one A row
    return ["A", "B"], tables, n


def chain3(scale):
    rng = random.Random(20240402)
    n = max(1, int(300_000 * scale))
    k1 = [str(i) for i in range(n)]
    rng.shuffle(k1)
    k2 = [str(i) for i in range(n)]
    rng.shuffle(k2)
    a = [(k, word(rng)) for k in k1]
    b = [(rng.choice(k1), rng.choice(k2), word(rng)) for _ in range(n)]
    c = [(k, word(rng)) for k in k2]
    tables = [
        Table("A", [("k1", "int"), ("x", "char(8)")], a),
        Table("B", [("k1", "int"), ("k2", "int"), ("y", "char(8)")], b),
        Table("C", [("k2", "int"), ("z", "char(8)")], c),
    ]
    # k1 is unique in A and k2 unique in C: every B row gives one result row
    return ["A", "B", "C"], tables, n


def blowup(scale):
    rng = random.Random(20240403)
    n = max(1, int(3_000 * scale))
    tables = []
    for name, col in (("A", "a"), ("B", "b"), ("C", "c")):
        keys = [str(i) for i in range(n)]
        rng.shuffle(keys)
        tables.append(Table(name, [("k", "int"), (col, "char(8)")],
                            [(k, word(rng)) for k in keys]))
    # one-to-one keys: n result rows out of a direct product of n**3
    return ["A", "B", "C"], tables, n


def cross(scale):
    rng = random.Random(20240404)
    na = max(1, int(2_000 * scale))
    nb = max(1, int(500 * scale))
    a = [(str(i), word(rng)) for i in range(na)]
    b = [(str(j), word(rng)) for j in range(nb)]
    tables = [
        Table("A", [("i", "int"), ("a", "char(8)")], a),
        Table("B", [("j", "int"), ("b", "char(8)")], b),
    ]
    # no shared attribute: the result is the direct product
    return ["A", "B"], tables, na * nb


WORKLOADS = {"fk2": fk2, "chain3": chain3, "blowup": blowup, "cross": cross}


def check_value(v):
    if not v or "," in v or '"' in v or "'" in v or "\n" in v or "\r" in v:
        raise ValueError("bad value %r" % v)


def write_workload(outdir, name, scale):
    names, tables, expected = WORKLOADS[name](scale)
    d = os.path.join(outdir, name)
    os.makedirs(d, exist_ok=True)
    for t in tables:
        for r in t.rows:
            for v in r:
                check_value(v)

    with open(os.path.join(d, "input.txt"), "w", newline="\n") as f:
        f.write("join(" + ",".join(names) + ")\n\n")
        for t in tables:
            f.write(t.name + "(" + ", ".join(a + " " + ty for a, ty in t.attrs) + ")\n")
            f.write("".join(",".join(r) + "\n" for r in t.rows))
            f.write("\n")

    for t in tables:
        with open(os.path.join(d, t.name + ".csv"), "w", newline="\n") as f:
            f.write(",".join(a for a, _ in t.attrs) + "\n")
            f.write("".join(",".join(r) + "\n" for r in t.rows))

    absd = os.path.abspath(d)
    with open(os.path.join(d, "join.sql"), "w", newline="\n") as f:
        f.write("PRAGMA temp_store=MEMORY;\n")
        for t in tables:
            cols = ", ".join('"%s" TEXT' % a for a, _ in t.attrs)
            f.write('CREATE TABLE "%s"(%s);\n' % (t.name, cols))
        for t in tables:
            f.write(".import --csv --skip 1 %s %s\n"
                    % (os.path.join(absd, t.name + ".csv"), t.name))
        f.write(".mode list\n")
        f.write('.separator "," "\\n"\n')
        f.write(".headers off\n")
        f.write(".once %s\n" % os.path.join(absd, "sqlite_out.txt"))
        f.write("SELECT * FROM " + " NATURAL JOIN ".join(names) + ";\n")

    with open(os.path.join(d, "info.txt"), "w") as f:
        f.write("workload %s\nscale %s\n" % (name, scale))
        for t in tables:
            f.write("table %s rows %d\n" % (t.name, len(t.rows)))
        f.write("expected_result_rows %d\n" % expected)
    return expected


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir")
    ap.add_argument("workloads", nargs="*", default=list(WORKLOADS))
    ap.add_argument("--scale", type=float, default=1.0)
    args = ap.parse_args()
    for w in args.workloads:
        if w not in WORKLOADS:
            sys.exit("unknown workload %s (known: %s)" % (w, " ".join(WORKLOADS)))
    for w in args.workloads:
        exp = write_workload(args.outdir, w, args.scale)
        print("generated %-7s expected result rows %d" % (w, exp))


if __name__ == "__main__":
    main()
