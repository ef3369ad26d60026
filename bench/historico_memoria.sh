#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The console's `historico` over a large history: its peak memory (maximum resident set size), by hand.
#
# Usage: bench/historico_memoria.sh CARTULO3_ADMIN [LINHAS] [LIGACAO]
#
# Makes a data folder in a temporary directory with one entity-year whose history holds LINHAS lines (400000 unless
# told; one import's new rows, then a second import changing every location), written straight with sqlite3 in the
# layout the programs write, and runs `Cartulo3_Admin historico` over it with its output thrown away, under
# /usr/bin/time -v. The figure should not grow with LINHAS.
#
# With LIGACAO (a libpq connection string to an empty database of a server of your own, whose password, if any, is
# in PGPASSWORD), the same history is written to that server instead (its schema made by the console first) and
# read from there.
set -euo pipefail
admin=${1:?usage: $0 CARTULO3_ADMIN [LINHAS] [LIGACAO]}
linhas=${2:-400000}
ligacao=${3:-}
metade=$((linhas / 2))
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/Admin" "$root/base/bases"
cp "$admin" "$root/Admin/"
medir() {
    cd "$root"
    /usr/bin/time -v "$root/Admin/$(basename "$admin")" historico 2>"$root/tempo" | wc -c | sed 's/^/bytes escritos: /'
    grep -E "Maximum resident set size|Elapsed|Exit status" "$root/tempo"
}
if [ -n "$ligacao" ]; then
    printf '{"ligacao": "%s"}\n' "$ligacao" >"$root/base/servidor.json"
    (cd "$root" && "$root/Admin/$(basename "$admin")" historico >/dev/null)
    psql -q -v ON_ERROR_STOP=1 "$ligacao" <<SQL
INSERT INTO historico_operacoes (n, operacao, utilizador, computador, programa, primeira) VALUES
    (1, '00000000-0000-4000-8000-000000000001', 'contabilista', 'mesa-1', 'Cartulo3_Silent', 0),
    (2, '00000000-0000-4000-8000-000000000002', 'contabilista', 'mesa-1', 'Cartulo3_Silent', $metade);
INSERT INTO historico (operacao, quando, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario,
                       id, numero_depois, local_depois)
    SELECT 1, now(), 'novo', 'ABC', '2020', 'ABC', 2020, lpad((1 + i % 12)::text, 2, '0'), '01', i, 1 + i % 999999,
           format('\\\\servidor\\arquivo\\2020\\faturas\\documento-%s.pdf', lpad(i::text, 8, '0'))
    FROM generate_series(1, $metade) i;
INSERT INTO historico (operacao, quando, acao, base_codigo, base_exercicio, codigo_entidade, exercicio, mes, diario,
                       id, numero_antes, local_antes, numero_depois, local_depois)
    SELECT 2, now(), 'alterado', 'ABC', '2020', 'ABC', 2020, lpad((1 + i % 12)::text, 2, '0'), '01', i,
           1 + i % 999999,
           format('\\\\servidor\\arquivo\\2020\\faturas\\documento-%s.pdf', lpad(i::text, 8, '0')),
           1 + i % 999999,
           format('\\\\servidor\\novo\\2020\\faturas\\documento-%s.pdf', lpad(i::text, 8, '0'))
    FROM generate_series(1, $linhas - $metade) i;
SQL
    medir
    exit 0
fi
echo '[{"codigo": "ABC", "nome": "Empresa"}]' >"$root/base/entidades.json"
sqlite3 "$root/base/bases/ABC_2020.db" >/dev/null <<SQL
CREATE TABLE documentos (id INTEGER PRIMARY KEY AUTOINCREMENT, codigo_entidade TEXT, exercicio INTEGER, mes TEXT,
    diario TEXT, numero_doc INTEGER NOT NULL CHECK (numero_doc BETWEEN 1 AND 999999), loc_url TEXT);
CREATE TABLE historico_operacoes (n INTEGER PRIMARY KEY, operacao TEXT NOT NULL UNIQUE, utilizador TEXT NOT NULL,
    computador TEXT NOT NULL, programa TEXT NOT NULL, primeira INTEGER NOT NULL, desfaz TEXT);
CREATE TABLE historico (seq INTEGER PRIMARY KEY, operacao INTEGER NOT NULL, quando INTEGER NOT NULL,
    acao TEXT NOT NULL, codigo_entidade TEXT, exercicio INTEGER, mes TEXT, diario TEXT, id INTEGER NOT NULL,
    numero_antes INTEGER, local_antes TEXT, numero_depois INTEGER, local_depois TEXT);
INSERT INTO historico_operacoes VALUES
    (1, '00000000-0000-4000-8000-000000000001', 'contabilista', 'mesa-1', 'Cartulo3_Silent', 1, NULL),
    (2, '00000000-0000-4000-8000-000000000002', 'contabilista', 'mesa-1', 'Cartulo3_Silent', $metade + 1, NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $metade)
INSERT INTO historico (operacao, quando, acao, codigo_entidade, exercicio, mes, diario, id, numero_antes,
                       local_antes, numero_depois, local_depois)
    SELECT 1, 1766000000000 + i, 'novo', 'ABC', 2020, printf('%02d', 1 + i % 12), '01', i, NULL, NULL,
           1 + i % 999999, printf('\\\\servidor\\arquivo\\2020\\faturas\\documento-%08d.pdf', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $linhas - $metade)
INSERT INTO historico (operacao, quando, acao, codigo_entidade, exercicio, mes, diario, id, numero_antes,
                       local_antes, numero_depois, local_depois)
    SELECT 2, 1767000000000 + i, 'alterado', 'ABC', 2020, printf('%02d', 1 + i % 12), '01', i, 1 + i % 999999,
           printf('\\\\servidor\\arquivo\\2020\\faturas\\documento-%08d.pdf', i), 1 + i % 999999,
           printf('\\\\servidor\\novo\\2020\\faturas\\documento-%08d.pdf', i) FROM n;
SQL
medir
