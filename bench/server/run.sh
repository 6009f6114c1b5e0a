#!/usr/bin/env bash
# Runs the service and arena benchmarks on SQLite, then on PostgreSQL in a temporary
# cluster (pg_virtualenv). Needs a build (./scripts/build.sh) and wrk.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0
for bench in "$root/build/bench/server/server_bench" "$root/build/bench/server/arena_bench" "$root/build/bench/server/tutor_rewards_bench"; do
  "$bench" "$@" || status=1
  if command -v pg_virtualenv >/dev/null 2>&1; then
    ZORVI_TEST_STORE=postgresql "$root/tests/server/with_postgresql.sh" "$bench" "$@" || status=1
  fi
done
exit $status
