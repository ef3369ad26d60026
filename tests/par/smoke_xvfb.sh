#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the real Cartulo3_PAR on a virtual X display and checks what a person would see.
#   smoke_xvfb.sh BINARY plain     the main window is mapped; base/entidades.json holds []
#   smoke_xvfb.sh BINARY params    started with ABC Empresa 2021 3 5 1234: ABC is registered, and the pending
#                                  document's dialog is mapped shortly after the main window
set -euo pipefail

if [ -z "${CARTULO_SMOKE_DISPLAY:-}" ]; then
    export CARTULO_SMOKE_DISPLAY=1
    exec "$(dirname "$0")/../support/ecra_virtual.sh" 1280x800x24 "$0" "$@"
fi

bin=$1
mode=$2
root=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/Par"
cp "$bin" "$root/Par/Cartulo3_PAR"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to $2 seconds for a mapped window whose title is exactly $1.
wait_window() {
    timeout "$2" xdotool search --sync --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
case "$mode" in
plain)
    "$root/Par/Cartulo3_PAR" &
    pid=$!
    wait_window "Cartulo - Gestão Documental" 20 || fail "the main window was not mapped"
    [ "$(cat "$root/base/entidades.json")" = "[]" ] || fail "entidades.json does not hold []"
    [ -d "$root/base/bases" ] || fail "base/bases was not created"
    ;;
params)
    "$root/Par/Cartulo3_PAR" ABC Empresa 2021 3 5 1234 &
    pid=$!
    wait_window "Cartulo - Gestão Documental" 20 || fail "the main window was not mapped"
    if xdotool search --onlyvisible --name "^Documento\$" >/dev/null 2>&1; then
        fail "the document dialog came before the main window"
    fi
    wait_window "Documento" 5 || fail "the pending document's dialog was not mapped"
    grep -q '"codigo": "ABC"' "$root/base/entidades.json" || fail "ABC is not registered"
    grep -q '"nome": "Empresa"' "$root/base/entidades.json" || fail "ABC's name is not Empresa"
    # Looking creates nothing: the year's file comes with its first document.
    [ ! -e "$root/base/bases/ABC_2021.db" ] || fail "ABC_2021.db was made before anything was filed"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
echo "PASS: $mode"
