#!/usr/bin/env bash
# Builds the Windows programs on this Debian machine and packs them in dist/Cartulo-win64.zip.
#   scripts/windows.sh           builds (static Qt and libraries once, into a cache), then the programs, the zip and
#                                the installer (dist/Cartulo-win64.zip, dist/Cartulo-setup.exe)
#   scripts/windows.sh --test    also builds the test programs and runs them, and the programs themselves, under Wine
#   scripts/windows.sh --deps    only builds the cached static Qt and libraries
# Everything comes from Debian packages: mingw-w64 cross-compiles, Debian's own source packages give Qt, SQLite and
# SQLiteCpp, and Debian's Qt supplies the host tools (moc, rcc, uic). The cache lives outside the work tree
# (CARTULO_WINDOWS_CACHE, by default ~/.cache/cartulo-windows) and is reused while its inputs are unchanged.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${CARTULO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/cartulo-windows}
TOOLCHAIN="$ROOT/cmake/windows-mingw64.cmake"
BUILD="$ROOT/build-windows"
JOBS=${CARTULO_JOBS:-$(nproc)}

mode=build
case "${1:-}" in
"") ;;
--test) mode=test ;;
--deps) mode=deps ;;
*)
    echo "uso: scripts/windows.sh [--test|--deps]" >&2
    exit 2
    ;;
esac

log() { echo "== $*" >&2; }

# --- packages -----------------------------------------------------------------------------------------------------

PACKAGES=(
    cmake ninja-build g++ pkg-config python3 dpkg-dev xz-utils zip
    g++-mingw-w64-x86-64-posix mingw-w64-tools
    qt6-base-dev qt6-l10n-tools libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev
    wine wine64 xvfb xauth xdotool tcl unzip nsis libpq-dev postgresql openssl
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "É preciso ser root (ou ter sudo) para: $*" >&2
        return 1
    fi
}

install_missing() {
    local missing=() pkg
    for pkg in "${PACKAGES[@]}"; do
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "a instalar: ${missing[*]}"
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Source packages need a deb-src entry for the same Debian archives as the deb entries.
ensure_deb_src() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
        return 0
    fi
    log "a acrescentar as fontes (deb-src) dos arquivos Debian"
    local entries
    entries=$(python3 - <<'EOF'
import glob, re
out = []
for path in glob.glob('/etc/apt/sources.list.d/*.sources'):
    for stanza in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith('#') or ':' not in line or line[0].isspace():
                continue
            k, v = line.split(':', 1)
            fields[k.strip()] = v.strip()
        if 'deb' not in fields.get('Types', '').split() or fields.get('Enabled', 'yes') == 'no':
            continue
        if 'debian' not in fields.get('URIs', ''):
            continue
        fields['Types'] = 'deb-src'
        out.append('\n'.join('%s: %s' % kv for kv in fields.items()))
for path in ['/etc/apt/sources.list'] + glob.glob('/etc/apt/sources.list.d/*.list'):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r'\s*deb\s+(.*)', line)
        if m and 'debian' in m.group(1):
            out.append('deb-src ' + m.group(1))
print('\n\n'.join(out))
EOF
)
    if [ -z "$entries" ]; then
        echo "Não encontrei nenhuma entrada 'deb' de um arquivo Debian em /etc/apt." >&2
        return 1
    fi
    if grep -q '^deb-src ' <<<"$entries"; then
        as_root tee /etc/apt/sources.list.d/cartulo-deb-src.list >/dev/null <<<"$entries"
    else
        as_root tee /etc/apt/sources.list.d/cartulo-deb-src.sources >/dev/null <<<"$entries"
    fi
    as_root apt-get update -qq
}

# Fetches and unpacks one Debian source package (the version given) under $CACHE/src; prints the tree's path.
fetch_source() {
    local pkg=$1 version=$2
    local upstream=${version#*:}
    upstream=${upstream%-*}
    local dir="$CACHE/src/$pkg-$version"
    if [ ! -f "$dir/.unpacked" ]; then
        ensure_deb_src
        mkdir -p "$CACHE/src/download"
        log "a obter a fonte de $pkg $version"
        # Called inside $( ): errexit does not reach here, so each step stops the run itself.
        (cd "$CACHE/src/download" && apt-get source --download-only -qq "$pkg=$version" >&2) || return 1
        rm -rf "$dir"
        (cd "$CACHE/src/download" && dpkg-source -x --no-check "$pkg"_"${version#*:}".dsc "$dir" >&2) || return 1
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# --- static Qt ----------------------------------------------------------------------------------------------------

# Only what the programs and their tests use: Core, Gui, Widgets, Test and the windows and offscreen platforms.
QT_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_dbus=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_testlib=ON
    # Without Direct 2D, DirectWrite 3 must go too or nothing links; Debian's source lacks the tablet headers.
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
)

# Everything a cached build depends on; a change to any of them builds it again.
cache_key() {
    {
        echo "mingw $MINGW_VERSION"
        sha256sum <"$TOOLCHAIN"
        printf '%s\n' "$@"
    } | sha256sum | cut -c1-12
}

build_qt() {
    local key
    key=$(cache_key "qt6-base $QT_VERSION" "${QT_OPTIONS[@]}")
    QT_PREFIX="$CACHE/qt-$QT_VERSION-$key"
    [ -f "$QT_PREFIX/.complete" ] && return 0

    local src work start
    src=$(fetch_source qt6-base "$QT_VERSION")
    work="$CACHE/work/qt-$key"
    rm -rf "$work" "$QT_PREFIX"
    mkdir -p "$work"
    start=$(date +%s)
    log "a construir o Qt $QT_VERSION estático para Windows (cerca de 20 minutos em dois núcleos)"
    cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" "${QT_OPTIONS[@]}" >"$work/configure.log" 2>&1 || {
        tail -40 "$work/configure.log" >&2
        return 1
    }
    cmake --build "$work" -j"$JOBS" >"$work/build.log" 2>&1 || {
        tail -40 "$work/build.log" >&2
        return 1
    }
    cmake --install "$work" >"$work/install.log" 2>&1 || {
        tail -40 "$work/install.log" >&2
        return 1
    }
    echo "$(($(date +%s) - start)) s" >"$QT_PREFIX/build-time"
    touch "$QT_PREFIX/.complete"
    rm -rf "$work"
    remove_stale "qt-*" "$QT_PREFIX"
    log "Qt construído em $(cat "$QT_PREFIX/build-time"), $(du -sh "$QT_PREFIX" | cut -f1) instalados"
}

# Removes the cached builds of other inputs, which no run will use again.
remove_stale() {
    local pattern=$1 current=$2 dir
    for dir in "$CACHE"/$pattern; do
        [ "$dir" = "$current" ] || rm -rf "$dir"
    done
}

# --- SQLite, SQLiteCpp, nlohmann-json -----------------------------------------------------------------------------

build_sqlite() {
    local src=$1 work=$2
    local amalgamation
    amalgamation=$(find "$src" -name sqlite3.c -not -path '*/debian/*' | head -1)
    if [ -z "$amalgamation" ]; then
        # The Debian tree is the canonical source: its makefile writes the amalgamation (it needs tclsh).
        mkdir -p "$work/amalgamation"
        (cd "$work/amalgamation" && "$src/configure" >/dev/null && make sqlite3.c >/dev/null)
        amalgamation="$work/amalgamation/sqlite3.c"
    fi
    # The same compile-time options as Debian's own libsqlite3.
    local defines
    defines=$(sed -n 's/^export DEB_CFLAGS_MAINT_APPEND.*=//p; s/^\s*-DSQLITE_/-DSQLITE_/p' "$src/debian/rules" |
        grep -o -- '-DSQLITE_[A-Za-z0-9_]*\(=[0-9A-Za-z_]*\)\?' | sort -u | tr '\n' ' ')
    echo "$defines" >"$work/sqlite-defines"
    # shellcheck disable=SC2086
    x86_64-w64-mingw32-gcc-posix -O2 -fno-strict-aliasing $defines -c "$amalgamation" -o "$work/sqlite3.o"
    mkdir -p "$DEPS_PREFIX/lib" "$DEPS_PREFIX/include"
    x86_64-w64-mingw32-ar rcs "$DEPS_PREFIX/lib/libsqlite3.a" "$work/sqlite3.o"
    cp "$(dirname "$amalgamation")/sqlite3.h" "$(dirname "$amalgamation")/sqlite3ext.h" "$DEPS_PREFIX/include/"
}

build_deps() {
    local key
    key=$(cache_key "sqlite3 $SQLITE_VERSION" "sqlitecpp $SQLITECPP_VERSION" "nlohmann-json3 $JSON_VERSION" \
        "$(declare -f build_sqlite build_deps)")
    DEPS_PREFIX="$CACHE/deps-$key"
    [ -f "$DEPS_PREFIX/.complete" ] && return 0

    local sqlite_src sqlitecpp_src work
    sqlite_src=$(fetch_source sqlite3 "$SQLITE_VERSION")
    sqlitecpp_src=$(fetch_source sqlitecpp "$SQLITECPP_VERSION")
    work="$CACHE/work/deps-$key"
    rm -rf "$work" "$DEPS_PREFIX"
    mkdir -p "$work"
    log "a construir o SQLite $SQLITE_VERSION e o SQLiteCpp $SQLITECPP_VERSION para Windows"
    build_sqlite "$sqlite_src" "$work"

    cmake -S "$sqlitecpp_src" -B "$work/sqlitecpp" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCARTULO_WINDOWS_PREFIXES="$DEPS_PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS_PREFIX" -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_BUILD_TESTS=OFF \
        -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF >"$work/sqlitecpp.log"
    cmake --build "$work/sqlitecpp" -j"$JOBS" >>"$work/sqlitecpp.log"
    cmake --install "$work/sqlitecpp" >>"$work/sqlitecpp.log"

    # nlohmann-json is headers only: Debian's headers and CMake package serve any target.
    mkdir -p "$DEPS_PREFIX/include" "$DEPS_PREFIX/share/cmake"
    cp -r /usr/include/nlohmann "$DEPS_PREFIX/include/"
    cp -r /usr/share/cmake/nlohmann_json "$DEPS_PREFIX/share/cmake/"
    touch "$DEPS_PREFIX/.complete"
    rm -rf "$work"
}

# --- OpenSSL -------------------------------------------------------------------------------------------------------

# TLS for libpq, from Debian's own OpenSSL source: the two static libraries only, with nothing loaded at run time
# (no engines, no provider modules), so that each .exe still needs no DLL beside it.
OPENSSL_OPTIONS=(mingw64 no-shared no-module no-engine no-dso no-tests no-legacy no-ui-console)

# The newest OpenSSL source the archives serve, security updates first; not necessarily the version installed here,
# whose source the archives may no longer hold. A source fetched once is kept, so the choice holds from then on.
pick_openssl() {
    local version
    ensure_deb_src || return 1
    for version in $(apt-cache showsrc openssl 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V); do
        if fetch_source openssl "$version" >/dev/null 2>&1; then
            OPENSSL_VERSION=$version
            return 0
        fi
    done
    echo "Nenhuma versão da fonte do OpenSSL pôde ser obtida dos arquivos Debian." >&2
    return 1
}

build_openssl() {
    local key
    key=$(cache_key "openssl $OPENSSL_VERSION" "${OPENSSL_OPTIONS[@]}" "$(declare -f build_openssl)")
    OPENSSL_PREFIX="$CACHE/openssl-$key"
    [ -f "$OPENSSL_PREFIX/.complete" ] && return 0

    local src work start
    src=$(fetch_source openssl "$OPENSSL_VERSION")
    work="$CACHE/work/openssl-$key"
    rm -rf "$work" "$OPENSSL_PREFIX"
    mkdir -p "$work"
    start=$(date +%s)
    log "a construir o OpenSSL $OPENSSL_VERSION estático para Windows"
    # Built outside the source tree, which stays as unpacked for the next key.
    (cd "$work" && "$src/Configure" "${OPENSSL_OPTIONS[@]}" --prefix="$OPENSSL_PREFIX" --libdir=lib \
        CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
        RC=x86_64-w64-mingw32-windres >"$work/configure.log" 2>&1) || {
        tail -30 "$work/configure.log" >&2
        return 1
    }
    (make -C "$work" -j"$JOBS" build_libs && make -C "$work" install_dev) >"$work/make.log" 2>&1 || {
        tail -30 "$work/make.log" >&2
        return 1
    }
    echo "$(($(date +%s) - start)) s" >"$OPENSSL_PREFIX/build-time"
    touch "$OPENSSL_PREFIX/.complete"
    rm -rf "$work"
    log "OpenSSL construído em $(cat "$OPENSSL_PREFIX/build-time")"
}

# --- libpq ---------------------------------------------------------------------------------------------------------

# The PostgreSQL client library from Debian's own PostgreSQL source, linked statically into the programs: only
# libpq and the two small libraries it needs, with TLS through the OpenSSL above (the programs link its two
# libraries too).
LIBPQ_OBJECTS="fe-auth-scram.o fe-auth.o fe-connect.o fe-exec.o fe-lobj.o fe-misc.o fe-print.o fe-protocol3.o
    fe-secure.o fe-secure-common.o fe-secure-openssl.o fe-trace.o legacy-pqsignal.o libpq-events.o pqexpbuffer.o
    win32.o pthread-win32.o"

build_libpq() {
    local key
    key=$(cache_key "$PG_SOURCE $PG_VERSION" "$LIBPQ_OBJECTS" "$OPENSSL_PREFIX" "$(declare -f build_libpq)")
    LIBPQ_PREFIX="$CACHE/libpq-$key"
    [ -f "$LIBPQ_PREFIX/.complete" ] && return 0

    local src work
    src=$(fetch_source "$PG_SOURCE" "$PG_VERSION")
    work="$CACHE/work/libpq-$key"
    rm -rf "$work" "$LIBPQ_PREFIX"
    mkdir -p "$work" "$LIBPQ_PREFIX/lib" "$LIBPQ_PREFIX/include"
    log "a construir a libpq do PostgreSQL $PG_VERSION para Windows"
    (cd "$work" && "$src/configure" --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix \
        --without-readline --without-zlib --without-icu --with-openssl --without-gssapi --without-ldap \
        --disable-nls CPPFLAGS="-I$OPENSSL_PREFIX/include" LDFLAGS="-L$OPENSSL_PREFIX/lib" \
        LIBS="-lws2_32 -lgdi32 -lcrypt32" >"$work/configure.log" 2>&1) || {
        tail -30 "$work/configure.log" >&2
        return 1
    }
    # shellcheck disable=SC2086
    # The headers the build generates (error codes, catalogue) first: only the three libraries are made after them.
    (make -C "$work/src/backend" generated-headers &&
        make -C "$work/src/port" -j"$JOBS" libpgport_shlib.a &&
        make -C "$work/src/common" -j"$JOBS" libpgcommon_shlib.a &&
        make -C "$work/src/interfaces/libpq" -j"$JOBS" $LIBPQ_OBJECTS) >"$work/make.log" 2>&1 || {
        tail -30 "$work/make.log" >&2
        return 1
    }
    # shellcheck disable=SC2086
    (cd "$work/src/interfaces/libpq" && x86_64-w64-mingw32-ar rcs "$LIBPQ_PREFIX/lib/libpq.a" $LIBPQ_OBJECTS)
    cp "$work/src/port/libpgport_shlib.a" "$LIBPQ_PREFIX/lib/libpgport.a"
    cp "$work/src/common/libpgcommon_shlib.a" "$LIBPQ_PREFIX/lib/libpgcommon.a"
    # libpq brings its own small pthread functions for Windows, over its own types; the programs use the compiler's
    # pthread library. libpq's are renamed, in libpq and wherever they are called, so that each keeps its own.
    local name
    for name in self setspecific getspecific mutex_init mutex_lock mutex_unlock; do
        echo "pthread_$name pq_pthread_$name"
    done >"$work/pthread.syms"
    for name in libpq libpgport libpgcommon; do
        x86_64-w64-mingw32-objcopy --redefine-syms="$work/pthread.syms" "$LIBPQ_PREFIX/lib/$name.a"
    done
    cp "$src/src/interfaces/libpq/libpq-fe.h" "$src/src/include/postgres_ext.h" \
        "$work/src/include/pg_config_ext.h" "$work/src/include/pg_config.h" "$LIBPQ_PREFIX/include/"
    touch "$LIBPQ_PREFIX/.complete"
    rm -rf "$work"
}

# --- the programs and the zip ------------------------------------------------------------------------------------

WINE=/usr/lib/wine/wine64

build_programs() {
    local launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    log "a configurar e construir os programas para Windows em $BUILD"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCARTULO_WINDOWS_PREFIXES="$QT_PREFIX;$DEPS_PREFIX;$LIBPQ_PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DPostgreSQL_INCLUDE_DIR="$LIBPQ_PREFIX/include" -DPostgreSQL_LIBRARY="$LIBPQ_PREFIX/lib/libpq.a" \
        -DCARTULO_PGCOMMON="$LIBPQ_PREFIX/lib/libpgcommon.a" -DCARTULO_PGPORT="$LIBPQ_PREFIX/lib/libpgport.a" \
        -DCARTULO_LIBSSL="$OPENSSL_PREFIX/lib/libssl.a" -DCARTULO_LIBCRYPTO="$OPENSSL_PREFIX/lib/libcrypto.a" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE" "${launcher[@]}" >/dev/null
    if [ "$mode" = test ]; then
        cmake --build "$BUILD" -j"$JOBS"
    else
        cmake --build "$BUILD" -j"$JOBS" --target Cartulo3_PAR Cartulo3_Silent Cartulo3_Admin
    fi
}

# dist/Cartulo-win64.zip: Cartulo/Par, Cartulo/Silent, Cartulo/Admin and the notes; Cartulo/base is made at first
# start.
make_zip() {
    local stage="$BUILD/zip"
    rm -rf "$stage"
    cmake --install "$BUILD" --prefix "$stage/Cartulo" --strip >/dev/null
    mkdir -p "$ROOT/dist"
    rm -f "$ROOT/dist/Cartulo-win64.zip"
    (cd "$stage" && zip -q -r -9 -X "$ROOT/dist/Cartulo-win64.zip" Cartulo)
    log "dist/Cartulo-win64.zip: $(du -h "$ROOT/dist/Cartulo-win64.zip" | cut -f1)"
    unzip -l "$ROOT/dist/Cartulo-win64.zip" >&2
}

# dist/Cartulo-setup.exe: the installer, made by CPack's NSIS generator (Debian's nsis) from the same install rules.
make_installer() {
    local out="$BUILD/instalador"
    rm -rf "$out"
    (cd "$BUILD" && cpack -G NSIS -B "$out" -D CPACK_STRIP_FILES=ON >"$BUILD/cpack.log" 2>&1) || {
        tail -30 "$BUILD/cpack.log" >&2
        return 1
    }
    cp "$out/Cartulo-setup.exe" "$ROOT/dist/Cartulo-setup.exe"
    log "dist/Cartulo-setup.exe: $(du -h "$ROOT/dist/Cartulo-setup.exe" | cut -f1)"
}

# --- tests under Wine ---------------------------------------------------------------------------------------------

# A fresh Wine prefix for each run, so that nothing from an earlier run (drives, registry, files) counts.
export WINEPREFIX="$CACHE/wine"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Ends the programs of this prefix and waits for its server to go, so that the prefix can be removed.
stop_wine() {
    [ -d "$WINEPREFIX" ] || return 0
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# The PostgreSQL server the Windows programs are tested against, on this machine (127.0.0.1): started for the run.
PG_DIR=""
stop_pg() {
    [ -n "$PG_DIR" ] || return 0
    "$ROOT/tests/windows/servidor_pg.sh" stop "$PG_DIR" || true
    rm -rf "$PG_DIR"
    PG_DIR=""
}

run_tests() {
    local status=0
    stop_wine
    rm -rf "$WINEPREFIX"
    log "a preparar o Wine em $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    trap 'stop_wine; stop_pg' EXIT

    PG_DIR=$(mktemp -d)
    log "um servidor PostgreSQL para os testes em $PG_DIR"
    CARTULO_SERVIDOR_TESTES=$("$ROOT/tests/windows/servidor_pg.sh" start "$PG_DIR")
    export CARTULO_SERVIDOR_TESTES

    export LC_ALL=C.UTF-8
    log "os testes sob o Wine"
    # A test program that fails is run once more: under Wine one has been seen, once, to end at its start without
    # a line of output (the first run's output stays in the log).
    (cd "$BUILD" && ctest --output-on-failure --timeout 600 --repeat until-pass:2) || status=1

    # The real programs against the Linux build's: the Linux build is made if it is not there yet.
    if [ ! -x "$ROOT/build/Silent/Cartulo3_Silent" ]; then
        # shellcheck source=setup.sh
        . "$ROOT/scripts/setup.sh"
        cartulo_setup
    fi
    log "os programas sob o Wine"
    "$ROOT/tests/windows/programas.sh" "$WINE" "$BUILD" "$ROOT/build" || status=1
    log "o instalador sob o Wine"
    "$ROOT/tests/windows/instalador.sh" "$WINE" "$ROOT/dist/Cartulo-setup.exe" || status=1
    return $status
}

# --- main ---------------------------------------------------------------------------------------------------------

install_missing
QT_VERSION=$(source_version qt6-base-dev)
MINGW_VERSION=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
SQLITE_VERSION=$(source_version libsqlite3-dev)
SQLITECPP_VERSION=$(source_version libsqlitecpp-dev)
JSON_VERSION=$(source_version nlohmann-json3-dev)
PG_SOURCE=$(dpkg-query -W -f='${source:Package}' libpq-dev)
PG_VERSION=$(source_version libpq-dev)
pick_openssl
mkdir -p "$CACHE"

build_deps
remove_stale "deps-*" "$DEPS_PREFIX"
build_openssl
remove_stale "openssl-*" "$OPENSSL_PREFIX"
build_libpq
remove_stale "libpq-*" "$LIBPQ_PREFIX"
build_qt
[ "$mode" = deps ] && exit 0

build_programs
make_zip
make_installer
[ "$mode" = test ] || exit 0
run_tests
