#!/usr/bin/env bash
# CI: the whole test suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build directory (build-asan), then the
# tests that run work on several threads (ctest label "szalak") under
# ThreadSanitizer (build-tsan). Any report ends the run with a failure, and so
# does a build in which ctest finds no test.
#
# Before building, each sanitizer's runtime must link a small program; leak
# detection is asked for only where it works. When clang or a runtime is
# missing, that part says so in one line (SKIPPED) and the script ends with
# exit status 77, which .ci/run counts as a skip.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "sanitizers: SKIPPED, clang++ not found (Debian: clang)"
  exit 77
fi
proba=$(mktemp -d)
trap 'rm -rf "$proba"' EXIT
printf 'int main() { return 0; }\n' >"$proba/proba.cpp"
kihagyva=0
# Optimised with debug information, as RelWithDebInfo, but without NDEBUG:
# the sources' assertions of their preconditions are checked here too.
optimalt="-O2 -g"

jelzok="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# shellcheck disable=SC2086
if ! clang++ $jelzok "$proba/proba.cpp" -o "$proba/asan" >/dev/null 2>&1; then
  echo "sanitizers: AddressSanitizer SKIPPED, clang++ cannot link with -fsanitize=address,undefined (Debian: libclang-rt-14-dev)"
  kihagyva=1
else
  asan="abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
  # LeakSanitizer is not on every platform (macOS on ARM, some BSDs) and not
  # under every tracer: where it refuses to start, the run goes without it.
  if ASAN_OPTIONS=detect_leaks=1 "$proba/asan" >/dev/null 2>&1; then
    asan+=":detect_leaks=1"
  else
    echo "sanitizers: leak detection does not work here; AddressSanitizer runs without it"
  fi
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimalt" \
    -DCMAKE_CXX_FLAGS="$jelzok" -DCMAKE_EXE_LINKER_FLAGS="$jelzok"
  cmake --build build-asan -j 2
  ASAN_OPTIONS=$asan UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure --no-tests=error
fi

# The tests labelled "szalak" in tests/CMakeLists.txt (the threaded walk and
# its ordered writer, the index built by several threads, the rows read by
# several threads beside the listing written on a thread, also when the
# output file fails), in a build of their own.
if ! clang++ -fsanitize=thread "$proba/proba.cpp" -o "$proba/tsan" >/dev/null 2>&1; then
  echo "sanitizers: ThreadSanitizer SKIPPED, clang++ cannot link with -fsanitize=thread (Debian: libclang-rt-14-dev)"
  kihagyva=1
else
  CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimalt" \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
  cmake --build build-tsan -j 2 --target kapcsolo_tests
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build-tsan -L '^szalak$' --output-on-failure --no-tests=error
fi
if [ "$kihagyva" -ne 0 ]; then exit 77; fi
