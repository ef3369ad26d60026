#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows programs under Wine, against the Linux build, as a person would use them.
#   programas.sh WINE WINDOWS_BUILD LINUX_BUILD
# - The importer, in batch mode, on generated files (UTF-8 with a byte-order mark, code page 1252) whose names
#   are outside the ANSI code page: it stores the same rows, writes the same registry bytes and the same debug
#   output as the Linux build.
# - The window, on a virtual X display: the main window shows its title, and an entity named on the command line
#   with characters outside the ANSI code page is registered whole.
# - The data folder reached through a drive letter that Wine reports as a network drive: the rollback journal.
# Wine's own variables (WINEPREFIX and the rest) come from the caller. In the C.UTF-8 locale Wine gives the
# programs the ANSI code page 1252, where names such as Łódź have no narrow form.
set -euo pipefail
export LC_ALL=C.UTF-8

wine=$1
win_build=$2
linux_build=$3
here=$(cd "$(dirname "$0")" && pwd)
gen_csv="$here/../../bench/gen_csv.py"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "PASS: $*"; }

# Every row of every database under a base folder, one line each, in the order stored.
dump_rows() {
    python3 - "$1" <<'EOF'
import glob, os, sqlite3, sys
for path in sorted(glob.glob(os.path.join(sys.argv[1], 'bases', '*.db'))):
    db = sqlite3.connect(path)
    for row in db.execute('SELECT * FROM documentos ORDER BY id'):
        print(os.path.basename(path), *row, sep='|')
    db.close()
EOF
}

import_compare() {
    local name=$1 file=$2
    shift 2
    mkdir -p "$root/$name/linux/Silent" "$root/$name/win/Silent"
    cp "$linux_build/Silent/Cartulo3_Silent" "$root/$name/linux/Silent/"
    cp "$win_build/Silent/Cartulo3_Silent.exe" "$root/$name/win/Silent/"
    python3 "$gen_csv" "$@" "$root/$name/linux/$file" 2>/dev/null
    cp "$root/$name/linux/$file" "$root/$name/win/$file"

    local linux_code=0 win_code=0
    (cd "$root/$name/linux" && timeout 300 ./Silent/Cartulo3_Silent --debug --batch "$file" >out 2>err) ||
        linux_code=$?
    (cd "$root/$name/win" && timeout 300 "$wine" ./Silent/Cartulo3_Silent.exe --debug --batch "$file" >out 2>err) ||
        win_code=$?

    [ "$win_code" = "$linux_code" ] || fail "$name: exit status $win_code on Windows, $linux_code on Linux"
    [ -s "$root/$name/linux/base/entidades.json" ] || fail "$name: the Linux build wrote no registry"
    cmp -s "$root/$name/linux/base/entidades.json" "$root/$name/win/base/entidades.json" ||
        fail "$name: entidades.json differs"
    dump_rows "$root/$name/linux/base" >"$root/$name/linux.rows"
    dump_rows "$root/$name/win/base" >"$root/$name/win.rows"
    [ -s "$root/$name/linux.rows" ] || fail "$name: the Linux build stored no rows"
    cmp -s "$root/$name/linux.rows" "$root/$name/win.rows" || fail "$name: the stored rows differ"
    # The debug output names each database by its full path, which differs between the two systems; and Wine
    # writes its own notes ("wine: ...") to standard error.
    local side
    for side in linux win; do
        sed 's|^\(DEBUG: base_path = \).*[/\\]\([^/\\]*\.db\)$|\1\2|' "$root/$name/$side/out" >"$root/$name/$side.out"
        grep -v '^wine: ' "$root/$name/$side/err" >"$root/$name/$side.err" || true
    done
    [ -s "$root/$name/linux.out" ] || fail "$name: the Linux build wrote no debug output"
    cmp -s "$root/$name/linux.out" "$root/$name/win.out" || fail "$name: the debug output differs"
    cmp -s "$root/$name/linux.err" "$root/$name/win.err" || fail "$name: the error output differs"
    pass "$name: $(wc -l <"$root/$name/linux.rows") rows, registry and output equal to the Linux build's"
}

import_compare utf8 "registos-Łódź-€.csv" --rows 3000 --entities 6 --years 2 --seed 11 --bom
import_compare cp1252 "lançamentos-Ωmega.csv" --rows 2000 --entities 4 --years 3 --seed 12 --encoding cp1252 --eol lf

# The window on a virtual display.
window_test() {
    local dir="$root/janela"
    mkdir -p "$dir/Par"
    cp "$win_build/Par/Cartulo3_PAR.exe" "$dir/Par/"
    xvfb-run -a -s "-screen 0 1280x800x24" bash -s "$wine" "$dir" <<'EOF'
set -u
wine=$1
dir=$2
# Wine's desktop process belongs to the display its server started with: start afresh on this one.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
"$wine" "$dir/Par/Cartulo3_PAR.exe" ŁÓD "Łódź Ωmega, Lda." 2021 3 5 1234 &
pid=$!
status=0
if ! timeout 90 xdotool search --sync --onlyvisible --name "^Cartulo - Gestão Documental\$" >/dev/null 2>&1; then
    echo "FAIL: the main window was not shown" >&2
    status=1
elif ! timeout 20 xdotool search --sync --onlyvisible --name "^Documento\$" >/dev/null 2>&1; then
    echo "FAIL: the pending document's dialog was not shown" >&2
    status=1
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
# Wine's desktop process lives on this display: end it with the display.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit $status
EOF
    local status=$?
    if [ $status -ne 0 ]; then
        fail "window: not shown on the virtual display"
        return
    fi
    grep -q '"codigo": "ŁÓD"' "$dir/base/entidades.json" 2>/dev/null || fail "window: the code ŁÓD did not arrive whole"
    grep -q '"nome": "Łódź Ωmega, Lda."' "$dir/base/entidades.json" 2>/dev/null ||
        fail "window: the entity's name did not arrive whole"
    # Looking creates nothing: the year's file comes with its first document.
    [ ! -e "$dir/base/bases/ŁÓD_2021.db" ] || fail "window: ŁÓD_2021.db was made before anything was filed"
    pass "window: title shown, entity from the command line registered whole"
}
window_test || true

# The journal mode of a data folder on a network drive: N: is a drive letter that Wine reports as a network drive
# (GetDriveTypeW gives DRIVE_REMOTE), leading to the same folder that Z: (the Linux root, a fixed disk to Windows)
# reaches locally.
journal_of() {
    # The database header's read and write versions: 2 in write-ahead-log mode, 1 with the rollback journal.
    python3 -c 'import sys; print(" ".join(str(b) for b in open(sys.argv[1], "rb").read(20)[18:20]))' "$1"
}
all_in_journal() {
    local expected=$1 db
    shift
    for db in "$@"; do
        [ "$(journal_of "$db")" = "$expected" ] || return 1
    done
}
network_drive_test() {
    local share="$root/partilha"
    mkdir -p "$share/Cartulo/Silent"
    cp "$win_build/Silent/Cartulo3_Silent.exe" "$share/Cartulo/Silent/"
    # The second file touches the same entities and years as the first, and more rows of each.
    python3 "$gen_csv" --rows 300 --entities 3 --years 2 --seed 21 "$share/Cartulo/a.csv" 2>/dev/null
    python3 "$gen_csv" --rows 600 --entities 3 --years 2 --seed 21 "$share/Cartulo/b.csv" 2>/dev/null

    (cd "$share/Cartulo" && timeout 300 "$wine" ./Silent/Cartulo3_Silent.exe --batch a.csv) >/dev/null 2>&1 ||
        fail "network drive: the local import failed"
    local dbs=("$share"/Cartulo/base/bases/*.db)
    all_in_journal "2 2" "${dbs[@]}" || fail "network drive: a local import did not use the write-ahead log"
    [ ! -e "$share/Cartulo/base/usada_em_rede" ] || fail "network drive: a local import marked the folder"

    ln -sfn "$share" "$WINEPREFIX/dosdevices/n:"
    "$wine" reg add 'HKLM\Software\Wine\Drives' /v 'n:' /t REG_SZ /d network /f >/dev/null 2>&1
    wineserver -k 2>/dev/null || true # the drive types are read when the server starts
    (cd "$root" && timeout 300 "$wine" 'N:\Cartulo\Silent\Cartulo3_Silent.exe' --batch 'N:\Cartulo\b.csv') \
        >/dev/null 2>&1 || fail "network drive: the import through N: failed"
    [ -e "$share/Cartulo/base/usada_em_rede" ] || fail "network drive: the folder was not marked as used over a network"
    all_in_journal "1 1" "${dbs[@]}" || fail "network drive: a database was left in write-ahead-log mode"

    # Back on the local path, the mark keeps every program on the rollback journal.
    (cd "$share/Cartulo" && timeout 300 "$wine" ./Silent/Cartulo3_Silent.exe --batch a.csv) >/dev/null 2>&1 ||
        fail "network drive: the local import after the network one failed"
    all_in_journal "1 1" "$share"/Cartulo/base/bases/*.db || fail "network drive: the local import went back to WAL"
    pass "network drive: rollback journal through N:, databases switched out of WAL, the folder marked"
}
network_drive_test || true

# The version information Windows shows in a program's properties: product, version, a Portuguese description.
version_resource_test() {
    local exe=$1 description=$2
    python3 - "$exe" "$description" <<'EOF' || { fail "version information of $(basename "$exe")"; return 1; }
import sys
data = open(sys.argv[1], 'rb').read()
def wide(text):
    return text.encode('utf-16-le')
for key, value in (('ProductName', 'Cartulo'), ('FileDescription', sys.argv[2])):
    if wide(key) not in data or wide(value) not in data:
        sys.exit('%s: no %s %r' % (sys.argv[1], key, value))
if wide('VS_VERSION_INFO') not in data:
    sys.exit('no VS_VERSION_INFO')
EOF
}
version_resource_test "$win_build/Par/Cartulo3_PAR.exe" "Cartulo - gestão de documentos" &&
    version_resource_test "$win_build/Silent/Cartulo3_Silent.exe" "Cartulo - importação de documentos" &&
    version_resource_test "$win_build/Admin/Cartulo3_Admin.exe" "Cartulo - administração dos dados" &&
    pass "version information: the three programs name the product and describe themselves in Portuguese"

# The licence and the notices beside the programs, as the zip carries them: AVISOS.txt names each library that
# Cartulo3_Admin versao says is built in, with the licence texts those libraries are under.
licence_test() {
    local stage="$win_build/zip/Cartulo" lib
    [ -f "$stage/COPYING.txt" ] && [ -f "$stage/AVISOS.txt" ] || { fail "licence: COPYING.txt or AVISOS.txt not in the zip"; return; }
    grep -q "GNU GENERAL PUBLIC LICENSE" "$stage/COPYING.txt" || { fail "licence: COPYING.txt is not the GPL"; return; }
    local version
    version=$(cd "$root" && timeout 120 "$wine" "$win_build/Admin/Cartulo3_Admin.exe" versao 2>/dev/null | tr -d '\r') ||
        { fail "licence: Cartulo3_Admin versao failed"; return; }
    grep -q "^Licença: GPL-3.0-or-later" <<<"$version" || { fail "licence: versao does not name the licence"; return; }
    for lib in "SQLite 3" "OpenSSL 3" "libpq (PostgreSQL) 1" "mingw-w64" "GCC: libstdc++"; do
        grep -qF "  $lib" <<<"$version" || { fail "licence: versao does not list $lib"; return; }
    done
    while IFS= read -r lib; do
        lib=${lib#  }
        lib=${lib% (*}
        grep -qF -- "- $lib:" "$stage/AVISOS.txt" || { fail "licence: AVISOS.txt does not list $lib"; return; }
    done < <(sed -n '/^Bibliotecas incluídas:/,$p' <<<"$version" | tail -n +2 | grep '^  ')
    for text in "GNU LESSER GENERAL PUBLIC LICENSE" "Apache License" "without fee, and without a written agreement"; do
        grep -qF "$text" "$stage/AVISOS.txt" || { fail "licence: AVISOS.txt lacks the text of $text"; return; }
    done
    pass "licence: COPYING.txt and AVISOS.txt in the zip, every library versao names listed there with its licence"
}
licence_test

# A batch run asked for a file that is not there: exit 1, the reason on standard error, and no dialog waiting.
missing_batch_test() {
    mkdir -p "$root/missing/Silent"
    cp "$win_build/Silent/Cartulo3_Silent.exe" "$root/missing/Silent/"
    local code=0
    (cd "$root/missing" && WINEQT_QPA_PLATFORM=offscreen timeout 120 "$wine" ./Silent/Cartulo3_Silent.exe \
        --batch nao_existe.csv >out 2>err) || code=$?
    [ "$code" = 1 ] || { fail "missing batch file: exit status $code, not 1"; return; }
    grep -q "nao_existe.csv não existe" "$root/missing/err" || { fail "missing batch file: no reason given"; return; }
    pass "missing batch file: exit 1 with the reason, no dialog"
}
missing_batch_test || true

# A data folder that names a server the importer cannot use: exit 1 with the reason, never an import into the
# folder's files instead. Nobody listening, over TLS or not.
server_refused_test() {
    local name=$1 ligacao=$2 reason=$3
    local dir="$root/servidor-$name"
    mkdir -p "$dir/Silent" "$dir/base"
    cp "$win_build/Silent/Cartulo3_Silent.exe" "$dir/Silent/"
    printf '{"ligacao": "%s"}' "$ligacao" >"$dir/base/servidor.json"
    printf 'ABC,Empresa,2020,1,1,1,a.pdf\n' >"$dir/um.csv"
    local code=0
    (cd "$dir" && WINEQT_QPA_PLATFORM=offscreen timeout 120 "$wine" ./Silent/Cartulo3_Silent.exe --batch um.csv \
        >out 2>err) || code=$?
    [ "$code" = 1 ] || { fail "server $name: exit status $code, not 1"; return; }
    grep -q "$reason" "$dir/err" || { fail "server $name: the reason is not given: $(cat "$dir/err")"; return; }
    [ ! -e "$dir/base/entidades.json" ] && [ -z "$(ls -A "$dir/base/bases" 2>/dev/null)" ] ||
        { fail "server $name: the import went to the files"; return; }
    pass "server $name: refused with the reason, nothing written to the files"
}
server_refused_test "not listening" "host=127.0.0.1 port=1 dbname=cartulo user=escritorio" \
    "O servidor da base de dados não responde" || true
server_refused_test "not listening, TLS asked" "host=127.0.0.1 port=1 dbname=cartulo user=escritorio sslmode=require" \
    "O servidor da base de dados não responde" || true

# An office server that takes connections over TLS only, with certificates made here: the importer, Cartulo3_Admin
# and the window use it once its certificate is checked against the office's root (verify-full); a stranger's
# root, or a name the certificate does not carry, is refused as a server whose identity could not be confirmed,
# with exit 1 and nothing written.
tls_test() {
    local dir="$root/tls"
    mkdir -p "$dir/Silent" "$dir/Admin" "$dir/Par" "$dir/base"
    cp "$win_build/Silent/Cartulo3_Silent.exe" "$dir/Silent/"
    cp "$win_build/Admin/Cartulo3_Admin.exe" "$dir/Admin/"
    cp "$win_build/Par/Cartulo3_PAR.exe" "$dir/Par/"
    # Not under $root, which only its owner may enter: under root the server runs as nobody.
    local server port
    server=$(mktemp -d)
    port=$("$here/servidor_pg.sh" start "$server" --tls) || { fail "tls: the server did not start"; return; }
    export PGPASSWORD=segredo
    PGSSLMODE=require createdb -h 127.0.0.1 -p "$port" -U cartulo cartulo ||
        { fail "tls: no database on the server"; "$here/servidor_pg.sh" stop "$server"; return; }
    # Wine reaches the Linux files through Z:.
    local certs="Z:$server/certs"
    local certa="host=localhost port=$port dbname=cartulo user=cartulo sslmode=verify-full sslrootcert=$certs/raiz.crt"
    stored() {
        psql "host=localhost port=$port dbname=cartulo user=cartulo sslmode=verify-full sslrootcert=$server/certs/raiz.crt" \
            -Atc "SELECT numero_doc || '|' || loc_url FROM documentos ORDER BY numero_doc" 2>/dev/null | tr '\n' ' '
    }
    run_in() {
        (cd "$dir" && WINEQT_QPA_PLATFORM=offscreen timeout 120 "$wine" "$@" >out 2>err)
    }

    printf '{"ligacao": "%s"}' "$certa" >"$dir/base/servidor.json"
    printf 'ABC,Empresa,2020,1,1,1,a.pdf\n' >"$dir/um.csv"
    local code=0
    run_in ./Silent/Cartulo3_Silent.exe --batch um.csv || code=$?
    if [ "$code" = 0 ] && [ "$(stored)" = "1|a.pdf " ]; then
        pass "tls: the importer stores its rows over TLS with the server's identity checked"
    else
        fail "tls: the importer did not store over TLS (exit $code): $(cat "$dir/err")"
    fi
    code=0
    run_in ./Admin/Cartulo3_Admin.exe servidor trazer trazido || code=$?
    if [ "$code" = 0 ] && [ -f "$dir/trazido/bases/ABC_2020.db" ]; then
        pass "tls: Cartulo3_Admin reads the server over TLS"
    else
        fail "tls: Cartulo3_Admin did not read the server (exit $code): $(cat "$dir/err")"
    fi

    local name ligacao importer admin
    printf 'ABC,Empresa,2020,1,1,2,b.pdf\n' >"$dir/dois.csv"
    for name in "a stranger's root" "a name the certificate does not carry"; do
        if [ "$name" = "a stranger's root" ]; then
            ligacao="host=localhost port=$port dbname=cartulo user=cartulo sslmode=verify-full sslrootcert=$certs/estranha.crt"
        else
            ligacao="host=127.0.0.1 port=$port dbname=cartulo user=cartulo sslmode=verify-full sslrootcert=$certs/raiz.crt"
        fi
        printf '{"ligacao": "%s"}' "$ligacao" >"$dir/base/servidor.json"
        importer=0
        admin=0
        run_in ./Silent/Cartulo3_Silent.exe --batch dois.csv || importer=$?
        cp "$dir/err" "$dir/err.importer"
        run_in ./Admin/Cartulo3_Admin.exe servidor trazer recusado || admin=$?
        if [ "$importer" = 1 ] && [ "$admin" = 1 ] &&
            grep -q "Não foi possível confirmar a identidade do servidor da base de dados" "$dir/err.importer" &&
            grep -q "Não foi possível confirmar a identidade do servidor da base de dados" "$dir/err" &&
            [ "$(stored)" = "1|a.pdf " ] && [ ! -e "$dir/recusado" ]; then
            pass "tls: $name is refused, saying so, with nothing written"
        else
            fail "tls: $name: importer exit $importer, admin exit $admin: $(cat "$dir/err.importer" "$dir/err")"
        fi
    done

    # The window starts on the server (its password from libpq's own means, here the environment).
    printf '{"ligacao": "%s"}' "$certa" >"$dir/base/servidor.json"
    if xvfb-run -a -s "-screen 0 1280x800x24" bash -s "$wine" "$dir" <<'EOF'; then
set -u
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
"$1" "$2/Par/Cartulo3_PAR.exe" &
pid=$!
status=0
timeout 90 xdotool search --sync --onlyvisible --name "^Cartulo - Gestão Documental\$" >/dev/null 2>&1 || status=1
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit $status
EOF
        pass "tls: the window starts on the server"
    else
        fail "tls: the window did not start on the server"
    fi
    "$here/servidor_pg.sh" stop "$server" || true
    rm -rf "$server"
    unset PGPASSWORD
}
tls_test || true

# A console on code page 850, the one a Portuguese desk's cmd uses, run on a terminal (script(1)) so that the
# program's standard error is a real console: a UTF-8 file typed there shows its accents broken, the importer's own
# summary must not.
console_test() {
    local dir="$root/consola"
    mkdir -p "$dir/Silent"
    cp "$win_build/Silent/Cartulo3_Silent.exe" "$dir/Silent/"
    printf 'ABC,Empresa,2020,x,1,1,a\nABC,Empresa,2020,1,1,2,b\n' >"$dir/f.csv"
    printf 'importação\r\n' >"$dir/utf8.txt"
    (cd "$dir" && WINEQT_QPA_PLATFORM=offscreen timeout 120 script -qec \
        "$wine cmd /c \"chcp 850 & type utf8.txt & Silent\\Cartulo3_Silent.exe --batch f.csv\"" /dev/null \
        </dev/null >screen.raw 2>&1) || true
    # Wine's console draws with terminal escapes between the characters.
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$dir/screen.raw" | tr -d '\r' >"$dir/screen"
    grep -q "Active code page: 850" "$dir/screen" || { fail "console: code page 850 could not be set"; return; }
    # The typed file proves the console really decodes bytes as code page 850.
    grep -q "importa├º├úo" "$dir/screen" || { fail "console: UTF-8 bytes were not shown as code page 850"; return; }
    grep -q "A importação terminou, mas nem tudo foi gravado." "$dir/screen" &&
        grep -q "Registo 1: mês sem algarismos: 'x'" "$dir/screen" ||
        { fail "console: the importer's summary does not read correctly on code page 850"; return; }
    pass "console on code page 850: the importer's summary reads with its accents"
}
console_test || true

[ $failures -eq 0 ] || {
    echo "$failures failure(s)" >&2
    exit 1
}
