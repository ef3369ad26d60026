#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer under Wine, as an administrator would use it, in a Wine prefix made fresh for it:
# a silent install into a chosen folder, the three programs and the Start menu entries there, the installed importer
# storing a file's rows, an upgrade over it that leaves the data folder as it was, a silent uninstall that removes
# the programs and the shortcuts and leaves the data folder whole; and a silent install into the default folder,
# one the user can write without administrator rights.
#   instalador.sh WINE SETUP.EXE
set -euo pipefail
export LC_ALL=C.UTF-8
wine=$1
setup=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)

export WINEPREFIX
WINEPREFIX=$(mktemp -d)/wine
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(dirname "$WINEPREFIX")
cleanup() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "PASS: $*"; }

install_dir="$WINEPREFIX/drive_c/Cartulo"
user_dir=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Cartulo"
rows() { python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from documentos").fetchone()[0])' "$1"; }
tree_digest() { [ -d "$1" ] && (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | sha256sum; }

# Through cmd, as an administrator types it: NSIS reads /D= from the command line as cmd passes it.
setup_win='Z:'$(echo "$setup" | tr / '\\')
run_cmd() { timeout 300 "$wine" cmd /c "$1"; }
run_cmd "$setup_win /S /D=C:\Cartulo" || fail "silent install exited with $?"
for program in Par/Cartulo3_PAR.exe Silent/Cartulo3_Silent.exe Admin/Cartulo3_Admin.exe Uninstall.exe LEIA-ME.txt \
    COPYING.txt AVISOS.txt; do
    [ -f "$install_dir/$program" ] || fail "install: $program missing"
done
for entry in "Cartulo.lnk" "Cartulo - Importar documentos.lnk"; do
    [ -f "$menu/$entry" ] || fail "install: Start menu entry $entry missing"
done
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cartulo' /v UninstallString >/dev/null 2>&1 ||
    fail "install: not listed among the installed programs"
[ $failures -eq 0 ] && pass "silent install: three programs, notes, licence and notices, uninstaller, Start menu entries, listed as installed"

python3 "$here/../../bench/gen_csv.py" --rows 200 --entities 2 --years 1 --seed 5 "$work/docs.csv" 2>/dev/null
(cd "$work" && timeout 300 "$wine" 'C:\Cartulo\Silent\Cartulo3_Silent.exe' --batch 'Z:'"$(echo "$work/docs.csv" | tr / '\\')") \
    >/dev/null 2>&1 || fail "installed importer failed"
dbs=("$install_dir"/base/bases/*.db)
if [ -f "${dbs[0]}" ]; then
    total=0
    for db in "${dbs[@]}"; do total=$((total + $(rows "$db"))); done
    [ "$total" -gt 0 ] && pass "installed importer: $total rows stored in C:\\Cartulo\\base" ||
        fail "installed importer stored no row"
else
    fail "installed importer made no database in C:\\Cartulo\\base"
fi

before=$(tree_digest "$install_dir/base" || echo none)
run_cmd "$setup_win /S /D=C:\Cartulo" || fail "upgrade exited with $?"
[ "$(tree_digest "$install_dir/base" || echo gone)" = "$before" ] && pass "upgrade over the installed version: base untouched" ||
    fail "upgrade changed base"

# _?= runs the uninstaller in place, so that the call returns when it is done.
run_cmd 'C:\Cartulo\Uninstall.exe /S _?=C:\Cartulo' || fail "silent uninstall exited with $?"
rm -f "$install_dir/Uninstall.exe" # left by _?=, which cannot delete the running uninstaller
for program in Par/Cartulo3_PAR.exe Silent/Cartulo3_Silent.exe Admin/Cartulo3_Admin.exe; do
    [ ! -e "$install_dir/$program" ] || fail "uninstall: $program still there"
done
[ ! -e "$menu" ] || fail "uninstall: Start menu entries still there"
"$wine" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Cartulo' >/dev/null 2>&1 &&
    fail "uninstall: still listed among the installed programs"
[ "$(tree_digest "$install_dir/base" || echo gone)" = "$before" ] && pass "silent uninstall: programs and shortcuts gone, base whole" ||
    fail "uninstall touched base"

run_cmd "$setup_win /S" || fail "install into the default folder exited with $?"
default_dir="$user_dir/AppData/Local/Programs/Cartulo"
[ -f "$default_dir/Par/Cartulo3_PAR.exe" ] && pass "default folder: %LOCALAPPDATA%\\Programs\\Cartulo" ||
    fail "default folder: nothing in $default_dir"

[ $failures -eq 0 ] || {
    echo "$failures failure(s)" >&2
    exit 1
}
