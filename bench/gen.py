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


def fk2_rows(n):
    rng = random.Random(20240401)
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


def fk2(scale):
    return fk2_rows(max(1, int(500_000 * scale)))


def fk2_sized(rows):
    """fk2 with `rows` rows per table at scale 1: the same generator and seed,
    so that 500,000 rows are fk2's own data."""
    return lambda scale: fk2_rows(max(1, int(rows * scale)))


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


# ---------------------------------------------------------------------------
# Join shapes named in different header orders. Each shape's tables are
# generated once per seed; every order of the same shape gets the same tables
# (the same rows in the same input order), so orders can be compared.


def _keys(rng, n, start=0):
    ks = [str(i) for i in range(start, start + n)]
    rng.shuffle(ks)
    return ks


def _pick(rng, keys, miss, missing_base):
    """A key from `keys`, or with probability `miss` one that matches nothing."""
    if rng.random() < miss:
        return str(missing_base + rng.randrange(1_000_000))
    return rng.choice(keys)


def _hash_join_count(names, tables):
    """Rows of the natural join (by attribute name and type), counted in Python."""
    by_name = {t.name: t for t in tables}
    # joined in a connected order, so that no cross product is ever built here
    ops, left = [], [by_name[n] for n in names]
    while left:
        bound = {a for t in ops for a in t.attrs}
        nxt = next((t for t in left if bound & set(t.attrs)), left[0])
        left.remove(nxt)
        ops.append(nxt)
    # partial results as dicts attribute -> value, joined table by table
    cur = [dict()]
    seen = []
    for t in ops:
        shared = [a for a in t.attrs if a in seen]
        idx = {}
        pos = {a: i for i, a in enumerate(t.attrs)}
        for r in t.rows:
            idx.setdefault(tuple(r[pos[a]] for a in shared), []).append(r)
        nxt = []
        for p in cur:
            for r in idx.get(tuple(p[a] for a in shared), ()):
                q = dict(p)
                for a, v in zip(t.attrs, r):
                    q[a] = v
                nxt.append(q)
        cur = nxt
        seen += [a for a in t.attrs if a not in seen]
    return len(cur)


def star_tables(scale, dims=(500, 2_000, 5_000, 10_000), facts=100_000, seed=20261201):
    rng = random.Random(seed)
    tables, keysets = [], []
    for i, n in enumerate(dims, 1):
        ks = _keys(rng, max(1, int(n * scale)))
        keysets.append(ks)
        tables.append(Table("D%d" % i, [("k%d" % i, "int"), ("d%d" % i, "char(8)")],
                            [(k, word(rng)) for k in ks]))
    nf = max(1, int(facts * scale))
    attrs = [("f", "int")] + [("k%d" % i, "int") for i in range(1, len(dims) + 1)] + [("m", "int")]
    rows = [tuple([str(j)] + [_pick(rng, ks, 0.01, 10_000_000) for ks in keysets]
                  + [str(rng.randrange(100_000))]) for j in range(nf)]
    tables.append(Table("F", attrs, rows))
    return tables


def bridge_tables(scale, seed=20261202):
    rng = random.Random(seed)
    na, nb, nab = (max(1, int(x * scale)) for x in (20_000, 20_000, 100_000))
    ka, kb = _keys(rng, na), _keys(rng, nb)
    a = [(k, word(rng)) for k in ka]
    b = [(k, word(rng)) for k in kb]
    ab = [(_pick(rng, ka, 0.01, 10_000_000), _pick(rng, kb, 0.01, 10_000_000))
          for _ in range(nab)]
    return [Table("A", [("a", "int"), ("x", "char(8)")], a),
            Table("B", [("b", "int"), ("y", "char(8)")], b),
            Table("AB", [("a", "int"), ("b", "int")], ab)]


def snowflake_tables(scale, seed=20261203):
    rng = random.Random(seed)
    tables, dkeys = [], []
    for i, (nl, nd) in enumerate(((50, 2_000), (200, 5_000), (1_000, 10_000)), 1):
        lk = _keys(rng, max(1, int(nl * scale)))
        tables.append(Table("L%d" % i, [("l%d" % i, "int"), ("ln%d" % i, "char(8)")],
                            [(k, word(rng)) for k in lk]))
        dk = _keys(rng, max(1, int(nd * scale)))
        dkeys.append(dk)
        tables.append(Table("D%d" % i, [("k%d" % i, "int"), ("l%d" % i, "int"),
                                        ("d%d" % i, "char(8)")],
                            [(k, _pick(rng, lk, 0.01, 10_000_000), word(rng)) for k in dk]))
    nf = max(1, int(100_000 * scale))
    rows = [tuple([str(j)] + [_pick(rng, dk, 0.003, 10_000_000) for dk in dkeys]
                  + [str(rng.randrange(100_000))]) for j in range(nf)]
    tables.append(Table("F", [("f", "int"), ("k1", "int"), ("k2", "int"), ("k3", "int"),
                              ("m", "int")], rows))
    return tables


def chain_tables(scale, seed=20261204):
    rng = random.Random(seed)
    n = max(1, int(80_000 * scale))
    k = [_keys(rng, n) for _ in range(3)]
    t1 = [(x, word(rng)) for x in k[0]]
    t2 = [(_pick(rng, k[0], 0.02, 10_000_000), x, word(rng)) for x in k[1]]
    t3 = [(_pick(rng, k[1], 0.02, 10_000_000), x, word(rng)) for x in k[2]]
    t4 = [(_pick(rng, k[2], 0.02, 10_000_000), str(j), word(rng)) for j in range(n)]
    return [Table("T1", [("k1", "int"), ("a", "char(8)")], t1),
            Table("T2", [("k1", "int"), ("k2", "int"), ("b", "char(8)")], t2),
            Table("T3", [("k2", "int"), ("k3", "int"), ("c", "char(8)")], t3),
            Table("T4", [("k3", "int"), ("k4", "int"), ("d", "char(8)")], t4)]


def triangle_tables(scale, seed=20261205, edges=50_000, vertices=20_000):
    """One skewed directed graph, without repeated edges, as three tables."""
    rng = random.Random(seed)
    ne, nv = max(1, int(edges * scale)), max(2, int(vertices * scale))
    weights = [1.0 / (i + 1) ** 0.8 for i in range(nv)]
    seen, edges_l = set(), []
    while len(edges_l) < ne:
        u, v = rng.choices(range(nv), weights, k=2)
        if u != v and (u, v) not in seen:
            seen.add((u, v))
            edges_l.append((str(u), str(v)))
    return [Table("R", [("a", "int"), ("b", "int")], list(edges_l)),
            Table("S", [("b", "int"), ("c", "int")], list(edges_l)),
            Table("T", [("a", "int"), ("c", "int")], list(edges_l))]


def _shape(tables_fn, names):
    def make(scale):
        tables = tables_fn(scale)
        return names, tables, _hash_join_count(names, tables)
    return make


SHAPES = {
    "star_fact_first": _shape(star_tables, ["F", "D1", "D2", "D3", "D4"]),
    "star_dims_first": _shape(star_tables, ["D1", "D2", "D3", "D4", "F"]),
    "bridge": _shape(bridge_tables, ["A", "B", "AB"]),
    "bridge_link_first": _shape(bridge_tables, ["AB", "A", "B"]),
    "snowflake_leaves_first": _shape(snowflake_tables, ["L1", "L2", "L3", "D1", "D2", "D3", "F"]),
    "snowflake_fact_first": _shape(snowflake_tables, ["F", "D1", "D2", "D3", "L1", "L2", "L3"]),
    "chain_reversed": _shape(chain_tables, ["T4", "T3", "T2", "T1"]),
    "chain_forward": _shape(chain_tables, ["T1", "T2", "T3", "T4"]),
    "triangle": _shape(triangle_tables, ["R", "S", "T"]),
    "triangle_reversed": _shape(triangle_tables, ["T", "S", "R"]),
}


WORKLOADS = {"fk2": fk2, "chain3": chain3, "blowup": blowup, "cross": cross}
# fk2 at several sizes, to see how the cost per row grows with the row count
WORKLOADS.update({
    "fk2_100k": fk2_sized(100_000),
    "fk2_1m": fk2_sized(1_000_000),
    "fk2_5m": fk2_sized(5_000_000),
})
WORKLOADS.update(SHAPES)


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
        print("generated %-8s expected result rows %d" % (w, exp))


if __name__ == "__main__":
    main()
