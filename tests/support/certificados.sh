#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Certificates for the tests of a server that requires TLS, made afresh in DIR with the openssl command:
#   raiz.crt                  the office's root, which signed the server's certificate
#   servidor.crt, servidor.key  the server's, for the name "localhost" only
#   estranha.crt              a root that signed nothing the server holds
# Usage: certificados.sh DIR
set -euo pipefail

dir=$1
mkdir -p "$dir"
cd "$dir"

chave() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }

chave raiz.key
openssl req -x509 -new -key raiz.key -days 30 -subj "/CN=Raiz do escritorio" -out raiz.crt
chave estranha.key
openssl req -x509 -new -key estranha.key -days 30 -subj "/CN=Raiz estranha" -out estranha.crt
chave servidor.key
openssl req -new -key servidor.key -subj "/CN=localhost" -out servidor.csr
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' >servidor.ext
openssl x509 -req -in servidor.csr -CA raiz.crt -CAkey raiz.key -CAcreateserial -days 30 -extfile servidor.ext \
    -out servidor.crt 2>/dev/null
chmod 600 servidor.key raiz.key estranha.key
rm -f servidor.csr servidor.ext raiz.srl
