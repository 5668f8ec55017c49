#!/usr/bin/env bash
# Windows: cross-builds kapcsolo.exe with MinGW-w64 (cmake/mingw-w64.cmake),
# warnings as errors, and runs the end-to-end checks of tests/windows/run.sh
# under Wine: exact output file bytes with CR LF line ends, console text,
# Ctrl-Z ending the input, PAUSE only between two consoles, the options and
# the check, the argument and file errors,
# the output replaced in one step and kept whole when writing fails.
#
# Installs Debian's g++-mingw-w64-x86-64 and wine64 with apt-get when they are
# missing and KAPCSOLO_CI_INSTALL=1 (.ci/run sets it); when they cannot be
# had, says so in one line (SKIPPED) and ends with exit status 77, which
# .ci/run counts as a skip.
# Build tree: build-win/ (the Wine prefix lives in build-win/wineprefix).
set -euo pipefail
cd "$(dirname "$0")/.."
kezd=$SECONDS

vannak() {
  command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 &&
    { command -v wine >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ]; }
}

mkdir -p build-win
# shellcheck source=.ci/telepit.sh
. .ci/telepit.sh
if ! vannak; then
  telepit "$PWD/build-win/apt.log" g++-mingw-w64-x86-64 wine64 wine
fi
if ! vannak; then
  echo "windows: SKIPPED, MinGW-w64 (g++-mingw-w64-x86-64) or Wine (wine64) is missing"
  exit 77
fi

cmake --no-warn-unused-cli -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKAPCSOLO_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >build-win/configure.log
cmake --build build-win -j 2
echo "built build-win/kapcsolo.exe in $((SECONDS - kezd)) s"

WINEPREFIX=$PWD/build-win/wineprefix tests/windows/run.sh build-win/kapcsolo.exe build-win/windows-tests
echo "windows: done in $((SECONDS - kezd)) s"
