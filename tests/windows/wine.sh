# Sourced by the Windows checks: Wine set up to run kapcsolo.exe quietly, with
# no window, no Mono or Gecko installer on a prefix's first start, and its
# messages kept off the error stream. WINEPREFIX must be set before; sets WINE
# and WINESERVER to Wine's programs (Debian's wine64 ones when `wine` is not
# on the path), and defines korlatos SECONDS COMMAND..., which runs COMMAND
# and ends it after SECONDS with exit status 124 (GNU coreutils' timeout, or
# gtimeout where coreutils comes under that name, as on macOS).
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINE=${WINE:-$(command -v wine || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
if command -v timeout >/dev/null 2>&1; then
  KORLAT=timeout
elif command -v gtimeout >/dev/null 2>&1; then
  KORLAT=gtimeout
else
  echo "the Windows checks need GNU coreutils' timeout (or gtimeout) to bound each run" >&2
  exit 2
fi
korlatos() { "$KORLAT" "$@"; }
