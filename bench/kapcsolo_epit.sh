# Sourced by the benchmark scripts: sets KAPCSOLO to the program to measure.
# When KAPCSOLO is not given, builds it (Release, tests off) in $BUILD_DIR,
# incrementally, so that the figures are those of the sources as they are now.
# Needs `repo` and BUILD_DIR set; sets `given` to 1 when KAPCSOLO was given.
given=${KAPCSOLO:+1}
if [ -z "${KAPCSOLO:-}" ]; then
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DKAPCSOLO_TESTS=OFF >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j2 >/dev/null
  KAPCSOLO="$BUILD_DIR/kapcsolo"
fi
[ -x "$KAPCSOLO" ] || { echo "no kapcsolo executable at $KAPCSOLO" >&2; exit 1; }
