// SPDX-License-Identifier: GPL-3.0-or-later
#include "historico_ficheiros.h"

#include "base_documentos.h"
#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ligacao.h"
#include "procura_ficheiros.h"
#include "texto.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

// Reads and writes the change history kept in SQLite files. Reading runs from the registry's
// history to each year's database, and hands one MudancaHistorico per stored line to a callback,
// in `seq` order within each file; overloads without a callback gather the lines into a list. Both
// kinds of file keep who made an operation in historico_operacoes and point to it by number from
// their lines. Writing goes through juntar_ao_historico, which needs the caller's transaction;
// registar_no_historico opens that transaction for the registry and returns the function that
// commits it.
QString texto(const SQLite::Column &coluna)
{
    return coluna.isNull() ? QString() : QString::fromUtf8(coluna.getText());
}

// Keeps NULL apart from zero: a NULL column gives nullopt, while a stored 0 gives 0.
std::optional<qint64> numero(const SQLite::Column &coluna)
{
    return coluna.isNull() ? std::nullopt : std::optional<qint64>(coluna.getInt64());
}

// A line's time as the history gives it: UTC, ISO 8601, to the millisecond.
QString quando_iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

namespace {

// Whether the file's operations record which operation each undo undoes (a file whose history was made by an
// earlier version has no such column until an undo is written to it).
bool guarda_desfeitas(SQLite::Database &db)
{
    // The count is 1 when the column exists and 0 when it does not, so the question is answered
    // without naming `desfaz` in a query that would fail to prepare.
    return db.execAndGet("SELECT count(*) FROM pragma_table_info('historico_operacoes') WHERE name = 'desfaz'")
               .getInt() > 0;
}

} // namespace

// Works in two passes: the operations that match are loaded into a map, then the lines are scanned
// and joined to it in memory. Only `operacao`, `desfaz` and `desde` are applied here; `entidade`
// and `exercicio` are applied by historico_dos_ficheiros when it picks the databases, so a direct
// caller gets lines whatever those two say.
void historico_da_base(const BaseDoAno &base, const FiltroHistorico &filtro, const LeitorHistorico &leitor)
{
    // The code as the file is named, which is how the year's database is opened again.
    const QString nome = QFileInfo(base.path).completeBaseName();
    // Cut at the last underscore, so a code may hold underscores itself: `A_B_2024` gives `A_B`.
    // With no underscore the index is -1 and the whole name is kept.
    const QString codigo = nome.left(nome.lastIndexOf(QLatin1Char('_')));
    // Outside the try block because abrir_leitura already turns engine errors into FalhaArmazem;
    // an empty result means that the file does not exist.
    std::optional<SQLite::Database> db = abrir_leitura(base.path);
    if (!db)
        return;
    try {
        if (!db->tableExists("historico_operacoes"))
            return;
        const bool com_desfeitas = guarda_desfeitas(*db);
        // Without the column no operation can match, and the WHERE clause below would name a
        // column the table lacks.
        if (!filtro.desfaz.isEmpty() && !com_desfeitas)
            return;
        // Who made each operation, read once: its lines share the texts. Only the operations asked for are kept:
        // one operation's lines start at its first one here, and a file it never changed is left at once.
        std::map<qint64, std::array<QString, 5>> operacoes;
        // Starts at the largest value so that the first operation read always lowers it.
        qint64 primeira = std::numeric_limits<qint64>::max();
        const bool todas = filtro.operacao.isEmpty() && filtro.desfaz.isEmpty();
        // Selecting NULL in place of a missing `desfaz` keeps the result at seven columns, so
        // column 6 can be read either way.
        std::string sql_autores = std::string("SELECT n, operacao, utilizador, computador, programa, primeira, ") +
                                  (com_desfeitas ? "desfaz" : "NULL") + " FROM historico_operacoes";
        if (!filtro.operacao.isEmpty())
            sql_autores += " WHERE operacao = :operacao";
        if (!filtro.desfaz.isEmpty())
            sql_autores += filtro.operacao.isEmpty() ? " WHERE desfaz = :desfaz" : " AND desfaz = :desfaz";
        SQLite::Statement autores(*db, sql_autores);
        if (!filtro.operacao.isEmpty())
            autores.bind(":operacao", filtro.operacao.toStdString());
        if (!filtro.desfaz.isEmpty())
            autores.bind(":desfaz", filtro.desfaz.toStdString());
        while (autores.executeStep()) {
            // The array holds operation, user, computer, program and undone operation, at indexes
            // 0 to 4; the line loop below relies on these positions.
            operacoes[autores.getColumn(0).getInt64()] = {texto(autores.getColumn(1)), texto(autores.getColumn(2)),
                                                          texto(autores.getColumn(3)), texto(autores.getColumn(4)),
                                                          texto(autores.getColumn(6))};
            // The lowest start among the matching operations bounds the scan: with operations
            // starting at 40 and 75, lines are read from 40 on, and those of other operations in
            // between are dropped by the map lookup.
            primeira = std::min<qint64>(primeira, autores.getColumn(5).getInt64());
        }
        if (operacoes.empty())
            return;
        // With no operation filter the scan covers the whole table, whatever starts were recorded.
        if (todas)
            primeira = 0;
        // A few texts (actions, codes, years, months, journals) recur on every line: each is kept once.
        QSet<QString> repetidos;
        // insert() returns the element already in the set when an equal text is there, and the
        // QString copied from it shares that element's characters instead of keeping the newly
        // read ones.
        const auto partilhado = [&](QString valor) { return *repetidos.insert(std::move(valor)); };
        std::string sql = "SELECT operacao, quando, acao, codigo_entidade, exercicio, mes, diario, id, numero_antes,"
                          " local_antes, numero_depois, local_depois, seq FROM historico WHERE seq >= :primeira";
        // With one operation the engine does the filtering. The `operacao` column here is the
        // operation's number `n`, not its textual identifier, which is why the map's key is used.
        if (operacoes.size() == 1 && !todas)
            sql += " AND operacao = " + std::to_string(operacoes.begin()->first);
        if (!filtro.desde.isEmpty())
            sql += " AND quando >= :desde";
        // In the order the lines were committed: `seq` grows with every line written, whatever the clock said.
        SQLite::Statement linhas(*db, sql + " ORDER BY seq");
        linhas.bind(":primeira", static_cast<int64_t>(primeira));
        if (!filtro.desde.isEmpty())
            linhas.bind(":desde", static_cast<int64_t>(inicio_do_dia_utc(filtro.desde)));
        while (linhas.executeStep()) {
            const auto autor = operacoes.find(linhas.getColumn(0).getInt64());
            if (autor == operacoes.end())
                continue; // another operation's, or one whose operation is not there (not written by these programs)
            MudancaHistorico m;
            // ler_autoria asks by the column order of the registry query below: 0 operation, 1
            // time, 2 user, 3 computer, 4 program, 5 action. Columns 2 to 4 sit one place lower in
            // the array, so column 2 reads index 1.
            ler_autoria(m, [&](int coluna) {
                switch (coluna) {
                case 0:
                    return autor->second[0];
                case 1:
                    return quando_iso(linhas.getColumn(1).getInt64());
                case 5:
                    return partilhado(texto(linhas.getColumn(2)));
                default:
                    return autor->second[static_cast<size_t>(coluna - 1)];
                }
            });
            m.desfaz = autor->second[4];
            m.base_codigo = codigo;
            m.base_exercicio = base.exercicio;
            m.entidade = partilhado(texto(linhas.getColumn(3)));
            m.exercicio = partilhado(texto(linhas.getColumn(4)));
            m.mes = partilhado(texto(linhas.getColumn(5)));
            m.diario = partilhado(texto(linhas.getColumn(6)));
            m.id = linhas.getColumn(7).getInt64();
            m.numero_antes = numero(linhas.getColumn(8));
            m.local_antes = texto(linhas.getColumn(9));
            m.numero_depois = numero(linhas.getColumn(10));
            m.local_depois = texto(linhas.getColumn(11));
            m.ordem = linhas.getColumn(12).getInt64();
            // Called while the statement is still open, so lines handed over before a later read
            // error stay with the receiver.
            leitor(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, base.path);
    }
    return;
}

QList<MudancaHistorico> historico_da_base(const BaseDoAno &base, const FiltroHistorico &filtro)
{
    QList<MudancaHistorico> mudancas;
    historico_da_base(base, filtro, [&](MudancaHistorico &&m) { mudancas.append(std::move(m)); });
    return mudancas;
}

void historico_do_registo(const QString &path, const FiltroHistorico &filtro, const LeitorHistorico &leitor)
{
    // The registry's changes are never an undo's (an undo leaves the registry as it is).
    if (!filtro.exercicio.isEmpty() || !filtro.desfaz.isEmpty() || !QFileInfo::exists(path))
        return;
    std::optional<SQLite::Database> db = abrir_leitura(path);
    if (!db)
        return;
    try {
        if (!db->tableExists("historico_operacoes"))
            return;
        // The first six columns are in the order ler_autoria asks for, so its index is passed
        // straight through, except for the time, which is stored in milliseconds. The inner join
        // leaves out lines whose operation has no row, as the map lookup does for documents.
        SQLite::Statement linhas(*db, "SELECT o.operacao, h.quando, o.utilizador, o.computador, o.programa, h.acao,"
                                      " h.codigo, h.nome_antes, h.nome_depois, h.seq FROM historico_entidades h"
                                      " JOIN historico_operacoes o ON o.n = h.operacao ORDER BY h.seq");
        while (linhas.executeStep()) {
            MudancaHistorico m;
            ler_autoria(m, [&](int coluna) {
                return coluna == 1 ? quando_iso(linhas.getColumn(1).getInt64()) : texto(linhas.getColumn(coluna));
            });
            m.base_codigo = m.entidade = texto(linhas.getColumn(6));
            m.nome_antes = texto(linhas.getColumn(7));
            m.nome_depois = texto(linhas.getColumn(8));
            m.ordem = linhas.getColumn(9).getInt64();
            // The filter is tested on the finished change, not in the SQL, so every field it may
            // look at must be filled in before this point.
            if (no_filtro(m, filtro))
                leitor(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path);
    }
}

QList<MudancaHistorico> historico_do_registo(const QString &path, const FiltroHistorico &filtro)
{
    QList<MudancaHistorico> mudancas;
    historico_do_registo(path, filtro, [&](MudancaHistorico &&m) { mudancas.append(std::move(m)); });
    return mudancas;
}

QString historico_entidades_path()
{
    return BASE_DIR + QStringLiteral("/historico_entidades.db");
}

std::function<void()> registar_no_historico(const QList<MudancaHistorico> &mudancas, const Operacao &operacao)
{
    // A function that does nothing is returned, not an empty std::function, so the caller can call
    // the result without testing it.
    if (mudancas.isEmpty())
        return [] {};
    // The connection and its write transaction, kept open until the registry is written; dropped unconfirmed,
    // the transaction rolls back.
    struct Escrita
    {
        explicit Escrita(SQLite::Database &&aberta) : db(std::move(aberta)) {}
        SQLite::Database db;
        // Declared after `db` so that it is destroyed first: the rollback needs the connection
        // still open.
        std::optional<SQLite::Transaction> transacao;
    };
    try {
        // Shared ownership because std::function needs a copyable callable and a transaction
        // cannot be copied. It also gives `db` a fixed address, which the transaction refers to.
        auto escrita = std::make_shared<Escrita>(abrir_escrita(historico_entidades_path(), Gravacao::Segura, nullptr));
        SQLite::Database &db = escrita->db;
        // IMMEDIATE takes the write lock now, so a competing writer is met here, before the caller
        // writes the registry, and not at the first insert.
        escrita->transacao.emplace(db, SQLite::TransactionBehavior::IMMEDIATE);
        QList<MudancaHistorico> linhas = mudancas;
        // Taken once, so that all lines of the operation carry the same time.
        const QString agora = quando_iso(QDateTime::currentMSecsSinceEpoch());
        for (MudancaHistorico &m : linhas) {
            m.operacao = operacao.id;
            m.utilizador = operacao.utilizador;
            m.computador = operacao.computador;
            m.programa = operacao.programa;
            m.quando = agora;
        }
        juntar_ao_historico(db, linhas);
        // The captured pointer keeps the connection and its lock alive until the last copy of this
        // function is gone.
        return [escrita] {
            try {
                // To be called once: a second commit of the same transaction throws.
                escrita->transacao->commit();
            } catch (const SQLite::Exception &e) {
                rethrow_as_falha(e, historico_entidades_path());
            }
        };
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, historico_entidades_path());
    }
}

void juntar_ao_historico(SQLite::Database &db, const QList<MudancaHistorico> &mudancas)
{
    if (mudancas.isEmpty())
        return;
    // Only the tables the lines need: a year's database gets no registry table, the registry's no documents' one.
    const bool documentos =
        std::any_of(mudancas.cbegin(), mudancas.cend(), [](const MudancaHistorico &m) { return !m.do_registo(); });
    const bool registos =
        std::any_of(mudancas.cbegin(), mudancas.cend(), [](const MudancaHistorico &m) { return m.do_registo(); });
    ensure_history_operations_table(db);
    // Each stays empty unless the list holds lines of its kind; the loop dereferences only the one
    // chosen by do_registo().
    std::optional<SQLite::Statement> documento, registo;
    if (documentos) {
        ensure_history_table(db);
        // The bind positions 1 to 12 in the loop below must follow the order of colunas_historico.
        documento.emplace(db, std::string("INSERT INTO historico (") + colunas_historico +
                                  ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    if (registos) {
        db.exec("CREATE TABLE IF NOT EXISTS historico_entidades (seq INTEGER PRIMARY KEY, operacao INTEGER NOT NULL,"
                " quando INTEGER NOT NULL, acao TEXT NOT NULL, codigo TEXT NOT NULL, nome_antes TEXT,"
                " nome_depois TEXT)");
        registo.emplace(db, "INSERT INTO historico_entidades (operacao, quando, acao, codigo, nome_antes, nome_depois)"
                            " VALUES (?, ?, ?, ?, ?, ?)");
    }
    // An operation already recorded in this database keeps its row, so lines added by a later call
    // join it under the same number.
    SQLite::Statement procura(db, "SELECT n FROM historico_operacoes WHERE operacao = ?");
    SQLite::Statement nova(db, "INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira,"
                               " desfaz) VALUES (?, ?, ?, ?, ?, ?)");
    // A null QString is stored as NULL and an empty one as empty text; callers that want NULL for
    // both pass QString() for an empty value.
    const auto bind_texto = [](SQLite::Statement &stmt, int i, const QString &valor) {
        if (valor.isNull())
            stmt.bind(i);
        else
            stmt.bind(i, valor.toStdString());
    };
    const auto bind_numero = [](SQLite::Statement &stmt, int i, std::optional<qint64> valor) {
        if (valor)
            stmt.bind(i, static_cast<int64_t>(*valor));
        else
            stmt.bind(i);
    };
    // Each operation's number here, its row made before its first line: its lines all come after `primeira`.
    std::map<QString, qint64> numeros;
    // Looks in the map first, then in the table, and inserts a row only when both lack the
    // operation, so each operation is searched for once per call.
    const auto numero = [&](const MudancaHistorico &m) {
        if (const auto it = numeros.find(m.operacao); it != numeros.end())
            return it->second;
        // A statement that has been stepped must be reset before new values can be bound to it.
        procura.reset();
        procura.bind(1, m.operacao.toStdString());
        qint64 n = 0;
        if (procura.executeStep()) {
            n = procura.getColumn(0).getInt64();
        } else {
            const char *tabela = m.do_registo() ? "historico_entidades" : "historico";
            nova.reset();
            int i = 0;
            for (const QString *valor : {&m.operacao, &m.utilizador, &m.computador, &m.programa})
                nova.bind(++i, valor->toStdString());
            // The `seq` that the operation's first line will get: 42 when the highest is 41, and 1
            // for an empty table. It holds because the caller's transaction keeps other writers
            // out until that line is inserted.
            nova.bind(5, static_cast<int64_t>(
                             db.execAndGet(std::string("SELECT coalesce(max(seq), 0) + 1 FROM ") + tabela).getInt64()));
            bind_texto(nova, 6, m.desfaz.isEmpty() ? QString() : m.desfaz);
            nova.exec();
            // Read before any line is inserted, since the next insert on this connection replaces
            // the last rowid.
            n = db.getLastInsertRowid();
        }
        numeros.emplace(m.operacao, n);
        return n;
    };
    for (const MudancaHistorico &m : mudancas) {
        // Must come before the line's own insert, or `primeira` would be counted past it and reads
        // bounded by it would miss the line.
        const qint64 n = numero(m);
        // The text form goes back to the stored milliseconds: `1970-01-01T00:00:01.500Z` is
        // written as 1500.
        const qint64 quando = QDateTime::fromString(m.quando, Qt::ISODateWithMs).toMSecsSinceEpoch();
        if (m.do_registo()) {
            registo->reset();
            registo->bind(1, static_cast<int64_t>(n));
            registo->bind(2, static_cast<int64_t>(quando));
            registo->bind(3, m.acao.toStdString());
            registo->bind(4, m.entidade.toStdString());
            bind_texto(*registo, 5, m.nome_antes.isEmpty() ? QString() : m.nome_antes);
            bind_texto(*registo, 6, m.nome_depois.isEmpty() ? QString() : m.nome_depois);
            registo->exec();
            continue;
        }
        documento->reset();
        documento->bind(1, static_cast<int64_t>(n));
        documento->bind(2, static_cast<int64_t>(quando));
        documento->bind(3, m.acao.toStdString());
        bind_texto(*documento, 4, m.entidade);
        // The year is stored as a number, `2024` as 2024, and an empty one as NULL, not as the 0
        // that toLongLong would give.
        bind_numero(*documento, 5,
                    m.exercicio.isEmpty() ? std::nullopt : std::optional<qint64>(m.exercicio.toLongLong()));
        bind_texto(*documento, 6, m.mes);
        bind_texto(*documento, 7, m.diario);
        documento->bind(8, static_cast<int64_t>(m.id));
        bind_numero(*documento, 9, m.numero_antes);
        // The place is written only beside a number; without one, both columns are NULL.
        bind_texto(*documento, 10, m.numero_antes ? m.local_antes : QString());
        bind_numero(*documento, 11, m.numero_depois);
        bind_texto(*documento, 12, m.numero_depois ? m.local_depois : QString());
        documento->exec();
    }
}

QList<FalhaArmazem> historico_dos_ficheiros(const FiltroHistorico &filtro, const LeitorHistorico &leitor)
{
    QList<FalhaArmazem> falhas;
    try {
        historico_do_registo(historico_entidades_path(), filtro, leitor);
    } catch (const FalhaArmazem &falha) {
        // A registry history that fails is noted and the years' databases are still read.
        falhas.append(falha);
    }
    const QStringList codigos =
        filtro.entidade.isEmpty() ? codigos_com_bases() : QStringList{upper_text(filtro.entidade)};
    for (const QString &codigo : codigos) {
        // Outside the try block below, so a failure to list the databases ends the whole read
        // instead of joining the list of failures.
        for (const BaseDoAno &base : bases_da_entidade(codigo)) {
            // Skipped before opening, so a damaged or busy database of another year adds no
            // failure to a search limited to one year.
            if (!filtro.exercicio.isEmpty() && base.exercicio != filtro.exercicio)
                continue;
            try {
                historico_da_base(base, filtro, leitor);
            } catch (const FalhaArmazem &falha) {
                // Lines of this database already handed to `leitor` are not taken back, so a
                // database can appear both in the results and among the failures.
                falhas.append(falha);
            }
        }
    }
    return falhas;
}

ResultadoHistorico historico_dos_ficheiros(const FiltroHistorico &filtro)
{
    ResultadoHistorico resultado;
    resultado.falhas =
        historico_dos_ficheiros(filtro, [&](MudancaHistorico &&m) { resultado.mudancas.append(std::move(m)); });
    return resultado;
}
