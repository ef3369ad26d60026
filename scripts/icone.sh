#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the icon's PNG and ICO forms from Recursos/cartulo.svg; they are kept in the repository, so only a change
# of the drawing needs this. Uses Debian's librsvg2-bin (rsvg-convert) and icoutils (icotool).
set -euo pipefail
here=$(cd "$(dirname "$0")/../Recursos" && pwd)
for pkg in librsvg2-bin icoutils; do
    dpkg -s "$pkg" >/dev/null 2>&1 || { echo "Instale o pacote $pkg (apt-get install $pkg)." >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/cartulo.svg" -o "$tmp/cartulo-$size.png"
done
cp "$tmp/cartulo-256.png" "$here/cartulo.png"
# The 256-pixel image stored as PNG inside the ICO, the smaller ones as bitmaps, as Windows expects.
icotool -c -o "$here/cartulo.ico" "$tmp"/cartulo-{16,24,32,48,64,128}.png -r "$tmp/cartulo-256.png"
echo "Recursos/cartulo.png e Recursos/cartulo.ico feitos a partir de Recursos/cartulo.svg."
