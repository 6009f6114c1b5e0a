#!/bin/sh
# The Wine prefix that one test run shares: "create" makes it anew (the
# first start of Wine in a prefix is slow, so it happens once, here), "stop"
# ends its Wine server.
set -eu
action=$1
export WINEPREFIX="$2" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
create)
  rm -rf "$WINEPREFIX"
  timeout 300 wineboot --init
  timeout 60 wineserver --wait
  ;;
stop)
  wineserver --kill 2>/dev/null || true
  ;;
*)
  echo "usage: prefix.sh create|stop PREFIX" >&2
  exit 2
  ;;
esac
