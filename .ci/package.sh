#!/usr/bin/env bash
# CI: what a user without GoogleTest, an installer and a packager get, all from
# one build tree (build-pkg) configured with GoogleTest hidden:
#  - configuring says that the tests are not built; the program builds and
#    runs the shipped example exactly; the README's test command fails there,
#    saying that GoogleTest is missing;
#  - cmake --install --prefix puts bin/kapcsolo and share/man/man1/kapcsolo.1
#    in place;
#  - the manual page passes mandoc -Tlint and groff -man -ww without a single
#    warning, shows the project's version and names every message of
#    src/uzenetek.h;
#  - cpack -G DEB gives kapcsolo_VERSION_ARCH.deb with its control fields and
#    the dependencies worked out by dpkg-shlibdeps; unpacked with dpkg-deb -x,
#    its program run on its own copy of the example writes exactly the
#    expected output file.
# Installs mandoc and dpkg-dev with apt-get when they are missing; a check
# whose tools cannot be had at all says so in one line and is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
kezd=$SECONDS
forras=$PWD
epit=$PWD/build-pkg
munka=$(mktemp -d)
trap 'rm -rf "$munka"' EXIT
mkdir -p "$epit"

hibak=0
hiba() {
  echo "FAIL: $*"
  hibak=$((hibak + 1))
}

telepit() {  # Debian packages, when apt-get can be used; quietly, logged
  command -v apt-get >/dev/null 2>&1 || return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  echo "installing $* (log: build-pkg/apt.log)"
  {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "$@"
  } >>"$epit/apt.log" 2>&1 || true
}

hianyzo=()
command -v mandoc >/dev/null 2>&1 || hianyzo+=(mandoc)
{ command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1; } ||
  hianyzo+=(dpkg-dev)
if [ ${#hianyzo[@]} -gt 0 ]; then telepit "${hianyzo[@]}"; fi

# --- Without GoogleTest: build, the example, the test command ---------------
cmake -S . -B "$epit" -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$epit/configure.log"
grep -q "GoogleTest not found: the tests are not built" "$epit/configure.log" ||
  hiba "configuring without GoogleTest did not say that the tests are not built"
cmake --build "$epit" -j2
verzio=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$epit/CMakeCache.txt")
echo "version $verzio"

# Runs kapcsolo ($1) on the example ($2) with no terminal, expecting status 0,
# the example's console text and output file.
pelda_futtat() {
  local d
  d=$(mktemp -d -p "$munka")
  local rc=0
  "$1" "$2" "$d/ki.txt" </dev/null >"$d/konzol.txt" 2>"$d/hiba.txt" || rc=$?
  [ "$rc" -eq 0 ] || hiba "$1 on the example: exit status $rc"
  cmp -s "$d/konzol.txt" tests/peldak/pelda.konzol.txt ||
    hiba "$1 on the example: console text differs from tests/peldak/pelda.konzol.txt"
  cmp -s "$d/ki.txt" tests/peldak/pelda.ki.txt ||
    hiba "$1 on the example: output file differs from tests/peldak/pelda.ki.txt"
  [ ! -s "$d/hiba.txt" ] || hiba "$1 on the example wrote on the error stream"
}
pelda_futtat "$epit/kapcsolo" examples/pelda.txt

# The README's test command on this tree must fail, and say why. Its output
# goes to a log, so that its failing summary is not read as this run's.
if ctest --test-dir "$epit" --output-on-failure --no-tests=error >"$epit/ctest.log" 2>&1; then
  hiba "the test command passed in a build without GoogleTest (see build-pkg/ctest.log)"
elif ! grep -q "GoogleTest was not found" "$epit/ctest.log"; then
  hiba "the test command failed without saying that GoogleTest is missing (see build-pkg/ctest.log)"
else
  echo "test command without GoogleTest: fails as it should, saying that GoogleTest was not found"
fi

# --- cmake --install ---------------------------------------------------------
cmake --install "$epit" --prefix "$munka/elotag" >/dev/null
for f in bin/kapcsolo share/man/man1/kapcsolo.1 share/doc/kapcsolo/examples/pelda.txt; do
  [ -f "$munka/elotag/$f" ] || hiba "cmake --install did not install $f"
done
[ -x "$munka/elotag/bin/kapcsolo" ] || hiba "the installed bin/kapcsolo is not executable"
cmp -s "$munka/elotag/share/man/man1/kapcsolo.1" "$epit/kapcsolo.1" ||
  hiba "the installed manual page is not build-pkg/kapcsolo.1"
pelda_futtat "$munka/elotag/bin/kapcsolo" "$munka/elotag/share/doc/kapcsolo/examples/pelda.txt"

# --- The manual page ---------------------------------------------------------
lap=$epit/kapcsolo.1
if command -v mandoc >/dev/null 2>&1; then
  if ! mandoc -Tlint "$lap" >"$munka/mandoc.txt" 2>&1 || [ -s "$munka/mandoc.txt" ]; then
    hiba "mandoc -Tlint on the manual page:"
    cat "$munka/mandoc.txt"
  else
    echo "manual page: mandoc -Tlint clean"
  fi
else
  echo "manual page: mandoc -Tlint SKIPPED, mandoc is missing and cannot be installed"
fi
if command -v groff >/dev/null 2>&1; then
  if ! groff -man -ww -z "$lap" >"$munka/groff.txt" 2>&1 || [ -s "$munka/groff.txt" ]; then
    hiba "groff -man -ww -z on the manual page:"
    cat "$munka/groff.txt"
  else
    echo "manual page: groff -man -ww clean"
  fi
else
  echo "manual page: groff -man -ww SKIPPED, groff is missing"
fi
grep -q "^\.TH KAPCSOLO 1 .*\"kapcsolo $verzio\"" "$lap" ||
  hiba "the manual page's title line does not show version $verzio"
# Every text of src/uzenetek.h, without its line end, must stand in the page.
sed -n 's/^inline constexpr char k[A-Za-z]*\[\] = "\(.*\)";$/\1/p' src/uzenetek.h |
  sed 's/\\n$//' >"$munka/uzenetek.txt"
[ -s "$munka/uzenetek.txt" ] || hiba "no messages found in src/uzenetek.h"
while IFS= read -r u; do
  grep -qF -- "$u" "$lap" || hiba "the manual page does not name the message: $u"
done <"$munka/uzenetek.txt"

# --- The Debian package ------------------------------------------------------
if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1; then
  echo "deb: SKIPPED, dpkg-deb or dpkg-shlibdeps (dpkg-dev) is missing and cannot be installed"
else
  rm -f "$epit"/kapcsolo_*.deb
  (cd "$epit" && cpack -G DEB >"$epit/cpack.log" 2>&1) || {
    cat "$epit/cpack.log"
    hiba "cpack -G DEB failed"
  }
  deb=$epit/kapcsolo_${verzio}_$(dpkg --print-architecture).deb
  if [ ! -f "$deb" ]; then
    hiba "cpack -G DEB did not make $(basename "$deb")"
  else
    mezo() { dpkg-deb -f "$deb" "$1"; }
    [ "$(mezo Package)" = kapcsolo ] || hiba "deb: Package is '$(mezo Package)'"
    [ "$(mezo Version)" = "$verzio" ] || hiba "deb: Version is '$(mezo Version)', not $verzio"
    [[ "$(mezo Maintainer)" =~ ^[^\<]+\ \<[^\>]+\>$ ]] ||
      hiba "deb: Maintainer is '$(mezo Maintainer)', not 'name <address>'"
    [ -n "$(mezo Description)" ] || hiba "deb: no Description"
    [[ "$(mezo Depends)" == *libc6* && "$(mezo Depends)" == *libstdc++* ]] ||
      hiba "deb: Depends is '$(mezo Depends)', not worked out by dpkg-shlibdeps"
    gyoker=$munka/deb
    dpkg-deb -x "$deb" "$gyoker"
    for f in usr/bin/kapcsolo usr/share/man/man1/kapcsolo.1.gz \
      usr/share/doc/kapcsolo/README.md usr/share/doc/kapcsolo/examples/pelda.txt; do
      [ -f "$gyoker/$f" ] || hiba "deb: $f is missing"
    done
    if [ -f "$gyoker/usr/share/man/man1/kapcsolo.1.gz" ]; then
      gzip -dc "$gyoker/usr/share/man/man1/kapcsolo.1.gz" | cmp -s - "$lap" ||
        hiba "deb: usr/share/man/man1/kapcsolo.1.gz is not the manual page"
    fi
    pelda_futtat "$gyoker/usr/bin/kapcsolo" "$gyoker/usr/share/doc/kapcsolo/examples/pelda.txt"
    echo "deb: $(basename "$deb"), Depends: $(mezo Depends)"
    dpkg-deb -c "$deb" | awk '{ print "  " $NF }'
  fi
fi

if [ "$hibak" -gt 0 ]; then
  echo "package: $hibak check(s) FAILED"
  exit 1
fi
echo "package: all checks passed in $((SECONDS - kezd)) s"
