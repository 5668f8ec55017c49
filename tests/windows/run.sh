#!/usr/bin/env bash
# End-to-end checks of the Windows build of kapcsolo, run under Wine.
#
#   tests/windows/run.sh KAPCSOLO_EXE WORKDIR
#
# Every case runs kapcsolo.exe once, in a directory of its own under WORKDIR,
# with standard input from /dev/null (not a terminal), and checks:
#   - the exit status;
#   - the exact bytes of the output file ki.txt, which holds "regi tartalom"
#     before the run (a complete run replaces it, every failure leaves it
#     alone); every line end written there must be CR LF;
#   - that the output is replaced in one step, never rewritten in place: a
#     hard link regi.txt to the old ki.txt keeps the old content, and no other
#     file (a temporary one) is left in the case's directory;
#   - the console: exactly what the program writes (CR LF line ends) and
#     nothing after it: standard input and output are not the console, so the
#     command processor's PAUSE must not run;
#   - the error stream: empty, or exactly gen/<name>.hiba where a case has one
#     (the check's reports, CR LF line ends); the input file unchanged.
# Every run is also bounded in time (korlatos, wine.sh). Two cases at the end run the program
# with the console as standard input (and output), through script(1): the wait
# rule of the key press.
#
# Two cases set up more than the table says: meretkorlat runs under a
# file-size limit of 64 KiB with SIGXFSZ ignored, which Wine turns into a
# failed write as a full disk would be; csak_olvashato makes ki.txt read-only
# (not run as root, whom Wine lets write it anyway).
#
# Environment: WINEPREFIX (default WORKDIR/wineprefix, created on first use),
# WINE (default: wine, else Debian's /usr/lib/wine/wine64).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 KAPCSOLO_EXE WORKDIR" >&2
  exit 2
fi
mkdir -p "$2"
exe=$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")
munka=$(cd "$2" && pwd -P)
forras=$(cd "$(dirname "$0")/../.." && pwd -P)
ide=$forras/tests/windows

WINEPREFIX=${WINEPREFIX:-$munka/wineprefix}
# shellcheck source=tests/windows/wine.sh
. "$ide/wine.sh"
trap '"$WINESERVER" -k >/dev/null 2>&1 || true' EXIT

# The prefix is made once, apart from the cases, so that Wine's messages about
# creating it never reach a case's error stream.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  kezd=$SECONDS
  if ! korlatos 300 "$WINE" wineboot --init >"$munka/wineboot.log" 2>&1; then
    echo "FAIL: the Wine prefix $WINEPREFIX could not be made (see $munka/wineboot.log)"
    exit 1
  fi
  "$WINESERVER" -w >/dev/null 2>&1 || true
  echo "Wine prefix made in $((SECONDS - kezd)) s: $WINEPREFIX"
fi

# A large run, so that the output goes out in blocks of a megabyte and more:
# the text-mode translation must hold for large writes, not only for short
# ones. The expected bytes are built here from the join's rule: A has the rows
# i,a<i> and B the rows i,b<i> for even i, both on the column k int, so the
# result holds i,a<i>,b<i> for every even i.
gen=$munka/gen
mkdir -p "$gen"
awk -v n=100000 -v be="$gen/nagy.txt" -v ki="$gen/nagy.kimenet" -v kon="$gen/nagy.konzol" '
  function sor(f, s) { printf "%s\r\n", s > f }
  BEGIN {
    sor(be, "join(A,B)"); sor(be, "")
    sor(ki, "join(A,B)"); sor(ki, "")
    sor(kon, "Tablak neve az osszekapcsolashoz:"); sor(kon, "A"); sor(kon, "B"); sor(kon, "")
    sor(be, "A(k int, v text)"); sor(ki, "A(k int, v text)"); sor(kon, "A(k int,v text)")
    for (i = 0; i < n; i++) { sor(be, i ",a" i); sor(ki, i ",a" i); sor(kon, i ",a" i) }
    sor(be, ""); sor(ki, ""); sor(kon, "")
    sor(be, "B(k int, w text)"); sor(ki, "B(k int, w text)"); sor(kon, "B(k int,w text)")
    for (i = 0; i < n; i += 2) { sor(be, i ",b" i); sor(ki, i ",b" i); sor(kon, i ",b" i) }
    sor(ki, ""); sor(kon, "")
    printf "a tablak termeszetes osszekapcsolasa:" > kon; sor(kon, ""); sor(kon, "")
    sor(ki, "result(k int, v text, w text)"); sor(kon, "result(k int,v text,w text)")
    for (i = 0; i < n; i += 2) { sor(ki, i ",a" i ",b" i); sor(kon, i ",a" i ",b" i) }
    sor(kon, "")
  }'

# name | input file (copied to be.txt) | arguments | status | expected console | expected output file
# Expected files are vart/<name>.konzol and vart/<name>.kimenet, or gen/<name>.* for those made
# here (the large run, the version, the check's reports).
esetek='
pelda_lf       | examples/pelda.txt                  | be.txt ki.txt              | 0 | pelda          | pelda
pelda_crlf     | tests/windows/bemenet/pelda_crlf.txt | be.txt ki.txt             | 0 | pelda          | pelda
ctrlz_vegen    | tests/windows/bemenet/ctrlz_vegen.txt | be.txt ki.txt            | 0 | pelda          | pelda
ctrlz_ertekben | tests/windows/bemenet/ctrlz_ertekben.txt | be.txt ki.txt         | 0 | ctrlz_ertekben | ctrlz_ertekben
ctrlz_elejen   | tests/windows/bemenet/ctrlz_elejen.txt | be.txt ki.txt           | 0 | ures           | ures
cr_egyedul     | tests/windows/bemenet/cr_egyedul.txt | be.txt ki.txt             | 0 | cr_egyedul     | cr_egyedul
nagy           | gen/nagy.txt                        | be.txt ki.txt              | 0 | gen/nagy       | gen/nagy
arg_nincs      | examples/pelda.txt                  |                            | 1 | hasznalat      | regi
arg_egy        | examples/pelda.txt                  | be.txt                     | 1 | hasznalat      | regi
arg_harom      | examples/pelda.txt                  | be.txt ki.txt harmadik.txt | 1 | hasznalat      | regi
nincs_bemenet  | examples/pelda.txt                  | nincs.txt ki.txt           | 1 | nem_nyithato   | regi
rossz_kimenet  | examples/pelda.txt                  | be.txt nincs/ki.txt        | 1 | nem_nyithato   | regi
ugyanaz        | examples/pelda.txt                  | be.txt be.txt              | 1 | nem_nyithato   | regi
meretkorlat    | gen/nagy.txt                        | be.txt ki.txt              | 1 | nem_irhato     | regi
csak_olvashato | examples/pelda.txt                  | be.txt ki.txt              | 1 | nem_nyithato   | regi
sugo           | examples/pelda.txt                  | --help                     | 0 | sugo           | regi
sugo_h         | examples/pelda.txt                  | -h                         | 0 | sugo           | regi
verzio         | examples/pelda.txt                  | --version                  | 0 | gen/verzio     | regi
verzio_v       | examples/pelda.txt                  | -V                         | 0 | gen/verzio     | regi
csendes        | examples/pelda.txt                  | -q be.txt ki.txt           | 0 | semmi          | pelda
csendes_hosszu | examples/pelda.txt                  | --quiet be.txt ki.txt      | 0 | semmi          | pelda
ket_kotojel    | examples/pelda.txt                  | -- be.txt ki.txt           | 0 | pelda          | pelda
q_egy_nevvel   | examples/pelda.txt                  | -q ki.txt                  | 1 | nem_nyithato   | regi
ellenorzes     | examples/pelda.txt                  | --check be.txt             | 0 | semmi          | regi
ellenorzes_hibas | tests/ellenorzes/nincs_tabla.txt  | --check be.txt             | 1 | semmi          | regi
'

# The version from CMakeLists.txt's project(), and the check's reports of the
# Linux fixture with the file named be.txt, each line ended CR LF.
verzio=$(sed -n 's/^project(kapcsolo VERSION \([0-9.]*\).*/\1/p' "$forras/CMakeLists.txt")
printf 'kapcsolo %s\r\n' "$verzio" >"$gen/verzio.konzol"
sed 's/^nincs_tabla\.txt:/be.txt:/' "$forras/tests/ellenorzes/nincs_tabla.hibak" |
  perl -pe 's/\n/\r\n/g' >"$gen/ellenorzes_hibas.hiba"

# The end-to-end fixtures of the Linux tests (tests/peldak/NAME.be.txt with
# NAME.ki.txt and NAME.konzol.txt, complete runs) hold for Windows too once
# every "\n" the program writes becomes CR LF: reading treats CR LF and LF
# alike on both, so the tables are the same. An input holding a Ctrl-Z byte is
# read differently on Windows and is left to the cases above.
for be in "$forras"/tests/peldak/*.be.txt; do
  [ -e "$be" ] || continue
  p=$(basename "$be" .be.txt)
  ki=$forras/tests/peldak/$p.ki.txt
  kon=$forras/tests/peldak/$p.konzol.txt
  [ -f "$ki" ] && [ -f "$kon" ] || continue
  if grep -q $'\x1a' "$be"; then
    echo "note: tests/peldak/$p holds a Ctrl-Z, not run here"
    continue
  fi
  mkdir -p "$gen/peldak"
  perl -pe 's/\n/\r\n/g' "$ki" >"$gen/peldak/$p.kimenet"
  perl -pe 's/\n/\r\n/g' "$kon" >"$gen/peldak/$p.konzol"
  esetek+="peldak/$p | tests/peldak/$p.be.txt | be.txt ki.txt | 0 | gen/peldak/$p | gen/peldak/$p"$'\n'
done

vart_utja() {  # expected file $1 with extension $2
  case $1 in
    gen/*) echo "$munka/$1.$2" ;;
    *) echo "$ide/vart/$1.$2" ;;
  esac
}
bemenet_utja() {
  case $1 in
    gen/*) echo "$munka/$1" ;;
    *) echo "$forras/$1" ;;
  esac
}

# Shows where two files part, briefly.
elteres() {  # actual expected
  cmp "$1" "$2" 2>&1 | head -1 | sed 's/^/      /' || true
  local hol
  hol=$(cmp "$1" "$2" 2>/dev/null | sed -n 's/.* byte \([0-9]*\),.*/\1/p')
  hol=${hol:-1}
  local tol=$((hol > 40 ? hol - 40 : 1))
  echo "      got:      $(tail -c +"$tol" "$1" | head -c 80 | od -An -c | tr -s ' \n' ' ')"
  echo "      expected: $(tail -c +"$tol" "$2" | head -c 80 | od -An -c | tr -s ' \n' ' ')"
}

# One server for all cases, started outside any case's limits.
"$WINESERVER" -p >/dev/null 2>&1 || true

hibak=0
esetszam=0
kezd=$SECONDS
while IFS='|' read -r nev bemenet argumentumok statusz konzol kimenet; do
  nev=$(echo "$nev" | xargs)
  [ -n "$nev" ] || continue
  bemenet=$(bemenet_utja "$(echo "$bemenet" | xargs)")
  read -r -a args <<<"$argumentumok"
  statusz=$(echo "$statusz" | xargs)
  vart_konzol=$(vart_utja "$(echo "$konzol" | xargs)" konzol)
  vart_kimenet=$(vart_utja "$(echo "$kimenet" | xargs)" kimenet)
  if [ "$nev" = csak_olvashato ] && [ "$(id -u)" -eq 0 ]; then
    echo "skip  $nev (running as root)"
    continue
  fi
  esetszam=$((esetszam + 1))

  d=$munka/esetek/$nev
  rm -rf "$d"
  mkdir -p "$d"
  cp "$bemenet" "$d/be.txt"
  cp "$ide/vart/regi.kimenet" "$d/ki.txt"
  ln "$d/ki.txt" "$d/regi.txt"
  korlat=
  case $nev in
    meretkorlat) korlat=64 ;;
    csak_olvashato) chmod a-w "$d/ki.txt" ;;
  esac

  rc=0
  (
    cd "$d"
    if [ -n "$korlat" ]; then
      trap '' XFSZ
      ulimit -f "$korlat"
    fi
    korlatos 60 "$WINE" "$exe" "${args[@]}" </dev/null >konzol.bin 2>hiba.bin
  ) || rc=$?
  maradt=$(cd "$d" && ls -A | grep -vxE 'be\.txt|ki\.txt|regi\.txt|konzol\.bin|hiba\.bin' || true)
  hiba=()
  if [ "$rc" -eq 124 ]; then
    hiba+=("did not end within 60 s")
  elif [ "$rc" -ne "$statusz" ]; then
    hiba+=("exit status $rc, expected $statusz")
  fi

  if ! cmp -s "$d/konzol.bin" "$vart_konzol"; then
    hiba+=("console text differs from $vart_konzol (a PAUSE prompt after it?)"
      "$(elteres "$d/konzol.bin" "$vart_konzol")")
  fi

  if ! cmp -s "$d/ki.txt" "$vart_kimenet"; then
    hiba+=("output file differs from $vart_kimenet" "$(elteres "$d/ki.txt" "$vart_kimenet")")
  fi
  if ! cmp -s "$d/be.txt" "$bemenet"; then
    hiba+=("the input file was changed")
  fi
  if ! cmp -s "$d/regi.txt" "$ide/vart/regi.kimenet"; then
    hiba+=("a hard link to the old output changed: the file was rewritten in place")
  fi
  if [ -n "$maradt" ]; then
    hiba+=("files left behind: $(echo "$maradt" | tr '\n' ' ')")
  fi
  vart_hiba=$munka/gen/$nev.hiba
  if [ -f "$vart_hiba" ]; then
    if ! cmp -s "$d/hiba.bin" "$vart_hiba"; then
      hiba+=("error stream differs from $vart_hiba" "$(elteres "$d/hiba.bin" "$vart_hiba")")
    fi
  elif [ -s "$d/hiba.bin" ]; then
    hiba+=("text on the error stream: $(head -c 200 "$d/hiba.bin")")
  fi
  if [ -e "$d/nincs" ] || [ -e "$d/nincs.txt" ] || [ -e "$d/harmadik.txt" ]; then
    hiba+=("a file was created that no run may create")
  fi

  if [ ${#hiba[@]} -eq 0 ]; then
    echo "ok    $nev"
  else
    hibak=$((hibak + 1))
    echo "FAIL  $nev"
    printf '      %s\n' "${hiba[@]}"
  fi
done <<<"$esetek"

# The wait rule with the console: `script` gives Wine a terminal, which it
# makes the console of standard input and output. No key is ever typed: with
# both on the console PAUSE must still be waiting when the time is up (exit
# 124 from korlatos; the output file complete before), with standard output
# redirected to a file the run must end by itself with the listing in it.
if command -v script >/dev/null 2>&1; then
  konzolon() {  # case name, command line run in the case's directory
    local d=$munka/esetek/$1
    rm -rf "$d"
    mkdir -p "$d"
    cp "$forras/examples/pelda.txt" "$d/be.txt"
    esetszam=$((esetszam + 1))
    rc=0
    korlatos 20 script -qfec "cd '$d' && $2" /dev/null >"$d/terminal.bin" 2>&1 < <(sleep 30) || rc=$?
  }
  eredmeny() {  # case name, then the failures found
    local nev=$1
    shift
    if [ $# -eq 0 ]; then
      echo "ok    $nev"
    else
      hibak=$((hibak + 1))
      echo "FAIL  $nev"
      printf '      %s\n' "$@"
    fi
  }

  konzolon konzol_var "'$WINE' '$exe' be.txt ki.txt"
  h=()
  [ "$rc" -eq 124 ] || h+=("exit status $rc: PAUSE did not wait on the console")
  cmp -s "$munka/esetek/konzol_var/ki.txt" "$ide/vart/pelda.kimenet" ||
    h+=("the output file was not complete while it waited")
  "$WINESERVER" -k >/dev/null 2>&1 || true
  eredmeny konzol_var "${h[@]}"

  konzolon konzol_fajlba "'$WINE' '$exe' be.txt ki.txt >konzol.bin"
  h=()
  [ "$rc" -eq 0 ] || h+=("exit status $rc, expected 0 without a key")
  cmp -s "$munka/esetek/konzol_fajlba/konzol.bin" "$ide/vart/pelda.konzol" ||
    h+=("console text differs from vart/pelda.konzol (a PAUSE prompt in it?)")
  eredmeny konzol_fajlba "${h[@]}"
else
  echo "note: no script(1) here, the console cases are not run"
fi

echo "$esetszam cases, $hibak failed, $((SECONDS - kezd)) s"
[ "$hibak" -eq 0 ]
