#!/usr/bin/env bash
# Where kapcsolo's time goes on one generated workload.
#
#   bench/profile.sh [workload]        (default fk2; data from run.sh / gen.py)
#
# Builds a Release kapcsolo with frame pointers and debug lines (in
# $BENCH_DIR/build-prof, outside the checkout), then prints:
#   - wall, user and system time, peak memory and page faults (GNU time);
#   - a sampled profile (perf, software cpu-clock event, so it also works where
#     hardware counters are not available): inclusive time per function, and
#     the hottest source lines.
# The perf data stay in $BENCH_DIR/<workload>/perf.data for `perf report -i`.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
BENCH_DIR="${BENCH_DIR:-/tmp/kapcsolo-bench}"
w="${1:-fk2}"
prof="$BENCH_DIR/build-prof"

command -v perf >/dev/null || { echo "perf is needed (Debian: linux-perf)" >&2; exit 1; }
if [ ! -f "$BENCH_DIR/$w/input.txt" ]; then
  python3 "$here/gen.py" "$BENCH_DIR" "$w"
fi
if [ ! -f "$prof/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$prof" -DCMAKE_BUILD_TYPE=Release -DKAPCSOLO_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" >/dev/null
fi
cmake --build "$prof" -j2 >/dev/null
k="$prof/kapcsolo"
cd "$BENCH_DIR/$w"

echo "== $(uptime)"
for i in 1 2 3; do
  /usr/bin/time -f "run $i: %e s wall, %U s user, %S s system, %M KiB peak, %R minor page faults" \
    "$k" input.txt kapcsolo_out.txt > console.txt < /dev/null
done

perf record -q -e cpu-clock -F 10000 --call-graph fp -o perf.data \
  "$k" input.txt kapcsolo_out.txt > console.txt < /dev/null 2>/dev/null
echo
echo "== inclusive share per function (children included)"
perf report -i perf.data --children --sort sym --stdio -g none 2>/dev/null \
  | grep '%' | head -30
echo
echo "== hottest source lines (self)"
perf report -i perf.data --no-children --sort srcline --stdio -g none 2>/dev/null \
  | grep '%' | head -20
