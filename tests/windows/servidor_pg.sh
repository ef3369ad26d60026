#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A PostgreSQL server for the Windows tests under Wine, on this machine: the same as the Linux tests' own (a fresh
# cluster listening on 127.0.0.1, role "cartulo" with password "segredo"), started once for the whole run; each test
# program makes a database of its own in it.
#   tests/windows/servidor_pg.sh start DIR [--tls]  makes and starts the cluster in DIR; prints its port
#   tests/windows/servidor_pg.sh stop DIR           stops it
# With --tls the server takes connections over TLS only (hostssl), with the certificates that
# tests/support/certificados.sh makes in DIR/certs (the server's for the name "localhost", signed by raiz.crt).
# PostgreSQL refuses to run as root: under root the cluster belongs to the unprivileged user nobody.
set -euo pipefail

action=$1 dir=$2 tls=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "não há servidor PostgreSQL instalado (/usr/lib/postgresql/*/bin/initdb)" >&2; exit 1; }

as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    printf 'segredo' >"$dir/senha"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir/senha"
    as_server "$bin/initdb" -D "$dir/dados" -U cartulo --pwfile="$dir/senha" --auth=scram-sha-256 -E UTF8 \
        --no-locale >"$dir/initdb.log" 2>&1
    options="-h 127.0.0.1 -p $port -k $dir -c synchronous_commit=off"
    if [ "$tls" = --tls ]; then
        "$here/../support/certificados.sh" "$dir/certs"
        [ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$dir/certs"
        printf 'local all all scram-sha-256\nhostssl all all 127.0.0.1/32 scram-sha-256\nhostssl all all ::1/128 scram-sha-256\n' |
            as_server tee "$dir/dados/pg_hba.conf" >/dev/null
        options+=" -c ssl=on -c ssl_cert_file=$dir/certs/servidor.crt -c ssl_key_file=$dir/certs/servidor.key"
    fi
    as_server "$bin/pg_ctl" -D "$dir/dados" -l "$dir/log" -w -o "$options" start >/dev/null
    echo "$port"
    ;;
stop)
    as_server "$bin/pg_ctl" -D "$dir/dados" -m fast -w stop >/dev/null
    ;;
*)
    echo "uso: servidor_pg.sh start|stop PASTA" >&2
    exit 2
    ;;
esac
