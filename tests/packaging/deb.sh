#!/bin/sh
# Builds the Debian package from this build, installs it with apt, runs the
# check of the installed program, and purges the package again whatever
# happens. Installing needs root; elsewhere the test is skipped.
#   deb.sh BUILD_DIR CHECK_PROGRAM
set -eu
build=$1
check=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
out=$(mktemp -d)
# Another apt on this machine (installing packages meanwhile) is waited for.
apt_get() { timeout 900 apt-get -o DPkg::Lock::Timeout=600 "$@"; }
purge() { apt_get purge -y -q zorvi >/dev/null 2>&1 || true; }
trap 'purge; rm -rf "$out"' EXIT
export DEBIAN_FRONTEND=noninteractive
purge
(cd "$build" && timeout 900 cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
apt_get install -y -q --no-install-recommends "$out"/zorvi_*_amd64.deb
"$check"
purge
if [ -e /opt/zorvi ] || [ -e /usr/share/applications/zorvi.desktop ]; then
  echo "the purged package left files behind" >&2
  exit 1
fi
