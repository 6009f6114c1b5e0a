#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=${ZORVI_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Paths relative to the checkout, so clones and work trees share the cache.
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The server's test hooks only in the test build (./scripts/test.sh sets ZORVI_TEST_HOOKS=ON).
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_TEST_HOOKS="${ZORVI_TEST_HOOKS:-OFF}" \
  "${launcher[@]}" >/dev/null
cmake --build "$root/build" -j "$jobs"
