#!/usr/bin/env python3
"""Cyclic joins and orders that join on a weak key first: kapcsolo against sqlite3
and DuckDB.

Generates its own workloads into --data (deterministic, one seed each) and runs
kapcsolo, the sqlite3 shell and, given --duckdb-node, DuckDB (duckdb_join.js,
its start-up included) side by side on each, as whole processes. A peer is
stopped after --peer-timeout seconds (its time is then printed as "> bound"). Beside the times it prints the result's size and the
smallest intermediate that joining two tables at a time must make (the
smallest join of two tables that share an attribute), and for the skewed
triangle and the star the exponent of kapcsolo's CPU time fitted over the
sizes.
Times are wall and CPU (all threads) of whole processes: on a shared machine
the CPU times compare better.

Workloads (all values are integers written as text):
  pqr_N_ORDER   P(a,c) rows i,1; Q(c,b) rows 1,7j; R(a,b) rows i,7i: n result
                rows, but P,Q alone is n*n; N = 10k, 40k, 160k, all six orders
  tri_N         triangle R(a,b), S(b,c), T(c,a) over the same N edges, about
                sqrt N hubs of degree about sqrt N; N = 2k .. 256k
  trihub_N      the triangle over N edges of which half touch one of four hubs
                joined to each other (heavier skew); N = 16k, 64k
  tristar_N     the triangle over a star: one hub with a loop and N spokes, each
                both ways (2N + 1 edges): 3N + 1 result rows, but every join of
                two of the tables has N * N rows through the hub; N = 2k .. 256k
  cycle4        a 4-cycle over the same skewed edges
  clique4       a 4-clique (six tables) over the same skewed edges
  tri_tree      a skewed triangle with a chain of three tables hanging off it
  tree20        20 tables in a tree with two extra shared attributes closing
                cycles, named deepest first

With --orders K it runs kapcsolo alone on each workload (the P,Q,R ones have
their orders already) in K header orders: the generator's, its reverse and
K - 2 random ones (a fixed seed), and prints the fastest and the slowest
order's CPU time and their ratio.

Usage: korok.py --kapcsolo BIN [--data DIR] [--runs 3] [--peer-timeout 60]
                [--duckdb-node NODE_MODULES [--duckdb-threads 2]]
                [--orders K] [workload ...]
"""

import argparse
import math
import os
import random
import statistics
import subprocess
import sys
import time

PQR_SIZES = [10_000, 40_000, 160_000]
PQR_ORDERS = ["PQR", "PRQ", "QPR", "QRP", "RPQ", "RQP"]
TRI_SIZES = [2_000, 4_000, 8_000, 16_000, 64_000, 256_000]


def pqr(n, order):
    tables = {
        "P": (["a", "c"], [(i, 1) for i in range(n + 1)]),
        "Q": (["c", "b"], [(1, 7 * j) for j in range(n + 2)]),
        "R": (["a", "b"], [(i, 7 * i) for i in range(n)]),
    }
    return list(order), tables


def hub_edges(n, rng, hubs, edges):
    """Adds random edges to `edges` until there are n: a quarter of them from
    one of the first `hubs` vertices, a quarter into one; shuffled."""
    vertices = max(hubs + 2, n // 2)
    while len(edges) < n:
        r = rng.random()
        u, v = rng.randrange(vertices), rng.randrange(vertices)
        if r < 0.25:
            u = rng.randrange(hubs)
        elif r < 0.5:
            v = rng.randrange(hubs)
        if u != v:
            edges.add((u, v))
    edges = sorted(edges)
    rng.shuffle(edges)
    return edges


def skewed_edges(n, seed):
    """n distinct edges; about sqrt n hubs, each with about sqrt n edges in and out."""
    return hub_edges(n, random.Random(seed), max(2, int(math.sqrt(n) / 2)), set())


def few_hubs(n, seed, hubs=4):
    """n distinct edges: `hubs` hubs joined to each other both ways, each with
    about n / (4 hubs) edges out and as many in, the rest at random."""
    joined = {(u, v) for u in range(hubs) for v in range(hubs) if u != v}
    return hub_edges(n, random.Random(seed), hubs, joined)


def star_edges(n, seed):
    """One hub (0) with a loop and n spokes, each both ways; shuffled."""
    edges = [(0, 0)] + [(0, i) for i in range(1, n + 1)] + [(i, 0) for i in range(1, n + 1)]
    random.Random(seed).shuffle(edges)
    return edges


def cycle(attrs, edges, names=None):
    names = names or ["T%d" % i for i in range(len(attrs))]
    tables = {}
    for i, name in enumerate(names):
        tables[name] = ([attrs[i], attrs[(i + 1) % len(attrs)]], edges)
    return names, tables


def clique4(edges):
    pairs = [("a", "b"), ("a", "c"), ("a", "d"), ("b", "c"), ("b", "d"), ("c", "d")]
    names = ["E%s%s" % p for p in pairs]
    return names, {n: (list(p), edges) for n, p in zip(names, pairs)}


def tri_tree(edges, seed):
    rng = random.Random(seed)
    names, tables = cycle(["a", "b", "c"], edges, ["R", "S", "T"])
    vs = sorted({u for u, _ in edges})
    tables["U"] = (["a", "u"], [(v, 10 * v + rng.randrange(3)) for v in vs])
    tables["V"] = (["u", "w"], [(10 * v + k, rng.randrange(1000)) for v in vs for k in range(2)])
    tables["W"] = (["w", "x"], [(w, w * 3) for w in range(1000)])
    return ["W", "V", "U", "R", "S", "T"], tables


def tree20(seed):
    """A random tree of 20 tables on key attributes, a column of two values shared
    along several edges, two extra shared attributes closing cycles; named
    deepest first."""
    rng = random.Random(seed)
    n, rows = 20, 3000
    parent = [None] + [rng.randrange(i) for i in range(1, n)]
    depth = [0] * n
    for i in range(1, n):
        depth[i] = depth[parent[i]] + 1
    attrs = [[] for _ in range(n)]
    for i in range(1, n):
        attrs[i].append("k%d" % i)
        attrs[parent[i]].append("k%d" % i)
    # two extra attributes, each shared by two tables far apart in the tree
    deep = sorted(range(n), key=lambda i: -depth[i])
    extra = [(deep[0], deep[3]), (deep[1], deep[5])]
    for j, (x, y) in enumerate(extra):
        attrs[x].append("c%d" % j)
        attrs[y].append("c%d" % j)
    tables = {}
    for i in range(n):
        data = []
        for r in range(rows):
            row = []
            for a in attrs[i]:
                if a.startswith("c"):
                    row.append(r % 2)  # two values: a weak key
                else:
                    row.append(rng.randrange(rows))
            data.append(tuple(row))
        tables["N%d" % i] = (attrs[i], data)
    order = sorted(range(n), key=lambda i: (-depth[i], i))
    return ["N%d" % i for i in order], tables


def workload(name):
    if name.startswith("pqr_"):
        _, n, order = name.split("_")
        return pqr(int(n[:-1]) * 1000, order)
    if name.startswith("trihub_"):
        n = int(name[7:-1]) * 1000
        return cycle(["a", "b", "c"], few_hubs(n, n), ["R", "S", "T"])
    if name.startswith("tristar_"):
        n = int(name[8:-1]) * 1000
        return cycle(["a", "b", "c"], star_edges(n, n), ["R", "S", "T"])
    if name.startswith("tri_") and name != "tri_tree":
        n = int(name[4:-1]) * 1000
        return cycle(["a", "b", "c"], skewed_edges(n, n), ["R", "S", "T"])
    if name == "cycle4":
        return cycle(["a", "b", "c", "d"], skewed_edges(4000, 4))
    if name == "clique4":
        return clique4(skewed_edges(16_000, 6))
    if name == "tri_tree":
        return tri_tree(skewed_edges(16_000, 16), 7)
    if name == "tree20":
        return tree20(20)
    sys.exit("unknown workload " + name)


def all_workloads():
    ws = ["pqr_%dk_%s" % (n // 1000, o) for n in PQR_SIZES for o in PQR_ORDERS]
    ws += ["tri_%dk" % (n // 1000) for n in TRI_SIZES]
    ws += ["tristar_%dk" % (n // 1000) for n in TRI_SIZES]
    return ws + ["trihub_16k", "trihub_64k", "cycle4", "clique4", "tri_tree", "tree20"]


def write(wdir, names, tables):
    os.makedirs(wdir, exist_ok=True)
    with open(os.path.join(wdir, "input.txt"), "w") as f:
        f.write("join(%s)\n\n" % ",".join(names))
        for t, (attrs, rows) in tables.items():
            f.write("%s(%s)\n" % (t, ", ".join(a + " int" for a in attrs)))
            for r in rows:
                f.write(",".join(map(str, r)) + "\n")
            f.write("\n")
    sql = [".mode csv"]
    for t, (attrs, rows) in tables.items():
        path = os.path.join(wdir, t + ".csv")
        with open(path, "w") as f:
            f.write(",".join(attrs) + "\n")
            for r in rows:
                f.write(",".join(map(str, r)) + "\n")
        sql.append(".import %s %s" % (path, t))
    sql.append(".output %s" % os.path.join(wdir, "sqlite_out.txt"))
    sql.append("SELECT * FROM %s;" % " NATURAL JOIN ".join(names))
    with open(os.path.join(wdir, "join.sql"), "w") as f:
        f.write("\n".join(sql) + "\n")


def pairwise(names, tables):
    """The smallest join of two named tables that share an attribute."""
    best = None
    for i, x in enumerate(names):
        for y in names[i + 1:]:
            ax, rx = tables[x]
            ay, ry = tables[y]
            common = [a for a in ax if a in ay]
            if not common:
                continue
            ix, iy = [ax.index(a) for a in common], [ay.index(a) for a in common]
            count = {}
            for r in rx:
                k = tuple(r[i] for i in ix)
                count[k] = count.get(k, 0) + 1
            size = sum(count.get(tuple(r[i] for i in iy), 0) for r in ry)
            best = size if best is None else min(best, size)
    return best


def run(argv, stdin=None, timeout=None, env=None):
    """(wall seconds, CPU seconds of all its threads), or None once stopped at timeout."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL if stdin is None else stdin,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    while True:
        pid, status, ru = os.wait4(p.pid, os.WNOHANG)
        if pid == p.pid:
            p.returncode = os.waitstatus_to_exitcode(status)
            return time.perf_counter() - t0, ru.ru_utime + ru.ru_stime
        if timeout is not None and time.perf_counter() - t0 > timeout:
            p.kill()
            os.wait4(p.pid, 0)
            p.returncode = -9
            return None
        time.sleep(0.002)


def result_rows(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    for i in range(len(lines) - 1, -1, -1):
        if lines[i].startswith(b"result("):
            return len([x for x in lines[i + 1:] if x])
    return None


def peer_runs(a, wdir, names):
    """Each peer's (name, timing or None when stopped), one run each."""
    peers = []
    if a.no_peer:
        return peers
    with open(os.path.join(wdir, "join.sql")) as sql:
        peers.append(("sqlite3", run(["sqlite3"], stdin=sql, timeout=a.peer_timeout)))
    if a.duckdb_node:
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "duckdb_join.js")
        argv = ["node", script, "--threads", str(a.duckdb_threads),
                os.path.join(wdir, "duckdb_out.txt")]
        argv += ["%s=%s" % (t, os.path.join(wdir, t + ".csv")) for t in names]
        env = dict(os.environ, NODE_PATH=os.path.abspath(a.duckdb_node))
        peers.append(("DuckDB", run(argv, timeout=a.peer_timeout, env=env)))
    return peers


def peer_columns(a, k, kc, timing):
    """A peer's wall and CPU seconds and kapcsolo's ratios to them."""
    if timing is None:
        return "| > %.0f | > %.0f | < %.4f | < %.4f" % (
            a.peer_timeout, a.peer_timeout, k / a.peer_timeout, kc / a.peer_timeout)
    return "| %.3f | %.3f | %.4f | %.4f" % (timing[0], timing[1], k / timing[0], kc / timing[1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kapcsolo", required=True)
    ap.add_argument("--data", default="/tmp/kapcsolo-korok")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--peer-timeout", type=float, default=60)
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--duckdb-node", help="node_modules folder holding @duckdb/node-api")
    ap.add_argument("--duckdb-threads", type=int, default=2)
    ap.add_argument("--orders", type=int, default=0)
    ap.add_argument("workloads", nargs="*")
    a = ap.parse_args()
    ws = a.workloads or all_workloads()
    if a.orders:
        return orders(a, [w for w in ws if not w.startswith("pqr_")])
    peer_names = [] if a.no_peer else ["sqlite3"] + (["DuckDB"] if a.duckdb_node else [])
    head = "| workload | input MiB | result rows | smallest pairwise join | kapcsolo wall s | kapcsolo CPU s"
    for p in peer_names:
        head += " | %s wall s | %s CPU s | wall ratio | CPU ratio" % (p, p)
    print(head + " |")
    print("|---" * (6 + 4 * len(peer_names)) + "|")
    fits = {"tri_": [], "tristar_": []}
    for w in ws:
        names, tables = workload(w)
        wdir = os.path.join(a.data, w)
        write(wdir, names, tables)
        inp = os.path.join(wdir, "input.txt")
        out = os.path.join(wdir, "kapcsolo_out.txt")
        ks = [run([a.kapcsolo, inp, out]) for _ in range(a.runs)]
        k = statistics.median(x[0] for x in ks)
        kc = statistics.median(x[1] for x in ks)
        peers = "".join(" " + peer_columns(a, k, kc, t) for _, t in peer_runs(a, wdir, names))
        mib = os.path.getsize(inp) / 2**20
        print("| %s | %.1f | %d | %d | %.3f | %.3f%s |" % (
            w, mib, result_rows(out), pairwise(names, tables), k, kc, peers), flush=True)
        for prefix, points in fits.items():
            if w.startswith(prefix) and w != "tri_tree":
                points.append((int(w[len(prefix):-1]) * 1000, kc))
    print()
    for prefix, what in (("tri_", "skewed triangle"), ("tristar_", "star triangle")):
        if len(fits[prefix]) >= 2:
            print("%s: kapcsolo's CPU time grows as size^%.2f (the largest result the input "
                  "sizes allow: size^1.5)" % (what, exponent(fits[prefix])))


def exponent(points):
    """The slope of log time over log size, least squares."""
    xs = [math.log(n) for n, _ in points]
    ys = [math.log(t) for _, t in points]
    mx, my = statistics.mean(xs), statistics.mean(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def orders(a, ws):
    """Each workload in a.orders header orders, kapcsolo alone."""
    print("| workload | orders | result rows | fastest CPU s (order) | slowest CPU s (order) "
          "| slowest / fastest | within 2 x |")
    print("|---" * 7 + "|")
    worst = 0.0
    for w in ws:
        names, tables = workload(w)
        rng = random.Random(20261215)
        sorrendek = [list(names), list(reversed(names))]
        while len(sorrendek) < a.orders:
            o = list(names)
            rng.shuffle(o)
            sorrendek.append(o)
        cpu, rows = [], set()
        for i, o in enumerate(sorrendek[:a.orders]):
            wdir = os.path.join(a.data, "%s_order%d" % (w, i))
            write(wdir, o, tables)
            inp = os.path.join(wdir, "input.txt")
            out = os.path.join(wdir, "kapcsolo_out.txt")
            ks = [run([a.kapcsolo, inp, out]) for _ in range(a.runs)]
            cpu.append(statistics.median(x[1] for x in ks))
            rows.add(result_rows(out))
        lo, hi = min(range(len(cpu)), key=cpu.__getitem__), max(range(len(cpu)), key=cpu.__getitem__)
        ratio = cpu[hi] / cpu[lo]
        worst = max(worst, ratio)
        print("| %s | %d | %s | %.3f (%d) | %.3f (%d) | %.2f | %s |" % (
            w, len(cpu), "/".join(str(r) for r in sorted(rows)), cpu[lo], lo, cpu[hi], hi,
            ratio, "yes" if ratio <= 2 else "NO"), flush=True)
    print("\norder 0 is the generator's, 1 its reverse, the rest random; the largest "
          "slowest / fastest: %.2f" % worst)


if __name__ == "__main__":
    main()
