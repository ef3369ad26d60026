#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an executable of the build carries an empty or relative run-path entry: the loader would look for
# libraries in whatever folder the program is started from.
#   run_path.sh BUILD_DIR
set -euo pipefail
build=$1
bad=0
checked=0
while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q $'\x7fELF' || continue
    checked=$((checked + 1))
    paths=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    [ -n "$paths" ] || continue
    IFS=':' read -r -a entries <<<"$paths:"
    for entry in "${entries[@]}"; do
        case "$entry" in
        /* | '$ORIGIN'*) ;;
        *)
            echo "FAIL: $file has the run path [$paths] (entry '$entry')"
            bad=1
            break
            ;;
        esac
    done
done < <(find "$build/Par" "$build/Silent" "$build/tests" "$build/bench" -type f -perm -u+x -print0)
[ "$checked" -gt 0 ] || { echo "FAIL: no executable found under $build"; exit 1; }
[ "$bad" -eq 0 ] || exit 1
echo "PASS: $checked executables, no empty or relative run path"
