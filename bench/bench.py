#!/usr/bin/env python3
"""Runs kapcsolo, the sqlite3 shell and DuckDB side by side on generated workloads.

Normally started by run.sh, which builds kapcsolo, installs DuckDB's node
package and generates the data first.

For every workload the programs run alternately (kapcsolo, sqlite3, DuckDB,
DuckDB's start-up alone, then again kapcsolo, ...), each as a whole process:
wall-clock time from start to exit, CPU time (user + system, all threads) and
peak resident memory. After the first round the result rows are compared: the
rows after the line starting "result(" in kapcsolo's output file against the
rows that each peer wrote, as sorted multisets, together with the row counts.

DuckDB runs on the fk2 size series (SIZE_WORKLOADS) unless --duckdb says
otherwise; everywhere else the comparison is kapcsolo against sqlite3 alone.

With --floor, every round also runs the I/O floor (padlo.cpp) right after
kapcsolo: a program that reads the input and writes the bytes kapcsolo wrote
(output file and console), the least any run can cost. Its table gives the
median of the rounds' paired ratios kapcsolo / floor.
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

# fk2 at growing sizes (gen.py): kapcsolo against both peers, with the cost per
# result row. sqlite3 takes 30 to 45 s a run at 5M, so on SLOW_WORKLOADS it
# gets fewer measured runs (--runs-slow).
SIZE_WORKLOADS = ["fk2_100k", "fk2", "fk2_1m", "fk2_5m"]
SLOW_WORKLOADS = {"fk2_1m", "fk2_5m"}
ALL_WORKLOADS += [w for w in SIZE_WORKLOADS if w not in ALL_WORKLOADS]

# Targets of the size series, judged in the same run: wall time against the
# peers', peak memory against the input's size and the peers', and the CPU time
# per result row at the largest size against that at the smallest.
SIZE_WALL_TARGETS = {
    "fk2_5m": [("DuckDB", 0.7)],
    "fk2": [("DuckDB", 0.35), ("sqlite3", 0.08)],
}
PEAK_PER_INPUT = 2.0
# kapcsolo's wall time against the I/O floor's, median of paired ratios.
FLOOR_TARGET = 2.5
FLOOR_WORKLOADS = set(SIZE_WORKLOADS) | {"chain3"}
FLAT_ROW_COST = ("fk2_5m", "fk2_100k", 1.3)


def run_measured(argv, cwd, stdin_path, stdout_path, env=None):
    """Runs argv; returns (wall seconds, CPU seconds, peak RSS in KiB, exit status).

    The peak RSS comes from /usr/bin/time, not from wait4 here: on Linux a
    child's ru_maxrss also counts the memory of the process it was forked
    from, which for this script holds the compared result rows. /usr/bin/time
    is small, so the figure is that of the measured program. The wall time is
    taken here, around the whole process. The CPU time (user + system) comes
    from wait4: /usr/bin/time waits for the program, so its figures include
    the program's, every thread's, at microsecond resolution (time's own
    share is a millisecond or less).
    """
    err_path = stdout_path + ".stderr"
    rss_path = stdout_path + ".rss"
    with open(stdin_path, "rb") as fin, open(stdout_path, "wb") as fout, \
            open(err_path, "wb") as ferr:
        t0 = time.perf_counter()
        p = subprocess.Popen([TIME, "-f", "%M", "-o", rss_path] + argv,
                             cwd=cwd, stdin=fin, stdout=fout, stderr=ferr, env=env)
        _, status, ru = os.wait4(p.pid, 0)
        t1 = time.perf_counter()
        p.returncode = rc = os.waitstatus_to_exitcode(status)
    with open(err_path, "rb") as f:
        err = f.read()
    if err:
        sys.stderr.write(err.decode(errors="replace"))
    with open(rss_path) as f:
        rss = int(f.read().split()[-1])
    return t1 - t0, ru.ru_utime + ru.ru_stime, rss, rc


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


def peer_rows(path):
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


def compare(krows, prows, peer):
    """kapcsolo's rows (sorted) against one peer's; returns (ok, text)."""
    if len(krows) != len(prows):
        return False, "row counts differ: kapcsolo %d, %s %d" % (len(krows), peer, len(prows))
    prows.sort()
    if krows != prows:
        for a, b in zip(krows, prows):
            if a != b:
                return False, "first difference (sorted): kapcsolo %r %s %r" % (a, peer, b)
    return True, ""


def check(wdir, peers):
    """Compares the result rows of kapcsolo with each peer's.

    peers: list of (peer name, file of its rows). Returns {peer: (ok, text)}.
    """
    schema, krows = kapcsolo_rows(os.path.join(wdir, "kapcsolo_out.txt"))
    exp = expected_rows(wdir)
    if krows is None:
        return {p: (False, "no result( line in kapcsolo's output file") for p, _ in peers}
    if exp is not None and len(krows) != exp:
        text = "kapcsolo has %d rows, generator expected %d" % (len(krows), exp)
        return {p: (False, text) for p, _ in peers}
    krows.sort()
    out = {}
    for peer, path in peers:
        ok, text = compare(krows, peer_rows(os.path.join(wdir, path)), peer)
        if ok:
            text = "same %d rows (%s)" % (len(krows), schema.decode(errors="replace"))
        out[peer] = (ok, text)
    return out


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


def table_names(wdir):
    """The names in the header line of the workload's input: the tables to join."""
    with open(os.path.join(wdir, "input.txt"), "rb") as f:
        line = f.readline().decode()
    return line[5:line.index(")")].split(",")


def sqlite_rounds(runs, slow):
    """The measured rounds (0-based) in which sqlite3 runs when it has only
    `slow` of them: spread evenly over the others' rounds."""
    if slow >= runs:
        return set(range(runs))
    if slow <= 1:
        return {0}
    return {round(k * (runs - 1) / (slow - 1)) for k in range(slow)}


class Series:
    """The measured runs of one program on one workload."""

    def __init__(self):
        self.walls, self.cpus, self.mems = [], [], []

    def add(self, wall, cpu, mem):
        self.walls.append(wall)
        self.cpus.append(cpu)
        self.mems.append(mem)

    def __bool__(self):
        return bool(self.walls)

    @property
    def wall(self):
        return statistics.median(self.walls)

    @property
    def cpu(self):
        return statistics.median(self.cpus)

    @property
    def mem(self):
        return max(self.mems)


def run_or_exit(prog, name, *a, **kw):
    wall, cpu, mem, rc = run_measured(*a, **kw)
    if rc != 0:
        sys.exit("%s exited with status %d on %s" % (prog, rc, name))
    return wall, cpu, mem


def measure(name, args, duck_env):
    """Runs the programs alternately on one workload; returns its result dict."""
    wdir = os.path.join(args.data, name)
    sql = os.path.join(wdir, "join.sql")
    duck = duck_env is not None
    slow = name in SLOW_WORKLOADS
    s_runs = min(args.runs, args.runs_slow) if slow else args.runs
    s_at = sqlite_rounds(args.runs, s_runs)
    duck_argv = ["node", args.duckdb_script, "--threads", str(args.duckdb_threads),
                 "duckdb_out.txt"] + ["%s=%s.csv" % (t, t) for t in table_names(wdir)]
    start_argv = ["node", args.duckdb_script, "--threads", str(args.duckdb_threads),
                  "--startup"]
    peers = [("sqlite3", "sqlite_out.txt")] + ([("DuckDB", "duckdb_out.txt")] if duck else [])
    load_before = os.getloadavg()[0]
    k, s, d, u, f = Series(), Series(), Series(), Series(), Series()
    checked = None
    for i in range(args.warmup + args.runs):
        measured = i >= args.warmup
        r = i - args.warmup
        kr = run_or_exit("kapcsolo", name, [args.kap, "input.txt", "kapcsolo_out.txt"], wdir,
                         "/dev/null", os.path.join(wdir, "console.txt"))
        fr = None
        if args.floor:
            fr = run_or_exit("floor", name, [args.floor, "input.txt", "kapcsolo_out.txt",
                                             "console.txt", "padlo_out.txt"], wdir,
                             "/dev/null", os.path.join(wdir, "padlo_console.txt"))
        sr = None
        if not measured or r in s_at:
            sr = run_or_exit("sqlite3", name, [args.sqlite3], wdir, sql,
                             os.path.join(wdir, "sqlite_stdout.txt"))
        dr = ur = None
        if duck:
            dr = run_or_exit("DuckDB", name, duck_argv, wdir, "/dev/null",
                             os.path.join(wdir, "duckdb_stdout.txt"), env=duck_env)
            ur = run_or_exit("DuckDB start-up", name, start_argv, wdir, "/dev/null",
                             os.path.join(wdir, "duckdb_startup.txt"), env=duck_env)
        if checked is None:
            checked = check(wdir, peers)
        if not measured:
            continue
        k.add(*kr)
        line = "  %-7s run %d: kapcsolo %.3f s %.1f MiB" % (name, r + 1, kr[0], mib(kr[2]))
        if fr:
            f.add(*fr)
            line += " | floor %.3f s" % fr[0]
        if sr:
            s.add(*sr)
            line += " | sqlite3 %.3f s %.1f MiB" % (sr[0], mib(sr[2]))
        else:
            line += " | sqlite3 -"
        if duck:
            d.add(*dr)
            u.add(*ur)
            line += " | DuckDB %.3f s %.1f MiB, start-up %.3f s" % (dr[0], mib(dr[2]), ur[0])
        print(line, flush=True)
    load_after = os.getloadavg()[0]
    for peer, (ok, text) in checked.items():
        label = name if peer == "sqlite3" else "%s (%s)" % (name, peer)
        print("%-7s check: %s %s" % (label, "OK" if ok else "MISMATCH", text), flush=True)
    res = dict(name=name, k=k, s=s, d=d, u=u, f=f, s_runs=s_runs,
               kt=k.wall, st=s.wall, kmin=min(k.walls), smin=min(s.walls), km=k.mem, sm=s.mem,
               ok=checked["sqlite3"][0], dok=checked["DuckDB"][0] if duck else None,
               rows=expected_rows(wdir), input=os.path.getsize(os.path.join(wdir, "input.txt")),
               load="%.2f/%.2f" % (load_before, load_after),
               console=os.path.getsize(os.path.join(wdir, "console.txt")),
               outfile=os.path.getsize(os.path.join(wdir, "kapcsolo_out.txt")))
    res["met"] = targets_met(name, res["kt"], res["st"], res["km"], res["sm"])
    return res


def per_row_us(series, rows):
    return series.cpu / rows * 1e6 if rows else float("nan")


def floor_table(results):
    """kapcsolo against the I/O floor: (markdown table, list of met or None)."""
    lines = ["| workload | kapcsolo median s | floor median s | kapcsolo / floor "
             "(median of paired ratios) | target | met |", "|" + "---|" * 6]
    mets = []
    for r in results:
        if not r["f"]:
            continue
        ratio = statistics.median(a / b for a, b in zip(r["k"].walls, r["f"].walls))
        met = ratio <= FLOOR_TARGET if r["name"] in FLOOR_WORKLOADS else None
        mets.append(met)
        lines.append("| %s | %.3f | %.3f | %.2f | %s | %s |" % (
            r["name"], r["kt"], r["f"].wall, ratio,
            "<= %.1f x floor" % FLOOR_TARGET if met is not None else "-",
            {True: "yes", False: "NO", None: "-"}[met]))
    return ("\n".join(lines) if mets else ""), mets


def side_by_side_table(results):
    """Each program's figures on the workloads that DuckDB ran on."""
    head = ("| workload | input MiB | result rows | program | runs | median wall s "
            "| median CPU s | CPU per row us | peak MiB | kapcsolo / it (wall) "
            "| same rows as kapcsolo |")
    lines = [head, "|" + "---|" * 11]
    for r in results:
        if not r["d"]:
            continue
        progs = [("kapcsolo", r["k"], None), ("sqlite3", r["s"], r["ok"]),
                 ("DuckDB", r["d"], r["dok"])]
        if r["f"]:
            progs.append(("I/O floor", r["f"], "its bytes"))
        for prog, ser, ok in progs:
            lines.append("| %s | %.1f | %d | %s | %d | %.3f | %.3f | %.3f | %.1f | %s | %s |" % (
                r["name"], r["input"] / 2**20, r["rows"], prog, len(ser.walls), ser.wall,
                ser.cpu, per_row_us(ser, r["rows"]), mib(ser.mem),
                "-" if ok is None else "%.3f" % (r["kt"] / ser.wall),
                "-" if ok is None else ok if isinstance(ok, str) else ("yes" if ok else "NO")))
        u = r["u"]
        lines.append("| %s | | | DuckDB start-up alone | %d | %.3f | %.3f | - | %.1f | - | - |" % (
            r["name"], len(u.walls), u.wall, u.cpu, mib(u.mem)))
    return "\n".join(lines) if len(lines) > 2 else ""


def size_targets(results):
    """The size series' targets: list of (workload, target, figure, met or None)."""
    by_name = {r["name"]: r for r in results}
    out = []
    for name in SIZE_WORKLOADS:
        r = by_name.get(name)
        if r is None:
            continue
        for peer, f in SIZE_WALL_TARGETS.get(name, []):
            ser = r["d"] if peer == "DuckDB" else r["s"]
            target = "wall <= %.2f x %s" % (f, peer)
            if not ser:
                out.append((name, target, "%s not run" % peer, None))
                continue
            ratio = r["kt"] / ser.wall
            fig = "%.3f" % ratio
            if peer == "DuckDB":
                fig += " (%.3f against DuckDB less its start-up)" % (
                    r["kt"] / (ser.wall - r["u"].wall))
            out.append((name, target, fig, ratio <= f))
        per_input = r["km"] * 1024 / r["input"]
        out.append((name, "peak <= %.0f x input" % PEAK_PER_INPUT,
                    "%.2f (%.1f MiB, input %.1f MiB)" % (per_input, mib(r["km"]),
                                                         r["input"] / 2**20),
                    per_input <= PEAK_PER_INPUT))
        fig = "%.1f MiB; sqlite3 %.1f MiB" % (mib(r["km"]), mib(r["sm"]))
        met = r["km"] < r["sm"]
        if r["d"]:
            fig += ", DuckDB %.1f MiB" % mib(r["d"].mem)
            met = met and r["km"] < r["d"].mem
        else:
            fig += ", DuckDB not run"
            met = None if met else False
        out.append((name, "peak below both peers'", fig, met))
    big, small, f = FLAT_ROW_COST
    if big in by_name and small in by_name:
        b, s = by_name[big], by_name[small]
        ratio = per_row_us(b["k"], b["rows"]) / per_row_us(s["k"], s["rows"])
        out.append(("%s / %s" % (big, small), "CPU per result row <= %.1f x" % f,
                    "%.2f (%.3f us / %.3f us)" % (ratio, per_row_us(b["k"], b["rows"]),
                                                  per_row_us(s["k"], s["rows"])),
                    ratio <= f))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", required=True, help="directory written by gen.py")
    ap.add_argument("--kapcsolo", required=True, help="the kapcsolo executable")
    ap.add_argument("--sqlite3", default="sqlite3")
    ap.add_argument("--floor", help="the I/O floor's executable (padlo.cpp); "
                    "without it the floor is not run")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--runs-slow", type=int, default=3,
                    help="measured runs of sqlite3 on %s" % ", ".join(sorted(SLOW_WORKLOADS)))
    ap.add_argument("--warmup", type=int, default=1,
                    help="unrecorded runs of each program before measuring")
    ap.add_argument("--duckdb-node", help="node_modules folder holding @duckdb/node-api; "
                    "without it DuckDB is not run")
    ap.add_argument("--duckdb", choices=["auto", "all", "off"], default="auto",
                    help="where DuckDB runs: the fk2 size series (auto), every workload, or none")
    ap.add_argument("--duckdb-threads", type=int, default=2)
    ap.add_argument("--report", help="also write the final tables (markdown) here")
    ap.add_argument("workloads", nargs="*", default=ALL_WORKLOADS)
    args = ap.parse_args()
    args.kap = os.path.abspath(args.kapcsolo)
    args.data = os.path.abspath(args.data)
    args.duckdb_script = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "duckdb_join.js")
    args.runs_slow = max(1, args.runs_slow)

    duck_env = None
    if args.duckdb != "off" and args.duckdb_node:
        duck_env = dict(os.environ, NODE_PATH=os.path.abspath(args.duckdb_node))

    results = []
    for name in args.workloads:
        on = args.duckdb == "all" or name in SIZE_WORKLOADS
        results.append(measure(name, args, duck_env if on else None))
    all_ok = all(r["ok"] and r["dok"] is not False for r in results)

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
    floor, floor_mets = floor_table(results)
    if floor:
        table += "\n\n" + floor
    if spread:
        table += "\n\n" + spread
    side = side_by_side_table(results)
    if side:
        table += "\n\n" + side
    sized = size_targets(results)
    if sized:
        table += "\n\n| workload | target | figure | met |\n|---|---|---|---|\n" + "\n".join(
            "| %s | %s | %s | %s |" % (w, t, fig, {True: "yes", False: "NO", None: "-"}[m])
            for w, t, fig, m in sized)
    stamp = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    footer = ("%d runs each (after %d warm-up), alternating; medians of wall and CPU time, "
              "maximum of peak RSS; %s, %d cores." % (args.runs, args.warmup, stamp,
                                                      os.cpu_count() or 0))
    slow_runs = sorted("%s %d" % (r["name"], r["s_runs"]) for r in results
                       if r["s_runs"] != args.runs)
    if slow_runs:
        footer += (" sqlite3 had fewer measured runs (--runs-slow), spread over the others': "
                   + ", ".join(slow_runs) + ".")
    if any(r["d"] for r in results):
        footer += (" DuckDB %s through node %s, %d threads; CPU time is user + system of all "
                   "threads; CPU per row is the median CPU time over the result rows."
                   % (duck_version(results, args), node_version(), args.duckdb_threads))
    print()
    print(table)
    print()
    print(footer)
    mets = [r["met"] for r in results] + [m for _, _, _, m in sized] + floor_mets
    judged = [m for m in mets if m is not None]
    print("all targets met: %s%s" % ("yes" if all(judged) else "no",
                                     "" if len(judged) == len(mets) else
                                     " (%d without a target or not judged)"
                                     % (len(mets) - len(judged))))
    if args.report:
        with open(args.report, "w") as f:
            f.write(table + "\n\n" + footer + "\n")
    return 0 if all_ok else 1


def duck_version(results, args):
    """The version printed by the start-up runs (duckdb_join.js --startup)."""
    for r in results:
        if r["d"]:
            path = os.path.join(args.data, r["name"], "duckdb_startup.txt")
            with open(path) as f:
                return f.read().strip() or "?"
    return "?"


def node_version():
    return subprocess.run(["node", "--version"], capture_output=True, text=True).stdout.strip()


if __name__ == "__main__":
    sys.exit(main())
