#!/usr/bin/env bash
# The run command: installs what is missing (Debian packages, with apt),
# builds, and starts Zorvi! from the build tree. Where there is no display it
# says so and writes the screenshot tour of every screen instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  out="$root/shots/tour-$(date +%Y%m%d-%H%M%S)"
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so Zorvi! cannot open its window."
  echo "Writing the screenshot tour (every screen, light and dark) instead..."
  status=0
  "$root/build/tools/zorvi-shots" "$out" >/dev/null || status=$?
  echo "Screenshot tour: $out"
  [ "$status" -eq 0 ] || echo "Some screens could not be rendered (see the messages above)."
  exit "$status"
fi
exec "$root/build/stage/zorvi" "$@"
