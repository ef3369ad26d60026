#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Windows programs on this Debian machine and packs them in dist/Cartulo-win64.zip.
#   scripts/windows.sh           builds (static Qt and libraries once, into a cache), then the programs, the zip and
#                                the installer (dist/Cartulo-win64.zip, dist/Cartulo-setup.exe)
#   scripts/windows.sh --test    also builds the test programs and runs them, and the programs themselves, under Wine
#   scripts/windows.sh --deps    only builds the cached static Qt and libraries
# Everything comes from Debian packages: mingw-w64 cross-compiles, Debian's own source packages give Qt, SQLite and
# SQLiteCpp, and Debian's Qt supplies the host tools (moc, rcc, uic). The cache lives outside the work tree
# (CARTULO_WINDOWS_CACHE, by default ~/.cache/cartulo-windows) and is reused while its inputs are unchanged. A cache
# folder that is missing is first looked for, packed, in the prebuilt folders (CARTULO_WINDOWS_PREBUILT, then
# ../shared/windows/cache beside the work tree): a NAME.tar.xz whose checksum SHA256SUMS confirms is unpacked instead
# of built. At the end the script says how long each part took and where each cached part came from.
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

# Whether the archives really serve source package $1 in version $2: its description (.dsc) is fetched. The package
# lists can name a version whose files the archive no longer has (seen for openssl, tiff, libpng and zlib once a
# security update replaced them).
source_served() {
    local pkg=$1 version=$2 uri probe
    [ -f "$CACHE/src/$pkg-$version/.unpacked" ] && return 0
    uri=$(apt-get source --print-uris -qq "$pkg=$version" 2>/dev/null | awk '$2 ~ /\.dsc$/ { gsub("\047", "", $1); print $1; exit }')
    [ -n "$uri" ] || return 1
    probe=$(mktemp)
    /usr/lib/apt/apt-helper download-file "$uri" "$probe" >/dev/null 2>&1
    local status=$?
    rm -f "$probe"
    return $status
}

# The version of Debian source package $1 to build: $2 (the installed binaries' own) while the archives serve it,
# otherwise the newest they serve, which is said. With no $2, the newest served.
pick_source() {
    local pkg=$1 installed=${2:-} listed version
    ensure_deb_src || return 1
    listed=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V)
    for version in ${installed:+"$installed"} $listed; do
        grep -qxF -- "$version" <<<"$listed" || continue
        if source_served "$pkg" "$version"; then
            if [ -n "$installed" ] && [ "$version" != "$installed" ]; then
                log "a fonte de $pkg $installed já não é servida pelos arquivos: uso a $version"
            fi
            echo "$version"
            return 0
        fi
        [ "$version" = "$installed" ] || log "a fonte de $pkg $version consta das listas mas não é servida"
    done
    echo "Nenhuma versão da fonte de $pkg pôde ser obtida dos arquivos Debian." >&2
    return 1
}

# --- the cache: kept, prebuilt or built -----------------------------------------------------------------------------

# Folders that may hold prebuilt copies of cache folders (NAME.tar.xz unpacking to NAME/, checksums in SHA256SUMS).
PREBUILT_DIRS=()
[ -n "${CARTULO_WINDOWS_PREBUILT:-}" ] && PREBUILT_DIRS+=("$CARTULO_WINDOWS_PREBUILT")
PREBUILT_DIRS+=("$ROOT/../shared/windows/cache")

# Unpacks a prebuilt copy of cache folder $1 when a prebuilt folder has one whose checksum matches its SHA256SUMS;
# false otherwise, having said why a copy that is there was not taken.
take_prebuilt() {
    local name=$1 dir file expected actual unpack
    for dir in "${PREBUILT_DIRS[@]}"; do
        file="$dir/$name.tar.xz"
        [ -f "$file" ] || continue
        expected=$(awk -v f="$name.tar.xz" '$2 == f || $2 == "*" f { print $1; exit }' "$dir/SHA256SUMS" 2>/dev/null)
        if [ -z "$expected" ]; then
            log "$file não consta de $dir/SHA256SUMS: não é usado, $name é construído"
            continue
        fi
        actual=$(sha256sum <"$file" | cut -d' ' -f1)
        if [ "$actual" != "$expected" ]; then
            log "a soma de verificação de $file não confere (é $actual, SHA256SUMS diz $expected): $name é construído"
            continue
        fi
        # Unpacked aside and moved into place whole, so that an interrupted run leaves no half folder in the cache.
        unpack="$CACHE/work/prebuilt-$name"
        rm -rf "$unpack"
        mkdir -p "$unpack"
        if ! tar -xJf "$file" -C "$unpack" || [ ! -f "$unpack/$name/.complete" ]; then
            log "$file não se desempacotou numa pasta $name completa: $name é construído"
            rm -rf "$unpack"
            continue
        fi
        rm -rf "${CACHE:?}/$name"
        mv "$unpack/$name" "$CACHE/$name"
        rm -rf "$unpack"
        log "$name: cópia pré-construída de $dir"
        return 0
    done
    return 1
}

# Makes sure the cache holds the finished folder $1 (its name carries its key): kept from an earlier run, unpacked
# from a prebuilt copy, or built by `$2 PREFIX WORK` into PREFIX, with WORK a scratch folder removed after it.
provide() {
    local prefix=$1 builder=$2 name work
    name=$(basename "$prefix")
    if [ -f "$prefix/.complete" ]; then
        PART_ORIGIN="na cache"
        return 0
    fi
    if take_prebuilt "$name"; then
        PART_ORIGIN="pré-construído"
        return 0
    fi
    work="$CACHE/work/$name"
    rm -rf "$work" "$prefix"
    mkdir -p "$work" "$prefix"
    "$builder" "$prefix" "$work" || return 1
    touch "$prefix/.complete"
    rm -rf "$work"
    PART_ORIGIN="construído"
}

# Each part of the run with its time and, for the cached ones, where it came from; said at the end, also when the
# run stops early.
PART_NAMES=() PART_SECONDS=() PART_ORIGINS=()
PART_CURRENT="" PART_ORIGIN=""
RUN_START=$SECONDS

# Runs `$2...` as the part named $1. Called plainly, a failure ends the script (errexit); called with `||`, the
# part's failure is recorded and returned.
part() {
    local name=$1 start=$SECONDS status
    shift
    PART_CURRENT=$name PART_ORIGIN=""
    "$@"
    status=$?
    [ $status -eq 0 ] || PART_ORIGIN="falhou"
    PART_NAMES+=("$name")
    PART_SECONDS+=($((SECONDS - start)))
    PART_ORIGINS+=("$PART_ORIGIN")
    PART_CURRENT=""
    return $status
}

minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

summary() {
    [ ${#PART_NAMES[@]} -gt 0 ] || [ -n "$PART_CURRENT" ] || return 0
    local i
    echo "== tempos:" >&2
    for i in "${!PART_NAMES[@]}"; do
        printf '   %-34s %12s  %s\n' "${PART_NAMES[$i]}" "$(minutes "${PART_SECONDS[$i]}")" "${PART_ORIGINS[$i]}" >&2
    done
    [ -n "$PART_CURRENT" ] && printf '   %-34s %12s  %s\n' "$PART_CURRENT" "" "interrompido" >&2
    printf '   %-34s %12s\n' "total" "$(minutes $((SECONDS - RUN_START)))" >&2
}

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
        # The file's licence line builds nothing: it is left out, so that adding it kept every key.
        grep -v '^# SPDX-License-Identifier:' "$TOOLCHAIN" | sha256sum
        printf '%s\n' "$@"
    } | sha256sum | cut -c1-12
}

# Builds the static Qt into $1, in the scratch folder $2.
build_qt() {
    local prefix=$1 work=$2 src
    src=$(fetch_source qt6-base "$QT_VERSION")
    log "a construir o Qt $QT_VERSION estático para Windows (cerca de 20 minutos em dois núcleos)"
    cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${QT_OPTIONS[@]}" >"$work/configure.log" 2>&1 || {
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
    log "Qt construído, $(du -sh "$prefix" | cut -f1) instalados"
}

# Removes the cached builds of other inputs, which no run will use again.
remove_stale() {
    local pattern=$1 current=$2 dir
    for dir in "$CACHE"/$pattern; do
        [ "$dir" = "$current" ] || rm -rf "$dir"
    done
}

# --- SQLite, SQLiteCpp, nlohmann-json -----------------------------------------------------------------------------

# Debian's libsqlite3 takes its features from two places: -D defines in debian/rules, and options of its configure
# call there (FTS4, FTS5, ...), which the configure script turns into more defines. Both are used: the tree is
# configured with the same options, which also writes the amalgamation, and the defines it chose are read back.
build_sqlite() {
    local src=$1 work=$2 prefix=$3
    local options
    options=$(sed -n '/\.\/configure /,/^\s*$/p' "$src/debian/rules" | grep -o -- '--enable-[a-z0-9-]*' |
        grep -v -x -- '--enable-debug' | sort -u | tr '\n' ' ')
    mkdir -p "$work/amalgamation"
    # shellcheck disable=SC2086
    (cd "$work/amalgamation" && "$src/configure" $options >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) || {
        tail -30 "$work/amalgamation/configure.log" "$work/amalgamation/make.log" >&2
        return 1
    }
    local defines
    defines=$({
        sed -n 's/^export DEB_CFLAGS_MAINT_APPEND.*=//p; s/^\s*-DSQLITE_/-DSQLITE_/p' "$src/debian/rules"
        sed -n 's/^OPT_FEATURE_FLAGS *= *//p' "$work/amalgamation/Makefile"
    } | grep -o -- '-DSQLITE_[A-Za-z0-9_]*\(=[0-9A-Za-z_]*\)\?' | sort -u | tr '\n' ' ')
    log "SQLite com $options-> $defines"
    case " $defines " in
    *" -DSQLITE_ENABLE_FTS5 "*) ;;
    *)
        echo "O SQLite para Windows ficaria sem FTS5 (opções do Debian: $options)." >&2
        return 1
        ;;
    esac
    # shellcheck disable=SC2086
    x86_64-w64-mingw32-gcc-posix -O2 -fno-strict-aliasing $defines -c "$work/amalgamation/sqlite3.c" \
        -o "$work/sqlite3.o"
    mkdir -p "$prefix/lib" "$prefix/include"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
    cp "$work/amalgamation/sqlite3.h" "$work/amalgamation/sqlite3ext.h" "$prefix/include/"
    echo "$defines" >"$prefix/sqlite-defines"
}

# SQLite, SQLiteCpp and nlohmann-json into $1, in the scratch folder $2.
build_deps() {
    local prefix=$1 work=$2 sqlite_src sqlitecpp_src
    sqlite_src=$(fetch_source sqlite3 "$SQLITE_VERSION")
    sqlitecpp_src=$(fetch_source sqlitecpp "$SQLITECPP_VERSION")
    log "a construir o SQLite $SQLITE_VERSION e o SQLiteCpp $SQLITECPP_VERSION para Windows"
    build_sqlite "$sqlite_src" "$work" "$prefix" || return 1

    cmake -S "$sqlitecpp_src" -B "$work/sqlitecpp" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCARTULO_WINDOWS_PREFIXES="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DSQLITECPP_INTERNAL_SQLITE=OFF -DSQLITECPP_BUILD_TESTS=OFF \
        -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF \
        >"$work/sqlitecpp.log" 2>&1 &&
        cmake --build "$work/sqlitecpp" -j"$JOBS" >>"$work/sqlitecpp.log" 2>&1 &&
        cmake --install "$work/sqlitecpp" >>"$work/sqlitecpp.log" 2>&1 || {
        tail -30 "$work/sqlitecpp.log" >&2
        return 1
    }

    # nlohmann-json is headers only: Debian's headers and CMake package serve any target.
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

# --- OpenSSL -------------------------------------------------------------------------------------------------------

# TLS for libpq, from Debian's own OpenSSL source: the two static libraries only, with nothing loaded at run time
# (no engines, no provider modules), so that each .exe still needs no DLL beside it.
OPENSSL_OPTIONS=(mingw64 no-shared no-module no-engine no-dso no-tests no-legacy no-ui-console)

# OpenSSL into $1, in the scratch folder $2 (outside the source tree, which stays as unpacked for the next key).
build_openssl() {
    local prefix=$1 work=$2 src
    src=$(fetch_source openssl "$OPENSSL_VERSION")
    log "a construir o OpenSSL $OPENSSL_VERSION estático para Windows"
    (cd "$work" && "$src/Configure" "${OPENSSL_OPTIONS[@]}" --prefix="$prefix" --libdir=lib \
        CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
        RC=x86_64-w64-mingw32-windres >"$work/configure.log" 2>&1) || {
        tail -30 "$work/configure.log" >&2
        return 1
    }
    (make -C "$work" -j"$JOBS" build_libs && make -C "$work" install_dev) >"$work/make.log" 2>&1 || {
        tail -30 "$work/make.log" >&2
        return 1
    }
}

# --- libpq ---------------------------------------------------------------------------------------------------------

# The PostgreSQL client library from Debian's own PostgreSQL source, linked statically into the programs: only
# libpq and the two small libraries it needs, with TLS through the OpenSSL above (the programs link its two
# libraries too).
LIBPQ_OBJECTS="fe-auth-scram.o fe-auth.o fe-connect.o fe-exec.o fe-lobj.o fe-misc.o fe-print.o fe-protocol3.o
    fe-secure.o fe-secure-common.o fe-secure-openssl.o fe-trace.o legacy-pqsignal.o libpq-events.o pqexpbuffer.o
    win32.o pthread-win32.o"

# libpq into $1, in the scratch folder $2.
build_libpq() {
    local prefix=$1 work=$2 src
    src=$(fetch_source "$PG_SOURCE" "$PG_VERSION")
    mkdir -p "$prefix/lib" "$prefix/include"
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
    (cd "$work/src/interfaces/libpq" && x86_64-w64-mingw32-ar rcs "$prefix/lib/libpq.a" $LIBPQ_OBJECTS)
    cp "$work/src/port/libpgport_shlib.a" "$prefix/lib/libpgport.a"
    cp "$work/src/common/libpgcommon_shlib.a" "$prefix/lib/libpgcommon.a"
    # libpq brings its own small pthread functions for Windows, over its own types; the programs use the compiler's
    # pthread library. libpq's are renamed, in libpq and wherever they are called, so that each keeps its own.
    local name
    for name in self setspecific getspecific mutex_init mutex_lock mutex_unlock; do
        echo "pthread_$name pq_pthread_$name"
    done >"$work/pthread.syms"
    for name in libpq libpgport libpgcommon; do
        x86_64-w64-mingw32-objcopy --redefine-syms="$work/pthread.syms" "$prefix/lib/$name.a"
    done
    cp "$src/src/interfaces/libpq/libpq-fe.h" "$src/src/include/postgres_ext.h" \
        "$work/src/include/pg_config_ext.h" "$work/src/include/pg_config.h" "$prefix/include/"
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
WINE_USED=no
stop_wine() {
    [ "$WINE_USED" = yes ] && [ -d "$WINEPREFIX" ] || return 0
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

prepare_wine() {
    WINE_USED=yes
    stop_wine
    rm -rf "$WINEPREFIX"
    log "a preparar o Wine em $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
}

# The test programs under Wine, against a PostgreSQL server of the run's own; false when any failed.
wine_ctest() {
    PG_DIR=$(mktemp -d)
    log "um servidor PostgreSQL para os testes em $PG_DIR"
    CARTULO_SERVIDOR_TESTES=$("$ROOT/tests/windows/servidor_pg.sh" start "$PG_DIR") || return 1
    export CARTULO_SERVIDOR_TESTES
    log "os testes sob o Wine"
    # A test program that fails is run once more: under Wine one has been seen, once, to end at its start without
    # a line of output (the first run's output stays in the log). One at a time: side by side in one Wine prefix,
    # three programs of one run hung at their start until their time-out.
    (cd "$BUILD" && ctest --output-on-failure --timeout 600 --repeat until-pass:2)
}

# The real programs against the Linux build's: the Linux build is made if it is not there yet.
wine_programs() {
    if [ ! -x "$ROOT/build/Silent/Cartulo3_Silent" ]; then
        # shellcheck source=setup.sh
        . "$ROOT/scripts/setup.sh"
        cartulo_setup || return 1
    fi
    log "os programas sob o Wine"
    "$ROOT/tests/windows/programas.sh" "$WINE" "$BUILD" "$ROOT/build"
}

wine_installer() {
    log "o instalador sob o Wine"
    "$ROOT/tests/windows/instalador.sh" "$WINE" "$ROOT/dist/Cartulo-setup.exe"
}

# Every check runs even when an earlier one failed; the run fails if any did.
run_tests() {
    local status=0
    export LC_ALL=C.UTF-8
    part "Wine" prepare_wine
    part "testes sob o Wine" wine_ctest || status=1
    part "programas sob o Wine" wine_programs || status=1
    part "instalador sob o Wine" wine_installer || status=1
    return $status
}

# --- main ---------------------------------------------------------------------------------------------------------

# Which Debian versions are built: the installed ones' sources, or the newest served where those are gone.
versions() {
    QT_VERSION=$(pick_source qt6-base "$(source_version qt6-base-dev)")
    SQLITE_VERSION=$(pick_source sqlite3 "$(source_version libsqlite3-dev)")
    SQLITECPP_VERSION=$(pick_source sqlitecpp "$(source_version libsqlitecpp-dev)")
    PG_SOURCE=$(dpkg-query -W -f='${source:Package}' libpq-dev)
    PG_VERSION=$(pick_source "$PG_SOURCE" "$(source_version libpq-dev)")
    # OpenSSL is not the one the Linux build links: the newest source served, security updates first.
    OPENSSL_VERSION=$(pick_source openssl)
    # Headers only, copied from the installed package.
    JSON_VERSION=$(source_version nlohmann-json3-dev)
    MINGW_VERSION=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
}

# Each cached folder is named by its inputs (versions, options, the function that builds it, the compiler and the
# toolchain file), so that a change to any of them makes another folder.
cache_folders() {
    DEPS_PREFIX="$CACHE/deps-$(cache_key "sqlite3 $SQLITE_VERSION" "sqlitecpp $SQLITECPP_VERSION" \
        "nlohmann-json3 $JSON_VERSION" "$(declare -f build_sqlite build_deps)")"
    OPENSSL_PREFIX="$CACHE/openssl-$(cache_key "openssl $OPENSSL_VERSION" "${OPENSSL_OPTIONS[@]}" \
        "$(declare -f build_openssl)")"
    LIBPQ_PREFIX="$CACHE/libpq-$(cache_key "$PG_SOURCE $PG_VERSION" "$LIBPQ_OBJECTS" "$OPENSSL_PREFIX" \
        "$(declare -f build_libpq)")"
    QT_PREFIX="$CACHE/qt-$QT_VERSION-$(cache_key "qt6-base $QT_VERSION" "${QT_OPTIONS[@]}")"
}

trap 'stop_wine; stop_pg; summary' EXIT
part "pacotes" install_missing
part "versões das fontes" versions
mkdir -p "$CACHE"
cache_folders

part "SQLite, SQLiteCpp, nlohmann-json" provide "$DEPS_PREFIX" build_deps
remove_stale "deps-*" "$DEPS_PREFIX"
part "OpenSSL $OPENSSL_VERSION" provide "$OPENSSL_PREFIX" build_openssl
remove_stale "openssl-*" "$OPENSSL_PREFIX"
part "libpq $PG_VERSION" provide "$LIBPQ_PREFIX" build_libpq
remove_stale "libpq-*" "$LIBPQ_PREFIX"
part "Qt $QT_VERSION" provide "$QT_PREFIX" build_qt
remove_stale "qt-*" "$QT_PREFIX"
[ "$mode" = deps ] && exit 0

part "programas" build_programs
part "zip" make_zip
part "instalador" make_installer
[ "$mode" = test ] || exit 0
run_tests
