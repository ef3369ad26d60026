#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command on a virtual X display of its own. Xvfb chooses a free display number itself (-displayfd) and says
# which, so tests started side by side never race for one, as `xvfb-run -a` does when two pick the same free number.
#   ecra_virtual.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENTS...]
set -euo pipefail
screen=$1
shift
dir=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(tr -d '\n' <"$dir/display")"
status=0
"$@" || status=$?
exit $status
