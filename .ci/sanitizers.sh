#!/usr/bin/env bash
# CI: the whole test suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build directory (build-asan), then the
# tests of the join on several threads under ThreadSanitizer (build-tsan). Any
# report ends the run with a failure. Skips itself when clang is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "sanitizers: SKIPPED, clang++ not found"
  exit 0
fi
jelzok="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$jelzok" -DCMAKE_EXE_LINKER_FLAGS="$jelzok"
cmake --build build-asan -j
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure

# The join on several threads under ThreadSanitizer: the tests of the threaded
# walk, the ordered writer, the index built by several threads and the rows
# read by several threads beside the listing written on a thread, also when
# the output file fails, in a build
# of their own (build-tsan).
CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan -j --target kapcsolo_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  ./build-tsan/tests/kapcsolo_tests --gtest_filter='Szalak*:KulcsIndex*:Olvaso.FuttatasUgyanazt:Differencia.AFajlBarholBetelik'
