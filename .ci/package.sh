#!/usr/bin/env bash
# CI: what a user without GoogleTest, an installer and a packager get, all from
# one build tree (build-pkg) configured with GoogleTest hidden:
#  - configuring says that the tests are not built; the program builds with
#    the C++ runtime linked in and runs the shipped example exactly; the
#    README's test command fails there, saying that GoogleTest is missing;
#  - cmake --install --prefix puts bin/kapcsolo, share/man/man1/kapcsolo.1
#    and the licence (share/doc/kapcsolo/LICENSE) in place, and the installed
#    example, copied somewhere writable, runs;
#  - the manual page passes mandoc -Tlint and groff -man -ww without a single
#    warning, shows the project's version and names every message of
#    src/uzenetek.h;
#  - cpack -G DEB gives kapcsolo_VERSION_ARCH.deb with its control fields
#    (the maintainer "kapcsolo developers" unless configured), the
#    dependencies worked out by dpkg-shlibdeps (the program built again
#    with the system's libstdc++, as a distribution builds it), the copyright
#    file in Debian's machine-readable form and the changelog of this
#    version; its program is stripped and hardened (PIE, read-only
#    relocations bound at start, stack protector, checked libc calls);
#    unpacked with dpkg-deb -x, its program run on its own copy of the
#    example writes exactly the expected output file;
#  - lintian finds no error and no warning in the package built with a
#    maintainer address configured (Debian requires one; the default names
#    the project without an address), and its informational tags are shown.
# Installs mandoc, dpkg-dev and lintian with apt-get when they are missing and
# KAPCSOLO_CI_INSTALL=1 (.ci/run sets it). A check whose tools cannot be had
# says so in one line (SKIPPED); the script then ends with exit status 77,
# which .ci/run counts as a skip, unless a check failed.
set -euo pipefail
cd "$(dirname "$0")/.."
kezd=$SECONDS
epit=$PWD/build-pkg
munka=$(mktemp -d)
trap 'rm -rf "$munka"' EXIT
mkdir -p "$epit"

hibak=0
hiba() {
  echo "FAIL: $*"
  hibak=$((hibak + 1))
}
kihagyva=0
kihagy() {
  echo "SKIPPED: $*"
  kihagyva=$((kihagyva + 1))
}

# shellcheck source=.ci/telepit.sh
. .ci/telepit.sh
hianyzo=()
command -v mandoc >/dev/null 2>&1 || hianyzo+=(mandoc)
{ command -v dpkg-deb >/dev/null 2>&1 && command -v dpkg-shlibdeps >/dev/null 2>&1 &&
  command -v readelf >/dev/null 2>&1; } || hianyzo+=(dpkg-dev)
command -v lintian >/dev/null 2>&1 || hianyzo+=(lintian)
if [ ${#hianyzo[@]} -gt 0 ]; then telepit "$epit/apt.log" "${hianyzo[@]}"; fi

# --- Without GoogleTest: build, the example, the test command ---------------
# The tests asked for, and the defaults (-U) of the maintainer field and of
# the C++ runtime's linking, whatever an earlier run configured in this tree.
cmake -S . -B "$epit" -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DKAPCSOLO_TESTS=ON -UKAPCSOLO_MAINTAINER -UKAPCSOLO_STATIC_RUNTIME >"$epit/configure.log"
grep -q "GoogleTest not found: the tests are not built" "$epit/configure.log" ||
  hiba "configuring without GoogleTest did not say that the tests are not built"
cmake --build "$epit" -j 2
verzio=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$epit/CMakeCache.txt")
echo "version $verzio"
# A build from the sources has the C++ runtime linked in; the package below
# links the system's.
if command -v readelf >/dev/null 2>&1; then
  dinamikus=$(readelf -dW "$epit/kapcsolo")
  ! grep -qE 'NEEDED.*(libstdc\+\+|libgcc_s)' <<<"$dinamikus" ||
    hiba "the default build links the C++ runtime as a shared library"
fi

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
for f in bin/kapcsolo share/man/man1/kapcsolo.1 share/doc/kapcsolo/examples/pelda.txt \
  share/doc/kapcsolo/README.md share/doc/kapcsolo/LICENSE; do
  [ -f "$munka/elotag/$f" ] || hiba "cmake --install did not install $f"
done
[ -x "$munka/elotag/bin/kapcsolo" ] || hiba "the installed bin/kapcsolo is not executable"
cmp -s "$munka/elotag/share/man/man1/kapcsolo.1" "$epit/kapcsolo.1" ||
  hiba "the installed manual page is not build-pkg/kapcsolo.1"
cmp -s "$munka/elotag/share/doc/kapcsolo/LICENSE" LICENSE ||
  hiba "the installed share/doc/kapcsolo/LICENSE is not LICENSE"
# As the README says: the example copied somewhere writable, then run there.
cp "$munka/elotag/share/doc/kapcsolo/examples/pelda.txt" "$munka/pelda.txt"
pelda_futtat "$munka/elotag/bin/kapcsolo" "$munka/pelda.txt"
# The uninstall of the README removes every installed file.
xargs rm -f <"$epit/install_manifest.txt"
maradt=$(find "$munka/elotag" -type f)
[ -z "$maradt" ] || hiba "xargs rm < install_manifest.txt left: $maradt"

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
  kihagy "manual page: mandoc -Tlint (mandoc is missing)"
fi
if command -v groff >/dev/null 2>&1; then
  if ! groff -man -ww -z "$lap" >"$munka/groff.txt" 2>&1 || [ -s "$munka/groff.txt" ]; then
    hiba "groff -man -ww -z on the manual page:"
    cat "$munka/groff.txt"
  else
    echo "manual page: groff -man -ww clean"
  fi
else
  kihagy "manual page: groff -man -ww (groff is missing)"
fi
grep -q "^\.TH KAPCSOLO 1 .*\"kapcsolo $verzio\"" "$lap" ||
  hiba "the manual page's title line does not show version $verzio"
# Every text of src/uzenetek.h that the program shows, without its line end,
# must stand in the page as it reads (rendered, white space folded). Left out:
# the product's name, which only the reference's model gives a table, and the
# version line, which is built from the version checked above.
sed -n 's/^inline constexpr char k[A-Za-z]*\[\] = "\(.*\)";$/\1/p' src/uzenetek.h |
  grep -v -e '^direkszorzat$' -e 'KAPCSOLO_VERZIO' |
  sed -e 's/\\n$//' -e 's/\\"/"/g' >"$munka/uzenetek.txt"
[ -s "$munka/uzenetek.txt" ] || hiba "no messages found in src/uzenetek.h"
if command -v groff >/dev/null 2>&1; then
  groff -man -Tutf8 -P-cbou "$lap" 2>/dev/null | tr -s ' \n' '  ' >"$munka/lap.txt"
  while IFS= read -r u; do
    u=$(printf '%s' "$u" | tr -s ' ')
    grep -qF -- "$u" "$munka/lap.txt" || hiba "the manual page does not name the message: $u"
  done <"$munka/uzenetek.txt"
else
  kihagy "manual page: its messages (groff is missing)"
fi

# --- The Debian package ------------------------------------------------------
# cpack's Debian package from the build tree, configured as a distribution
# builds it (the system's C++ runtime, which its updates reach); prints its
# path. $1: what the maintainer field is configured as (empty: the default).
deb_keszit() {
  if [ -n "$1" ]; then
    cmake "$epit" -DKAPCSOLO_STATIC_RUNTIME=OFF -DKAPCSOLO_MAINTAINER="$1" >>"$epit/configure.log"
  else
    cmake "$epit" -DKAPCSOLO_STATIC_RUNTIME=OFF -UKAPCSOLO_MAINTAINER >>"$epit/configure.log"
  fi
  cmake --build "$epit" -j 2 >>"$epit/build.log" || return 1
  rm -f "$epit"/kapcsolo_*.deb
  (cd "$epit" && cpack -G DEB >"$epit/cpack.log" 2>&1) || {
    cat "$epit/cpack.log" >&2
    return 1
  }
  local deb
  deb=$epit/kapcsolo_${verzio}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || return 1
  echo "$deb"
}

# The package is made twice: with the default maintainer field, which is
# checked, and with a packager's, which every other check and lintian see.
if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v dpkg-shlibdeps >/dev/null 2>&1 ||
  ! command -v readelf >/dev/null 2>&1; then
  kihagy "deb (dpkg-deb, dpkg-shlibdeps or readelf is missing: dpkg-dev, binutils)"
elif ! deb=$(deb_keszit ""); then
  hiba "cpack -G DEB did not make kapcsolo_${verzio}_ARCH.deb (default maintainer)"
elif ! [ "$(dpkg-deb -f "$deb" Maintainer)" = "kapcsolo developers" ]; then
  hiba "deb: the default Maintainer is '$(dpkg-deb -f "$deb" Maintainer)', not 'kapcsolo developers'"
elif ! deb=$(deb_keszit "kapcsolo developers <kapcsolo@example.org>"); then
  hiba "cpack -G DEB did not make kapcsolo_${verzio}_ARCH.deb"
else
  mezo() { dpkg-deb -f "$deb" "$1"; }
  [ "$(mezo Package)" = kapcsolo ] || hiba "deb: Package is '$(mezo Package)'"
  [ "$(mezo Version)" = "$verzio" ] || hiba "deb: Version is '$(mezo Version)', not $verzio"
  [ "$(mezo Maintainer)" = "kapcsolo developers <kapcsolo@example.org>" ] ||
    hiba "deb: Maintainer is '$(mezo Maintainer)', not the one configured"
  [ -n "$(mezo Description)" ] || hiba "deb: no Description"
  [[ "$(mezo Depends)" == *libc6* && "$(mezo Depends)" == *libstdc++* ]] ||
    hiba "deb: Depends is '$(mezo Depends)', not worked out by dpkg-shlibdeps"
  gyoker=$munka/deb
  dpkg-deb -x "$deb" "$gyoker"
  doc=$gyoker/usr/share/doc/kapcsolo
  for f in usr/bin/kapcsolo usr/share/man/man1/kapcsolo.1.gz usr/share/doc/kapcsolo/README.md \
    usr/share/doc/kapcsolo/examples/pelda.txt usr/share/doc/kapcsolo/copyright \
    usr/share/doc/kapcsolo/changelog.gz; do
    [ -f "$gyoker/$f" ] || hiba "deb: $f is missing"
  done
  [ ! -e "$doc/LICENSE" ] || hiba "deb: usr/share/doc/kapcsolo/LICENSE beside the copyright file"
  if [ -f "$gyoker/usr/share/man/man1/kapcsolo.1.gz" ]; then
    gzip -dc "$gyoker/usr/share/man/man1/kapcsolo.1.gz" | cmp -s - "$lap" ||
      hiba "deb: usr/share/man/man1/kapcsolo.1.gz is not the manual page"
  fi
  # The copyright file: the format's header, the copyright line of LICENSE
  # and every line of the licence's text.
  if [ -f "$doc/copyright" ]; then
    head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      hiba "deb: the copyright file is not in Debian's machine-readable format"
    grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "$doc/copyright" ||
      hiba "deb: the copyright file does not hold the copyright line of LICENSE"
    sed -n '/^Copyright (c)/,$p' LICENSE | tail -n +2 | sed '/^$/d' | while IFS= read -r sor; do
      grep -qxF " $sor" "$doc/copyright" || echo "$sor"
    done >"$munka/hianyzo_sorok.txt"
    [ ! -s "$munka/hianyzo_sorok.txt" ] ||
      hiba "deb: the copyright file lacks lines of LICENSE: $(head -1 "$munka/hianyzo_sorok.txt")"
  fi
  if [ -f "$doc/changelog.gz" ]; then
    gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^kapcsolo ($verzio) " ||
      hiba "deb: changelog.gz does not begin with version $verzio"
  fi
  # The program: stripped down to what it runs with, and hardened.
  prog=$gyoker/usr/bin/kapcsolo
  if [ -f "$prog" ]; then
    szakaszok=$(readelf -SW "$prog")
    for sz in '\.symtab ' '\.comment ' '\.note ' '\.debug_'; do
      ! grep -qE "\] +$sz" <<<"$szakaszok" || hiba "deb: usr/bin/kapcsolo keeps the section ${sz//\\/}"
    done
    # (Each output read whole first: grep -q leaving a pipe early would fail it.)
    fej=$(readelf -hW "$prog")
    programfej=$(readelf -lW "$prog")
    dinamikus=$(readelf -dW "$prog")
    szimbolumok=$(readelf -W --dyn-syms "$prog")
    grep -q 'Type: *DYN' <<<"$fej" || hiba "deb: usr/bin/kapcsolo is not position-independent"
    grep -q GNU_RELRO <<<"$programfej" || hiba "deb: usr/bin/kapcsolo has no read-only relocations (relro)"
    grep -qE 'BIND_NOW|FLAGS_1.* NOW' <<<"$dinamikus" || hiba "deb: usr/bin/kapcsolo is not bound at start (now)"
    grep -q __stack_chk_fail <<<"$szimbolumok" || hiba "deb: usr/bin/kapcsolo has no stack protector"
    grep -qE '__[a-z]+_chk' <<<"$szimbolumok" || hiba "deb: usr/bin/kapcsolo calls no checked libc function"
  fi
  pelda_futtat "$prog" "$gyoker/usr/share/doc/kapcsolo/examples/pelda.txt"
  echo "deb: $(basename "$deb"), Depends: $(mezo Depends)"
  dpkg-deb -c "$deb" | awk '{ print "  " $NF }'

  # lintian: no error and no warning. Its informational tags are shown; the
  # one expected is hardening-no-fortify-functions, as the only checked libc
  # call the program makes is __memcpy_chk, which lintian leaves out.
  if ! command -v lintian >/dev/null 2>&1; then
    kihagy "deb: lintian (lintian is missing)"
  elif ! lintian --fail-on none --display-info "$deb" >"$munka/lintian.txt" 2>"$munka/lintian.err"; then
    hiba "lintian could not check the package: $(cat "$munka/lintian.err")"
  elif grep -q '^[EW]: ' "$munka/lintian.txt"; then
    hiba "lintian finds errors or warnings:"
    cat "$munka/lintian.txt"
  else
    echo "deb: lintian $(lintian --version | awk '{ print $2 }'): no error, no warning"
    sed 's/^/  /' "$munka/lintian.txt"
  fi
fi

if [ "$hibak" -gt 0 ]; then
  echo "package: $hibak check(s) FAILED"
  exit 1
fi
if [ "$kihagyva" -gt 0 ]; then
  echo "package: the checks that ran passed, $kihagyva SKIPPED, in $((SECONDS - kezd)) s"
  exit 77
fi
echo "package: all checks passed in $((SECONDS - kezd)) s"
