#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the project says its licence in its first lines, and the licence's text is there.
#   licenca.sh SOURCE_DIR
set -euo pipefail
cd "$1"
[ -f COPYING ] && grep -q 'GNU GENERAL PUBLIC LICENSE' COPYING && grep -q 'Version 3, 29 June 2007' COPYING ||
    { echo "FAIL: COPYING does not hold the GPL version 3"; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard)
else
    files=$(find . -path ./build -prune -o -path './build-*' -prune -o -type f -print | sed 's|^\./||')
fi
missing=0
while IFS= read -r file; do
    case "$file" in
    *.cpp | *.h | *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.in | .ci/run) ;;
    *) continue ;;
    esac
    [ -f "$file" ] || continue
    if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later'; then
        echo "FAIL: $file has no SPDX-License-Identifier line at its top"
        missing=$((missing + 1))
    fi
done <<<"$files"
[ $missing -eq 0 ] || exit 1
echo "PASS: every source file names its licence"
