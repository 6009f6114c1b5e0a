#!/usr/bin/env bash
# Runs zorvi-server on this machine for trying the online half of Zorvi!:
# SQLite in a data folder under your home, https://localhost:8443, and the
# verification codes written to this window instead of being mailed.
#   ./scripts/serve.sh                 build, make the local CA once, serve
#   ./scripts/serve.sh --uninstall-ca  remove the local CA from the system's trust store
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}/zorvi-server
anchor=/usr/local/share/ca-certificates/zorvi-local-ca.crt
port=8443
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

if [ "${1:-}" = "--uninstall-ca" ]; then
  if [ -e "$anchor" ]; then
    "${sudo_cmd[@]}" rm -f "$anchor"
    "${sudo_cmd[@]}" update-ca-certificates --fresh >/dev/null
    echo "Místní certifikační autorita Zorvi! je odebraná z důvěryhodných."
  else
    echo "Místní certifikační autorita Zorvi! není nainstalovaná."
  fi
  exit 0
fi
[ $# -eq 0 ] || { echo "usage: $0 [--uninstall-ca]" >&2; exit 2; }

"$root/scripts/build.sh"
"$root/scripts/local-ca.sh" "$data/tls"

# Trusted by the system, so the app (and browsers using the system store) accept it.
if ! cmp -s "$data/tls/ca.pem" "$anchor" 2>/dev/null; then
  echo "Instaluji místní certifikační autoritu (platí jen pro localhost, 127.0.0.1 a ::1)..."
  "${sudo_cmd[@]}" install -m 644 "$data/tls/ca.pem" "$anchor"
  "${sudo_cmd[@]}" update-ca-certificates >/dev/null
fi

listen=(--listen "127.0.0.1:$port")
if grep -q '^00000000000000000000000000000001 ' /proc/net/if_inet6 2>/dev/null; then
  listen+=(--listen "[::1]:$port")
fi

cat <<INFO

  Server Zorvi! běží na https://localhost:$port
  V aplikaci otevři Účet › Pokročilá nastavení a zadej adresu: https://localhost:$port
  Ověřovací kódy se neposílají e-mailem: objeví se tady v okně, v řádcích "mail-log".
  Data serveru: $data   (zastavíš ho klávesami Ctrl+C)

INFO
exec "$root/build/server/zorvi-server" "${listen[@]}" \
  --tls-cert "$data/tls/server.pem" --tls-key "$data/tls/server.key" \
  --database "sqlite:$data/zorvi.db" --mail-log
