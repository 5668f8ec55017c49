#!/usr/bin/env bash
# Benchmark: kapcsolo against the sqlite3 shell and DuckDB on generated workloads,
# and against the I/O floor (padlo.cpp).
#
#   bench/run.sh [workload ...]          (default: every workload of gen.py)
#   bench/run.sh sizes                   (fk2 at 100k, 500k, 1M and 5M rows)
#   bench/run.sh nagy [--gib N]          (one run on an input past 4 GiB: nagy.sh)
#   bench/run.sh korok [workload ...]    (cyclic joins and weak keys named first: korok.py)
#   bench/run.sh fejlec                  (memory of a header of a million names: fejlec.py)
#
# Environment:
#   BENCH_DIR   scratch directory for data and outputs (default /tmp/kapcsolo-bench)
#   RUNS        measured runs of each program per workload (default 5)
#   RUNS_SLOW   measured runs of sqlite3 on fk2_1m and fk2_5m (default 3)
#   WARMUP      unrecorded runs of each before measuring (default 1)
#   DUCKDB      where DuckDB runs: auto (the fk2 size series, default), all, off
#   DUCKDB_THREADS  DuckDB's threads (default 2)
#   DUCKDB_PACKAGE  npm package installed into $BENCH_DIR/duckdb-node when that
#               folder has none (default @duckdb/node-api@1.5.6-r.1)
#   BUILD_DIR   kapcsolo's Release build directory (default <repo>/build-bench)
#   KAPCSOLO    use this executable instead of building one
#   SCALE       row-count factor for the generator (default 1; only for quick tries,
#               the targets are meant for 1)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "${1:-}" = nagy ]; then
  shift
  exec "$here/nagy.sh" "$@"
fi
repo="$(cd "$here/.." && pwd)"
BENCH_DIR="${BENCH_DIR:-/tmp/kapcsolo-bench}"
if [ "${1:-}" = fejlec ]; then
  shift
  BUILD_DIR="${BUILD_DIR:-$repo/build-bench}"
  # shellcheck source=bench/kapcsolo_epit.sh
  . "$here/kapcsolo_epit.sh"
  exec python3 "$here/fejlec.py" --kapcsolo "$KAPCSOLO" --data "$BENCH_DIR/fejlec" \
    --runs "${RUNS:-3}" "$@"
fi
if [ "${1:-}" = korok ]; then
  shift
  BUILD_DIR="${BUILD_DIR:-$repo/build-bench}"
  # shellcheck source=bench/kapcsolo_epit.sh
  . "$here/kapcsolo_epit.sh"
  command -v sqlite3 >/dev/null || { echo "korok needs the sqlite3 shell" >&2; exit 1; }
  duck=()
  if [ "${DUCKDB:-all}" != off ]; then
    DUCKDB_PACKAGE="${DUCKDB_PACKAGE:-@duckdb/node-api@1.5.6-r.1}"
    # shellcheck source=bench/duckdb_telepit.sh
    . "$here/duckdb_telepit.sh"
    duck=(--duckdb-node "$duckdb_node/node_modules" --duckdb-threads "${DUCKDB_THREADS:-2}")
  fi
  exec python3 "$here/korok.py" --kapcsolo "$KAPCSOLO" --data "$BENCH_DIR/korok" \
    --runs "${RUNS:-3}" --peer-timeout "${PEER_TIMEOUT:-600}" "${duck[@]}" "$@"
fi
RUNS="${RUNS:-5}"
RUNS_SLOW="${RUNS_SLOW:-3}"
WARMUP="${WARMUP:-1}"
DUCKDB="${DUCKDB:-auto}"
DUCKDB_THREADS="${DUCKDB_THREADS:-2}"
DUCKDB_PACKAGE="${DUCKDB_PACKAGE:-@duckdb/node-api@1.5.6-r.1}"
BUILD_DIR="${BUILD_DIR:-$repo/build-bench}"
SCALE="${SCALE:-1}"
sizes=(fk2_100k fk2 fk2_1m fk2_5m)
workloads=()
for w in "$@"; do
  if [ "$w" = sizes ]; then workloads+=("${sizes[@]}"); else workloads+=("$w"); fi
done
[ ${#workloads[@]} -gt 0 ] || workloads=("${sizes[@]}" chain3 blowup cross
  star_fact_first star_dims_first bridge bridge_link_first
  snowflake_leaves_first snowflake_fact_first chain_reversed chain_forward
  triangle triangle_reversed)
case "$DUCKDB" in auto|all|off) ;; *) echo "DUCKDB must be auto, all or off" >&2; exit 2;; esac

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# sqlite3 command-line shell (Debian package)
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "== installing sqlite3"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq sqlite3
fi

# GNU time, for the peak memory of each run
if [ ! -x /usr/bin/time ]; then
  echo "== installing time"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi

# DuckDB's node package, in a scratch folder outside the checkout
need_duckdb=0
if [ "$DUCKDB" = all ]; then need_duckdb=1; fi
if [ "$DUCKDB" = auto ]; then
  for w in "${workloads[@]}"; do
    for s in "${sizes[@]}"; do [ "$w" != "$s" ] || need_duckdb=1; done
  done
fi
duckdb_node="$BENCH_DIR/duckdb-node"
if [ $need_duckdb = 1 ]; then
  # shellcheck source=bench/duckdb_telepit.sh
  . "$here/duckdb_telepit.sh"
fi

# kapcsolo, Release; the incremental build keeps it in step with the sources
# shellcheck source=bench/kapcsolo_epit.sh
. "$here/kapcsolo_epit.sh"

# the I/O floor (padlo.cpp), built again only when its source changed
mkdir -p "$BENCH_DIR"
floor="$BENCH_DIR/padlo"
floor_sum="$(sha256sum "$here/padlo.cpp" | cut -c1-16)"
if [ ! -x "$floor" ] || [ "$(cat "$floor.stamp" 2>/dev/null)" != "$floor_sum" ]; then
  g++ -O2 -std=c++20 -o "$floor" "$here/padlo.cpp"
  echo "$floor_sum" > "$floor.stamp"
fi

# data: regenerated only when the generator or the scale changed
stamp="$(sha256sum "$here/gen.py" | cut -c1-16) scale=$SCALE"
for w in "${workloads[@]}"; do
  if [ ! -f "$BENCH_DIR/$w/info.txt" ] || [ "$(cat "$BENCH_DIR/$w/.stamp" 2>/dev/null)" != "$stamp" ]; then
    python3 "$here/gen.py" --scale "$SCALE" "$BENCH_DIR" "$w"
    echo "$stamp" > "$BENCH_DIR/$w/.stamp"
  fi
done

echo "== $(uptime)"
rev="$(cd "$repo" && git rev-parse --short HEAD 2>/dev/null || echo '?')"
if [ -n "$(cd "$repo" && git status --porcelain -- src CMakeLists.txt 2>/dev/null)" ]; then
  rev="$rev + uncommitted changes in src"
fi
[ -z "$given" ] || rev="given by KAPCSOLO; this checkout: $rev"
echo "== kapcsolo: $KAPCSOLO ($rev)"
echo "== sqlite3: $(sqlite3 --version | cut -d' ' -f1)"
duckdb_args=(--duckdb "$DUCKDB" --duckdb-threads "$DUCKDB_THREADS")
if [ $need_duckdb = 1 ]; then
  echo "== DuckDB: @duckdb/node-api $(node -p "require('$duckdb_node/node_modules/@duckdb/node-api/package.json').version") (node $(node --version)), $DUCKDB_THREADS threads"
  duckdb_args+=(--duckdb-node "$duckdb_node/node_modules")
fi
status=0
python3 "$here/bench.py" --data "$BENCH_DIR" --kapcsolo "$KAPCSOLO" --floor "$floor" \
  --runs "$RUNS" --runs-slow "$RUNS_SLOW" --warmup "$WARMUP" "${duckdb_args[@]}" \
  --report "$BENCH_DIR/results.md" "${workloads[@]}" || status=$?
echo "== $(uptime)"
exit $status
