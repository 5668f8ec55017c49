#!/usr/bin/env bash
# CI: builds the libFuzzer target (fuzz/) with clang and runs it for about a
# minute on a scratch copy of the checked-in seed corpus and the test fixtures.
# A crash, a sanitizer report, a timeout or a difference between the fast and
# the reference join fails the run; the input that caused it is left in
# build-fuzz/. When clang or libFuzzer cannot be had it says so in one line
# (SKIPPED) and ends with exit status 77, which .ci/run counts as a skip.
set -euo pipefail
cd "$(dirname "$0")/.."
sekundum="${KAPCSOLO_FUZZ_SECONDS:-60}"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: SKIPPED, clang++ not found (Debian: clang)"
  exit 77
fi
proba="$(mktemp -d)"
trap 'rm -rf "$proba"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
  >"$proba/proba.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$proba/proba.cpp" -o "$proba/proba" \
  >/dev/null 2>&1; then
  echo "fuzz: SKIPPED, clang++ cannot link with libFuzzer (-fsanitize=fuzzer; Debian: libclang-rt-14-dev)"
  exit 77
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAPCSOLO_FUZZ=ON -DKAPCSOLO_TESTS=OFF
cmake --build build-fuzz -j 2 --target kapcsolo_fuzz
korpusz="$proba/korpusz"
mkdir -p "$korpusz"
cp fuzz/corpus/* "$korpusz"/
for f in tests/peldak/*.be.txt; do
  if [ -f "$f" ]; then cp "$f" "$korpusz/$(basename "$f")"; fi
done
./build-fuzz/fuzz/kapcsolo_fuzz "$korpusz" -dict=fuzz/kapcsolo.dict \
  -max_total_time="$sekundum" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$PWD/build-fuzz/" -print_final_stats=1
