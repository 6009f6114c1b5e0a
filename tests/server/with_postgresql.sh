#!/bin/sh
# Runs a command inside a throw-away PostgreSQL cluster of its own: a private
# configuration folder and a free port, so test runs of several checkouts on
# one machine never meet in pg_virtualenv's fixed "regress" cluster.
set -e
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
PGPORT=$port exec pg_virtualenv -t "$@"
