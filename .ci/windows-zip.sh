#!/usr/bin/env bash
# CI: the Windows zip. Runs cpack in the MinGW-w64 build tree that
# .ci/windows.sh made (build-win), then checks the zip: it holds exactly
# kapcsolo.exe, README.md, LICENSE and examples/pelda.txt under
# kapcsolo-VERSION-win64/, the README, the licence and the example are the
# checked-in files, the program is stripped, and the zip's own
# kapcsolo.exe, run under Wine on the zip's example, exits with 0 and writes
# the expected output file with CR LF line ends.
# Without a Windows build, which .ci/windows.sh leaves out only when MinGW-w64
# or Wine cannot be had, it says so in one line (SKIPPED) and ends with exit
# status 77, which .ci/run counts as a skip.
set -euo pipefail
cd "$(dirname "$0")/.."
kezd=$SECONDS
epit=$PWD/build-win
if [ ! -f "$epit/CMakeCache.txt" ] || [ ! -f "$epit/kapcsolo.exe" ]; then
  echo "windows-zip: SKIPPED, no Windows build in build-win (.ci/windows.sh makes it when MinGW-w64 and Wine can be had)"
  exit 77
fi
munka=$(mktemp -d)
trap 'rm -rf "$munka"' EXIT

hibak=0
hiba() {
  echo "FAIL: $*"
  hibak=$((hibak + 1))
}

verzio=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$epit/CMakeCache.txt")
cmake --build "$epit" -j2 >/dev/null
rm -f "$epit"/kapcsolo-*.zip
(cd "$epit" && cpack -G ZIP >"$epit/cpack.log" 2>&1) || {
  cat "$epit/cpack.log"
  echo "FAIL: cpack -G ZIP failed"
  exit 1
}
zip=$epit/kapcsolo-$verzio-win64.zip
if [ ! -f "$zip" ]; then
  echo "FAIL: cpack -G ZIP did not make $(basename "$zip")"
  exit 1
fi

echo "$(basename "$zip"):"
cmake -E tar tf "$zip" | tee "$munka/lista.txt" | sed 's/^/  /'
gyoker=kapcsolo-$verzio-win64
printf '%s\n' "$gyoker/LICENSE" "$gyoker/README.md" "$gyoker/examples/pelda.txt" "$gyoker/kapcsolo.exe" \
  >"$munka/vart.txt"
grep -v '/$' "$munka/lista.txt" | LC_ALL=C sort >"$munka/fajlok.txt"
cmp -s "$munka/fajlok.txt" "$munka/vart.txt" ||
  hiba "the zip's files are not exactly: $(tr '\n' ' ' <"$munka/vart.txt")"

(cd "$munka" && cmake -E tar xf "$zip")
kibont=$munka/$gyoker
cmp -s "$kibont/README.md" README.md || hiba "the zip's README.md is not the checked-in one"
cmp -s "$kibont/LICENSE" LICENSE || hiba "the zip's LICENSE is not the checked-in one"
cmp -s "$kibont/examples/pelda.txt" examples/pelda.txt ||
  hiba "the zip's examples/pelda.txt is not the checked-in one"
[ "$(head -c 2 "$kibont/kapcsolo.exe" 2>/dev/null)" = MZ ] ||
  hiba "the zip's kapcsolo.exe is not a Windows executable"
if [ -n "$(x86_64-w64-mingw32-nm "$kibont/kapcsolo.exe" 2>/dev/null)" ]; then
  hiba "the zip's kapcsolo.exe is not stripped (it has a symbol table)"
fi

# The zip's own program on the zip's own example, as tests/windows/run.sh runs
# the build's: Wine's prefix from .ci/windows.sh, no terminal, bounded in time.
WINEPREFIX=${WINEPREFIX:-$epit/wineprefix}
# shellcheck source=tests/windows/wine.sh
. tests/windows/wine.sh
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; rm -rf "$munka"' EXIT
rc=0
(cd "$kibont" && korlatos 120 "$WINE" kapcsolo.exe examples/pelda.txt ki.txt \
  </dev/null >konzol.bin 2>hiba.bin) || rc=$?
[ "$rc" -eq 0 ] || hiba "the zip's kapcsolo.exe on its example: exit status $rc"
cmp -s "$kibont/ki.txt" tests/windows/vart/pelda.kimenet ||
  hiba "the zip's kapcsolo.exe on its example: output file differs from tests/windows/vart/pelda.kimenet"
hossz=$(($(wc -c <tests/windows/vart/pelda.konzol)))
head -c "$hossz" "$kibont/konzol.bin" | cmp -s - tests/windows/vart/pelda.konzol ||
  hiba "the zip's kapcsolo.exe on its example: console text differs from tests/windows/vart/pelda.konzol"

if [ "$hibak" -gt 0 ]; then
  echo "windows-zip: $hibak check(s) FAILED"
  exit 1
fi
echo "windows-zip: all checks passed in $((SECONDS - kezd)) s"
