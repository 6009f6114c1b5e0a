#!/bin/sh
# Runs a Windows program under Wine in the test run's prefix.
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="dwmapi=n,b;mscoree,mshtml="
shift
exec timeout 300 wine "$@"
