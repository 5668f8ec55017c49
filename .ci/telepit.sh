# shellcheck shell=bash
# Sourced by the CI scripts. telepit LOG PACKAGE... installs Debian packages
# with apt-get (as root, or through sudo -n), its output into LOG, but only
# when KAPCSOLO_CI_INSTALL=1, which .ci/run sets. Otherwise it installs
# nothing and says what is missing; the caller then skips what needs it.
telepit() {
  local naplo=$1
  shift
  if [ "${KAPCSOLO_CI_INSTALL:-0}" != 1 ]; then
    echo "missing: $* (Debian: apt-get install $*; KAPCSOLO_CI_INSTALL=1 lets the CI scripts install them)"
    return 0
  fi
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "missing: $* (no apt-get here to install them with)"
    return 0
  fi
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  echo "installing $* (log: $naplo)"
  {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "$@"
  } >>"$naplo" 2>&1 || echo "installing $* failed (see $naplo)"
}
