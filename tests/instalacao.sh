#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a fresh prefix: the three programs in their sibling folders, and on Linux the window's desktop
# entry and its icon, the entry accepted by desktop-file-validate.
#   instalacao.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)/"Cartulo instalado"
trap 'rm -rf "$(dirname "$prefix")"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for program in Par/Cartulo3_PAR Silent/Cartulo3_Silent Admin/Cartulo3_Admin; do
    [ -x "$prefix/$program" ] || { echo "FAIL: $program not installed" >&2; status=1; }
done
entry="$prefix/share/applications/cartulo.desktop"
[ -f "$entry" ] || { echo "FAIL: no desktop entry" >&2; exit 1; }
desktop-file-validate "$entry" || { echo "FAIL: desktop-file-validate refused the entry" >&2; status=1; }
grep -qx "Exec=\"$prefix/Par/Cartulo3_PAR\"" "$entry" || { echo "FAIL: Exec does not name the window" >&2; status=1; }
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$icon" ] || { echo "FAIL: the entry's icon $icon is not installed" >&2; status=1; }
[ $status -eq 0 ] && echo "PASS: installed programs, desktop entry and icon"
exit $status
