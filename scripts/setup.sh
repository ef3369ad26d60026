# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by run.sh and test.sh: installs what is missing on a Debian machine, then configures and builds.
# shellcheck shell=bash

CARTULO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CARTULO_BUILD="$CARTULO_ROOT/build"

# Everything the build, the tests, the virtual display, the shared-folder test (a FUSE mount), the check of the
# desktop entry, the server store's tests (a PostgreSQL server of their own, reached through libpq) and the history's
# tests (a desk's clock moved with faketime) need.
CARTULO_PACKAGES=(
    cmake ninja-build g++ pkg-config python3
    qt6-base-dev qt6-l10n-tools libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev
    xvfb xauth xdotool openssl
    bindfs fuse3
    desktop-file-utils
    libpq-dev postgresql
    faketime
)

cartulo_install_missing() {
    local missing=() pkg
    for pkg in "${CARTULO_PACKAGES[@]}"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "Faltam pacotes e não é possível instalá-los (nem root nem sudo): ${missing[*]}" >&2
            echo "Instale-os com: apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    echo "A instalar: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || {
        echo "Não foi possível instalar: ${missing[*]}" >&2
        return 1
    }
}

cartulo_build() {
    if [ ! -f "$CARTULO_BUILD/CMakeCache.txt" ]; then
        cmake -S "$CARTULO_ROOT" -B "$CARTULO_BUILD" -G Ninja >&2 || return 1
    fi
    cmake --build "$CARTULO_BUILD" >&2
}

cartulo_setup() {
    cartulo_install_missing && cartulo_build
}
