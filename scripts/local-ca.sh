#!/usr/bin/env bash
# Makes (once) a certificate authority for this machine and a server
# certificate signed by it, in the folder given:
#   ca.pem  ca.key  server.pem  server.key
# The CA's name constraints limit it to localhost, 127.0.0.1 and ::1, so even
# if its key leaked it could vouch for no other site. Keys are readable only
# by the user who runs this.
set -euo pipefail
dir=${1:?usage: local-ca.sh FOLDER}
mkdir -p "$dir"
chmod 700 "$dir"
umask 077
cd "$dir"
if [ -s ca.pem ] && [ -s server.pem ] && [ -s server.key ] \
   && openssl x509 -in server.pem -noout -checkend 2592000 >/dev/null; then
  exit 0
fi
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
if ! [ -s ca.pem ] || ! openssl x509 -in ca.pem -noout -checkend 2592000 >/dev/null; then
  openssl req -x509 "${key[@]}" -keyout ca.key -out ca.pem -days 1825 -sha256 \
    -subj "/CN=Zorvi local CA ($(id -un)@$(hostname))" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255,permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff" \
    2>/dev/null
fi
openssl req "${key[@]}" -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=serverAuth" "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 397 -sha256 \
  -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 600 ca.key server.key
chmod 644 ca.pem server.pem
