#!/usr/bin/env python3
"""Runs kapcsolo and the sqlite3 shell side by side on generated workloads.

Normally started by run.sh, which builds kapcsolo and generates the data first.

For every workload the two programs run alternately (kapcsolo, sqlite3,
kapcsolo, sqlite3, ...), each as a whole process: wall-clock time from start to
exit, and peak resident memory (ru_maxrss of that one child, from wait4).
After the first pair of runs the result rows are compared: the rows after the
line starting "result(" in kapcsolo's output file against the rows that
sqlite3 wrote, as sorted multisets, together with the row counts.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

TIME = "/usr/bin/time"

# Join shapes, each named in several header orders (gen.py): every order must
# meet its own target, and the slowest order of a shape must stay within
# SHAPE_SPREAD times its fastest.
SHAPES = {
    "star": ["star_fact_first", "star_dims_first"],
    "bridge": ["bridge", "bridge_link_first"],
    "snowflake": ["snowflake_leaves_first", "snowflake_fact_first"],
    "chain": ["chain_reversed", "chain_forward"],
    "triangle": ["triangle", "triangle_reversed"],
}
SHAPE_SPREAD = 2.0
SHAPE_WORKLOADS = [w for ws in SHAPES.values() for w in ws]
ALL_WORKLOADS = ["fk2", "chain3", "blowup", "cross"] + SHAPE_WORKLOADS

TARGETS = {
    "fk2": "time <= 0.15 x sqlite3, peak memory < sqlite3",
    "chain3": "time <= 0.15 x sqlite3, peak memory < sqlite3",
    "blowup": "time < 0.5 s",
    "cross": "peak memory < 64 MiB, time <= sqlite3",
}
for _w in SHAPE_WORKLOADS:
    TARGETS[_w] = "time <= 0.25 x sqlite3, peak memory < sqlite3"


def run_measured(argv, cwd, stdin_path, stdout_path):
    """Runs argv; returns (wall seconds, peak RSS in KiB, exit status).

    The peak RSS comes from /usr/bin/time, not from wait4 here: on Linux a
    child's ru_maxrss also counts the memory of the process it was forked
    from, which for this script holds the compared result rows. /usr/bin/time
    is small, so the figure is that of the measured program. The wall time is
    taken here, around the whole process.
    """
    err_path = stdout_path + ".stderr"
    rss_path = stdout_path + ".rss"
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout, \
            open(err_path, "wb") as ferr:
        t0 = time.perf_counter()
        rc = subprocess.call([TIME, "-f", "%M", "-o", rss_path] + argv,
                             cwd=cwd, stdin=fin, stdout=fout, stderr=ferr)
        t1 = time.perf_counter()
    with open(err_path, "rb") as f:
        err = f.read()
    if err:
        sys.stderr.write(err.decode(errors="replace"))
    with open(rss_path) as f:
        rss = int(f.read().split()[-1])
    return t1 - t0, rss, rc


def kapcsolo_rows(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    start = None
    for i in range(len(lines) - 1, -1, -1):
        if lines[i].startswith(b"result("):
            start = i
            break
    if start is None:
        return None, None
    return lines[start], lines[start + 1:]


def sqlite_rows(path):
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def expected_rows(wdir):
    with open(os.path.join(wdir, "info.txt")) as f:
        for line in f:
            if line.startswith("expected_result_rows"):
                return int(line.split()[1])
    return None


def check(wdir):
    """Compares the two programs' result rows; returns (ok, text)."""
    schema, krows = kapcsolo_rows(os.path.join(wdir, "kapcsolo_out.txt"))
    srows = sqlite_rows(os.path.join(wdir, "sqlite_out.txt"))
    exp = expected_rows(wdir)
    if krows is None:
        return False, "no result( line in kapcsolo's output file"
    msgs = []
    ok = True
    if len(krows) != len(srows):
        ok = False
        msgs.append("row counts differ: kapcsolo %d, sqlite3 %d" % (len(krows), len(srows)))
    if exp is not None and len(krows) != exp:
        ok = False
        msgs.append("kapcsolo has %d rows, generator expected %d" % (len(krows), exp))
    if ok:
        krows.sort()
        srows.sort()
        if krows != srows:
            ok = False
            for a, b in zip(krows, srows):
                if a != b:
                    msgs.append("first difference (sorted): kapcsolo %r sqlite3 %r" % (a, b))
                    break
    if ok:
        msgs.append("same %d rows (%s)" % (len(krows), schema.decode(errors="replace")))
    return ok, "; ".join(msgs)


def mib(kib):
    return kib / 1024.0


def targets_met(name, k_t, s_t, k_m, s_m):
    if name in ("fk2", "chain3"):
        return k_t <= 0.15 * s_t and k_m < s_m
    if name in SHAPE_WORKLOADS:
        return k_t <= 0.25 * s_t and k_m < s_m
    if name == "blowup":
        return k_t < 0.5
    if name == "cross":
        return mib(k_m) < 64 and k_t <= s_t
    return None


def shape_table(results):
    """How the slowest header order of each shape compares with its fastest."""
    by_name = {r["name"]: r for r in results}
    lines = []
    for shape, orders in SHAPES.items():
        rs = [by_name[o] for o in orders if o in by_name]
        if len(rs) < 2:
            continue
        fast = min(rs, key=lambda r: r["kt"])
        slow = max(rs, key=lambda r: r["kt"])
        ratio = slow["kt"] / fast["kt"] if fast["kt"] else float("nan")
        lines.append("| %s | %s %.3f s | %s %.3f s | %.2f | %s |" % (
            shape, fast["name"], fast["kt"], slow["name"], slow["kt"], ratio,
            "yes" if ratio <= SHAPE_SPREAD else "NO"))
        for r in rs:
            r["met"] = r["met"] and ratio <= SHAPE_SPREAD
    if not lines:
        return ""
    head = ("| shape | fastest header order (kapcsolo median) | slowest | slowest / fastest "
            "| within %.0f x |\n|---|---|---|---|---|" % SHAPE_SPREAD)
    return head + "\n" + "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", required=True, help="directory written by gen.py")
    ap.add_argument("--kapcsolo", required=True, help="the kapcsolo executable")
    ap.add_argument("--sqlite3", default="sqlite3")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1,
                    help="unrecorded runs of each program before measuring")
    ap.add_argument("--report", help="also write the final table (markdown) here")
    ap.add_argument("workloads", nargs="*", default=ALL_WORKLOADS)
    args = ap.parse_args()

    kap = os.path.abspath(args.kapcsolo)
    results = []
    all_ok = True
    for name in args.workloads:
        wdir = os.path.join(args.data, name)
        inp = os.path.join(wdir, "input.txt")
        sql = os.path.join(wdir, "join.sql")
        load_before = os.getloadavg()[0]
        k_times, k_mems, s_times, s_mems = [], [], [], []
        checked = None
        for i in range(args.warmup + args.runs):
            kt, km, krc = run_measured([kap, "input.txt", "kapcsolo_out.txt"], wdir,
                                       "/dev/null", os.path.join(wdir, "console.txt"))
            if krc != 0:
                sys.exit("kapcsolo exited with status %d on %s" % (krc, name))
            st, sm, src = run_measured([args.sqlite3], wdir, sql,
                                       os.path.join(wdir, "sqlite_stdout.txt"))
            if src != 0:
                sys.exit("sqlite3 exited with status %d on %s" % (src, name))
            if checked is None:
                checked = check(wdir)
            if i >= args.warmup:
                k_times.append(kt); k_mems.append(km)
                s_times.append(st); s_mems.append(sm)
                print("  %-7s run %d: kapcsolo %.3f s %.1f MiB | sqlite3 %.3f s %.1f MiB"
                      % (name, i - args.warmup + 1, kt, mib(km), st, mib(sm)), flush=True)
        load_after = os.getloadavg()[0]
        kt, st = statistics.median(k_times), statistics.median(s_times)
        km, sm = max(k_mems), max(s_mems)
        ok, text = checked
        all_ok &= ok
        met = targets_met(name, kt, st, km, sm)
        print("%-7s check: %s %s" % (name, "OK" if ok else "MISMATCH", text), flush=True)
        results.append(dict(name=name, kt=kt, st=st, kmin=min(k_times), smin=min(s_times),
                            km=km, sm=sm, ok=ok, met=met,
                            load="%.2f/%.2f" % (load_before, load_after),
                            console=os.path.getsize(os.path.join(wdir, "console.txt")),
                            outfile=os.path.getsize(os.path.join(wdir, "kapcsolo_out.txt"))))

    spread = shape_table(results)  # first: it also settles the shapes' "met"
    head = ("| workload | kapcsolo median s | sqlite3 median s | ratio k/s | kapcsolo peak MiB "
            "| sqlite3 peak MiB | same rows | target | met | load 1 min (before/after) |")
    sep = "|" + "---|" * 10
    lines = [head, sep]
    for r in results:
        lines.append("| %s | %.3f | %.3f | %.3f | %.1f | %.1f | %s | %s | %s | %s |" % (
            r["name"], r["kt"], r["st"], r["kt"] / r["st"] if r["st"] else float("nan"),
            mib(r["km"]), mib(r["sm"]), "yes" if r["ok"] else "NO",
            TARGETS.get(r["name"], "-"),
            {True: "yes", False: "NO", None: "-"}[r["met"]], r["load"]))
    table = "\n".join(lines)
    if spread:
        table += "\n\n" + spread
    stamp = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    footer = ("%d runs each (after %d warm-up), alternating; medians of wall time, "
              "maximum of peak RSS; %s, %d cores." % (args.runs, args.warmup, stamp,
                                                      os.cpu_count() or 0))
    print()
    print(table)
    print()
    print(footer)
    print("all targets met: %s" % ("yes" if all(r["met"] for r in results) else "no"))
    if args.report:
        with open(args.report, "w") as f:
            f.write(table + "\n\n" + footer + "\n")
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
