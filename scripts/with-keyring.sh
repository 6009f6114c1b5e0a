#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring in the current D-Bus session,
# so the secure store talks to a real Secret Service.
set -euo pipefail
export XDG_DATA_HOME=$(mktemp -d)   # a fresh keyring folder for this run
eval "$(printf 'zorvi-test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
"$@"
