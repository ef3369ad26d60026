#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and starts the document manager (arguments passed through).
#   ./run.sh [CODE NAME YEAR MONTH JOURNAL NUMBER]
#   ./run.sh --import FILE.csv     imports FILE.csv with the importer, silently
set -euo pipefail
virtual_display=no
if [ "${1:-}" != "--import" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Sem ecrã: a janela corre num ecrã virtual (Xvfb)."
    virtual_display=yes
fi
. "$(dirname "$0")/scripts/setup.sh"
cartulo_setup

if [ "${1:-}" = "--import" ]; then
    shift
    [ $# -ge 1 ] || { echo "uso: ./run.sh --import FICHEIRO.csv" >&2; exit 2; }
    exec "$CARTULO_BUILD/Silent/Cartulo3_Silent" --batch "$@"
fi

if [ "$virtual_display" = yes ]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$CARTULO_BUILD/Par/Cartulo3_PAR" "$@"
fi
exec "$CARTULO_BUILD/Par/Cartulo3_PAR" "$@"
