# Sourced by the Windows checks: Wine set up to run kapcsolo.exe quietly, with
# no window, no Mono or Gecko installer on a prefix's first start, and its
# messages kept off the error stream. WINEPREFIX must be set before; sets WINE
# and WINESERVER to Wine's programs (Debian's wine64 ones when `wine` is not
# on the path).
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
WINE=${WINE:-$(command -v wine || echo /usr/lib/wine/wine64)}
WINESERVER=${WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver)}
