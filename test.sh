#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what is missing, builds, and runs the whole test suite.
set -euo pipefail
. "$(dirname "$0")/scripts/setup.sh"
cartulo_setup
cd "$CARTULO_BUILD"
# Side by side, as many at once as the machine has cores (at least two): each test has its own temporary folders,
# server, port and display.
jobs=$(nproc)
[ "$jobs" -ge 2 ] || jobs=2
ctest --output-on-failure -j"$jobs" "$@"
