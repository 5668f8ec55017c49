#!/usr/bin/env bash
# One kapcsolo run on a big generated input (fk2's shape, past 4 GiB by default).
#
#   bench/nagy.sh [--gib N]      (default 5; the input is about N GiB)
#   bench/nagy.sh --clean        (removes $BENCH_DIR/nagy and the compiled generator)
#
# No peers and no CSV files: this shows that such an input is joined, and what
# it costs. Steps:
#   1. builds kapcsolo as run.sh does (or takes KAPCSOLO) and compiles the
#      generator gen_nagy.cpp into $BENCH_DIR;
#   2. checks the free space: the input and kapcsolo's output file (about 1.8 x
#      the input: the copied tables and the result) need 3 x N GiB, less what an
#      input already there takes; refuses when there is less;
#   3. generates $BENCH_DIR/nagy/input.txt once (again only when N or the
#      generator changed);
#   4. runs kapcsolo once under /usr/bin/time -v, the console listing (as large
#      as the output file) to /dev/null; with CONSOLE=tail it goes through a
#      pipe to `tail -c 2000` instead, which shows kapcsolo's message after a
#      failed run but costs the copy of the whole listing through the pipe;
#   5. counts the rows after the last line starting "result(" in the output
#      file (grep, tail, wc: streaming) and compares them with the generator's
#      count; prints wall, CPU and peak memory, also into $BENCH_DIR/nagy/results.md;
#   6. deletes the output file (KEEP_OUTPUT=1 keeps it); the input stays for
#      the next run until --clean.
#
# Environment: BENCH_DIR, BUILD_DIR, KAPCSOLO as for run.sh; KEEP_OUTPUT; CONSOLE
# (null, the default, or tail).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
BENCH_DIR="${BENCH_DIR:-/tmp/kapcsolo-bench}"
BUILD_DIR="${BUILD_DIR:-$repo/build-bench}"
KEEP_OUTPUT="${KEEP_OUTPUT:-0}"
CONSOLE="${CONSOLE:-null}"
case "$CONSOLE" in null|tail) ;; *) echo "CONSOLE must be null or tail" >&2; exit 2;; esac
dir="$BENCH_DIR/nagy"
gib=5
while [ $# -gt 0 ]; do
  case "$1" in
    --gib) gib="${2:?--gib needs a number}"; shift 2 ;;
    --clean)
      rm -rf "$dir" "$BENCH_DIR/gen_nagy" "$BENCH_DIR/gen_nagy.stamp"
      echo "removed $dir and the generator"
      exit 0 ;;
    *) echo "usage: bench/nagy.sh [--gib N] | --clean" >&2; exit 2 ;;
  esac
done
awk -v g="$gib" 'BEGIN { exit !(g + 0 > 0 && g + 0 <= 64) }' \
  || { echo "--gib must be a number in (0, 64]" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time is needed at /usr/bin/time (Debian: time)" >&2; exit 1; }

# shellcheck source=bench/kapcsolo_epit.sh
. "$here/kapcsolo_epit.sh"
KAPCSOLO="$(cd "$(dirname "$KAPCSOLO")" && pwd)/$(basename "$KAPCSOLO")"

mkdir -p "$dir"
gen="$BENCH_DIR/gen_nagy"
gen_sum="$(sha256sum "$here/gen_nagy.cpp" | cut -c1-16)"
if [ ! -x "$gen" ] || [ "$(cat "$gen.stamp" 2>/dev/null)" != "$gen_sum" ]; then
  g++ -O2 -std=c++20 -o "$gen" "$here/gen_nagy.cpp"
  echo "$gen_sum" > "$gen.stamp"
fi

# free space: input (unless a current one is there) + output file, 3 x N GiB
stamp="$gen_sum gib=$gib"
have_input=0
if [ -f "$dir/info.txt" ] && [ "$(cat "$dir/.stamp" 2>/dev/null)" = "$stamp" ]; then
  have_input=1
fi
rm -f "$dir/kapcsolo_out.txt"
need=$(awk -v g="$gib" 'BEGIN { printf "%.0f", 3 * g * 2^30 }')
[ $have_input = 0 ] || need=$((need - $(stat -c %s "$dir/input.txt")))
free=$(df -P -B1 "$dir" | awk 'NR == 2 { print $4 }')
if [ "$free" -lt "$need" ]; then
  printf 'nagy: %.1f GiB free on %s, the input and the output file need %.1f GiB: not run\n' \
    "$(awk -v b="$free" 'BEGIN { print b / 2^30 }')" "$dir" \
    "$(awk -v b="$need" 'BEGIN { print b / 2^30 }')" >&2
  exit 1
fi

if [ $have_input = 0 ]; then
  rm -f "$dir/.stamp" "$dir/info.txt" "$dir/input.txt"
  echo "== generating about $gib GiB into $dir"
  t0=$(date +%s.%N)
  nice -n 10 "$gen" "$dir" "$gib"
  t1=$(date +%s.%N)
  echo "$stamp" > "$dir/.stamp"
  awk -v a="$t0" -v b="$t1" -v s="$(stat -c %s "$dir/input.txt")" \
    'BEGIN { printf "   %.1f s, %.0f MiB/s\n", b - a, s / 2^20 / (b - a) }'
fi
input_bytes=$(stat -c %s "$dir/input.txt")
expected=$(awk '$1 == "expected_result_rows" { print $2 }' "$dir/info.txt")

rev="$(cd "$repo" && git rev-parse --short HEAD 2>/dev/null || echo '?')"
[ -z "$given" ] || rev="given by KAPCSOLO; this checkout: $rev"
echo "== $(uptime)"
echo "== kapcsolo: $KAPCSOLO ($rev)"
echo "== input: $dir/input.txt, $input_bytes bytes, $expected rows per table"
cd "$dir"
rm -f console_tail.txt
status=0
if [ "$CONSOLE" = tail ]; then
  /usr/bin/time -v -o time.txt "$KAPCSOLO" input.txt kapcsolo_out.txt 2> stderr.txt < /dev/null \
    | tail -c 2000 > console_tail.txt || status=$?
else
  /usr/bin/time -v -o time.txt "$KAPCSOLO" input.txt kapcsolo_out.txt \
    > /dev/null 2> stderr.txt < /dev/null || status=$?
fi
echo "== $(uptime)"

# GNU time -v: "Elapsed (wall clock) time (h:mm:ss or m:ss): 1:02.03" and seconds elsewhere
read -r wall user sys peak < <(awk -F': ' '
  /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
  /User time \(seconds\)/ { u = $2 }
  /System time \(seconds\)/ { s = $2 }
  /Maximum resident set size/ { m = $2 }
  END { print w, u, s, m }' time.txt)

rows="-"
check="not checked"
if [ $status = 0 ]; then
  # byte offset of the last line starting "result(", then the lines after it
  off=$(LC_ALL=C grep -a -b '^result(' kapcsolo_out.txt | tail -n 1 | cut -d: -f1)
  if [ -z "$off" ]; then
    check="MISMATCH: no line starting result( in the output file"
  else
    rows=$(( $(tail -c +$((off + 1)) kapcsolo_out.txt | wc -l) - 1 ))
    if [ "$rows" = "$expected" ]; then check="OK"; else check="MISMATCH: expected $expected"; fi
  fi
fi
out_bytes=$(stat -c %s kapcsolo_out.txt 2>/dev/null || echo 0)
[ "$KEEP_OUTPUT" = 1 ] || rm -f kapcsolo_out.txt

report=$(awk -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" -v in_b="$input_bytes" \
  -v out_b="$out_bytes" -v rows="$rows" -v expd="$expected" -v st="$status" -v chk="$check" '
  BEGIN {
    cpu = u + s
    printf "| input GiB | result rows | exit status | wall s | CPU s (user + system) | CPU per row us | peak MiB | peak / input | output file GiB | rows check |\n"
    printf "|---|---|---|---|---|---|---|---|---|---|\n"
    printf "| %.2f | %s | %d | %.2f | %.2f (%.2f + %.2f) | %.3f | %.0f | %.2f | %.2f | %s |\n",
      in_b / 2^30, rows, st, w, cpu, u, s, cpu / expd * 1e6, m / 1024, m * 1024 / in_b,
      out_b / 2^30, chk
  }')
echo
echo "$report"
if [ -s stderr.txt ]; then
  echo
  echo "kapcsolo wrote on its error stream:"
  head -c 2000 stderr.txt
fi
if [ $status != 0 ]; then
  echo
  if [ "$CONSOLE" = tail ]; then
    echo "kapcsolo exited with status $status; the end of its console output:"
    tail -n 3 console_tail.txt
  else
    echo "kapcsolo exited with status $status; its message went to /dev/null with the console"
    echo "listing (CONSOLE=tail bench/nagy.sh shows the end of the console instead)"
  fi
fi
{
  echo "$report"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), kapcsolo $rev, one run, console listing to" \
    "$([ "$CONSOLE" = tail ] && echo "a pipe to tail" || echo /dev/null)."
} > results.md
[ $status = 0 ] && [ "$check" = OK ]
