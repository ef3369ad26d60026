#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite.
set -euo pipefail
. "$(dirname "$0")/scripts/setup.sh"
cartulo_setup
cd "$CARTULO_BUILD"
ctest --output-on-failure "$@"
