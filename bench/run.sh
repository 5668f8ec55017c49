#!/usr/bin/env bash
# Benchmark: kapcsolo against the sqlite3 shell on generated workloads.
#
#   bench/run.sh [workload ...]          (default: every workload of gen.py)
#
# Environment:
#   BENCH_DIR   scratch directory for data and outputs (default /tmp/kapcsolo-bench)
#   RUNS        measured runs of each program per workload (default 5)
#   WARMUP      unrecorded runs of each before measuring (default 1)
#   BUILD_DIR   kapcsolo's Release build directory (default <repo>/build-bench)
#   KAPCSOLO    use this executable instead of building one
#   SCALE       row-count factor for the generator (default 1; only for quick tries,
#               the targets are meant for 1)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
BENCH_DIR="${BENCH_DIR:-/tmp/kapcsolo-bench}"
RUNS="${RUNS:-5}"
WARMUP="${WARMUP:-1}"
BUILD_DIR="${BUILD_DIR:-$repo/build-bench}"
SCALE="${SCALE:-1}"
workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(fk2 chain3 blowup cross
  star_fact_first star_dims_first bridge bridge_link_first
  snowflake_leaves_first snowflake_fact_first chain_reversed chain_forward
  triangle triangle_reversed)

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

# kapcsolo, Release; the incremental build keeps it in step with the sources
if [ -z "${KAPCSOLO:-}" ]; then
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DKAPCSOLO_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j2 >/dev/null
  KAPCSOLO="$BUILD_DIR/kapcsolo"
fi
[ -x "$KAPCSOLO" ] || { echo "no kapcsolo executable at $KAPCSOLO" >&2; exit 1; }

# data: regenerated only when the generator or the scale changed
mkdir -p "$BENCH_DIR"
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
echo "== kapcsolo: $KAPCSOLO ($rev)"
echo "== sqlite3: $(sqlite3 --version | cut -d' ' -f1)"
status=0
python3 "$here/bench.py" --data "$BENCH_DIR" --kapcsolo "$KAPCSOLO" \
  --runs "$RUNS" --warmup "$WARMUP" --report "$BENCH_DIR/results.md" "${workloads[@]}" || status=$?
echo "== $(uptime)"
exit $status
