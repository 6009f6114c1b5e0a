#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test
# with the real parts: an X server (Xvfb) for the web engine, and a private
# D-Bus session with an unlocked keyring for the secure store.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ZORVI_TEST_HOOKS=ON "$root/scripts/build.sh"
jobs=${ZORVI_JOBS:-$(nproc)}
cd "$root/build"
# A runtime folder of this run's own: the accessibility bus keeps its socket
# there, and two runs side by side must not take each other's.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$root/scripts/with-keyring.sh" ctest --output-on-failure -j "$jobs" "$@"
