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
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

QString texto(const SQLite::Column &coluna)
{
    return coluna.isNull() ? QString() : QString::fromUtf8(coluna.getText());
}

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

QList<MudancaHistorico> historico_da_base(const BaseDoAno &base, const FiltroHistorico &filtro)
{
    // The code as the file is named, which is how the year's database is opened again.
    const QString nome = QFileInfo(base.path).completeBaseName();
    const QString codigo = nome.left(nome.lastIndexOf(QLatin1Char('_')));
    QList<MudancaHistorico> mudancas;
    std::optional<SQLite::Database> db = abrir_leitura(base.path);
    if (!db)
        return mudancas;
    try {
        if (!db->tableExists("historico_operacoes"))
            return mudancas;
        // One operation's lines start at its first one here; a file it never changed is left at once.
        qint64 operacao = 0;
        qint64 primeira = 0;
        if (!filtro.operacao.isEmpty()) {
            SQLite::Statement procura(*db, "SELECT n, primeira FROM historico_operacoes WHERE operacao = ?");
            procura.bind(1, filtro.operacao.toStdString());
            if (!procura.executeStep())
                return mudancas;
            operacao = procura.getColumn(0).getInt64();
            primeira = procura.getColumn(1).getInt64();
        }
        // Who made each operation, read once: its lines share the texts.
        std::map<qint64, std::array<QString, 4>> operacoes;
        SQLite::Statement autores(*db, "SELECT n, operacao, utilizador, computador, programa FROM historico_operacoes");
        while (autores.executeStep())
            operacoes[autores.getColumn(0).getInt64()] = {texto(autores.getColumn(1)), texto(autores.getColumn(2)),
                                                          texto(autores.getColumn(3)), texto(autores.getColumn(4))};
        // A few texts (actions, codes, years, months, journals) recur on every line: each is kept once.
        QSet<QString> repetidos;
        const auto partilhado = [&](QString valor) { return *repetidos.insert(std::move(valor)); };
        std::string sql = "SELECT operacao, quando, acao, codigo_entidade, exercicio, mes, diario, id, numero_antes,"
                          " local_antes, numero_depois, local_depois FROM historico WHERE seq >= :primeira";
        if (operacao != 0)
            sql += " AND operacao = :operacao";
        if (!filtro.desde.isEmpty())
            sql += " AND quando >= :desde";
        SQLite::Statement linhas(*db, sql + " ORDER BY seq");
        linhas.bind(":primeira", static_cast<int64_t>(primeira));
        if (operacao != 0)
            linhas.bind(":operacao", static_cast<int64_t>(operacao));
        if (!filtro.desde.isEmpty())
            linhas.bind(":desde", static_cast<int64_t>(inicio_do_dia_utc(filtro.desde)));
        while (linhas.executeStep()) {
            const auto autor = operacoes.find(linhas.getColumn(0).getInt64());
            if (autor == operacoes.end())
                continue; // a line whose operation is not there was not written by these programs
            MudancaHistorico m;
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
            mudancas.append(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, base.path);
    }
    return mudancas;
}

QList<MudancaHistorico> historico_do_registo(const QString &path, const FiltroHistorico &filtro)
{
    QList<MudancaHistorico> mudancas;
    if (!filtro.exercicio.isEmpty() || !QFileInfo::exists(path))
        return mudancas;
    std::optional<SQLite::Database> db = abrir_leitura(path);
    if (!db)
        return mudancas;
    try {
        if (!db->tableExists("historico_operacoes"))
            return mudancas;
        SQLite::Statement linhas(*db, "SELECT o.operacao, h.quando, o.utilizador, o.computador, o.programa, h.acao,"
                                      " h.codigo, h.nome_antes, h.nome_depois FROM historico_entidades h"
                                      " JOIN historico_operacoes o ON o.n = h.operacao ORDER BY h.seq");
        while (linhas.executeStep()) {
            MudancaHistorico m;
            ler_autoria(m, [&](int coluna) {
                return coluna == 1 ? quando_iso(linhas.getColumn(1).getInt64()) : texto(linhas.getColumn(coluna));
            });
            m.base_codigo = m.entidade = texto(linhas.getColumn(6));
            m.nome_antes = texto(linhas.getColumn(7));
            m.nome_depois = texto(linhas.getColumn(8));
            if (no_filtro(m, filtro))
                mudancas.append(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path);
    }
    return mudancas;
}

QString historico_entidades_path()
{
    return BASE_DIR + QStringLiteral("/historico_entidades.db");
}

std::function<void()> registar_no_historico(const QList<MudancaHistorico> &mudancas, const Operacao &operacao)
{
    if (mudancas.isEmpty())
        return [] {};
    // The connection and its write transaction, kept open until the registry is written; dropped unconfirmed,
    // the transaction rolls back.
    struct Escrita
    {
        explicit Escrita(SQLite::Database &&aberta) : db(std::move(aberta)) {}
        SQLite::Database db;
        std::optional<SQLite::Transaction> transacao;
    };
    try {
        auto escrita = std::make_shared<Escrita>(abrir_escrita(historico_entidades_path(), Gravacao::Segura, nullptr));
        SQLite::Database &db = escrita->db;
        escrita->transacao.emplace(db, SQLite::TransactionBehavior::IMMEDIATE);
        QList<MudancaHistorico> linhas = mudancas;
        const QString agora = quando_iso(QDateTime::currentMSecsSinceEpoch());
        for (MudancaHistorico &m : linhas) {
            m.operacao = operacao.id;
            m.utilizador = operacao.utilizador;
            m.computador = operacao.computador;
            m.programa = operacao.programa;
            m.quando = agora;
        }
        juntar_ao_historico(db, linhas);
        return [escrita] {
            try {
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
    std::optional<SQLite::Statement> documento, registo;
    if (documentos) {
        ensure_history_table(db);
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
    SQLite::Statement procura(db, "SELECT n FROM historico_operacoes WHERE operacao = ?");
    SQLite::Statement nova(db, "INSERT INTO historico_operacoes (operacao, utilizador, computador, programa, primeira)"
                               " VALUES (?, ?, ?, ?, ?)");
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
    const auto numero = [&](const MudancaHistorico &m) {
        if (const auto it = numeros.find(m.operacao); it != numeros.end())
            return it->second;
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
            nova.bind(5, static_cast<int64_t>(
                             db.execAndGet(std::string("SELECT coalesce(max(seq), 0) + 1 FROM ") + tabela).getInt64()));
            nova.exec();
            n = db.getLastInsertRowid();
        }
        numeros.emplace(m.operacao, n);
        return n;
    };
    for (const MudancaHistorico &m : mudancas) {
        const qint64 n = numero(m);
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
        bind_numero(*documento, 5,
                    m.exercicio.isEmpty() ? std::nullopt : std::optional<qint64>(m.exercicio.toLongLong()));
        bind_texto(*documento, 6, m.mes);
        bind_texto(*documento, 7, m.diario);
        documento->bind(8, static_cast<int64_t>(m.id));
        bind_numero(*documento, 9, m.numero_antes);
        bind_texto(*documento, 10, m.numero_antes ? m.local_antes : QString());
        bind_numero(*documento, 11, m.numero_depois);
        bind_texto(*documento, 12, m.numero_depois ? m.local_depois : QString());
        documento->exec();
    }
}

ResultadoHistorico historico_dos_ficheiros(const FiltroHistorico &filtro)
{
    ResultadoHistorico resultado;
    try {
        resultado.mudancas = historico_do_registo(historico_entidades_path(), filtro);
    } catch (const FalhaArmazem &falha) {
        resultado.falhas.append(falha);
    }
    const QStringList codigos =
        filtro.entidade.isEmpty() ? codigos_com_bases() : QStringList{upper_text(filtro.entidade)};
    for (const QString &codigo : codigos) {
        for (const BaseDoAno &base : bases_da_entidade(codigo)) {
            if (!filtro.exercicio.isEmpty() && base.exercicio != filtro.exercicio)
                continue;
            try {
                resultado.mudancas.append(historico_da_base(base, filtro));
            } catch (const FalhaArmazem &falha) {
                resultado.falhas.append(falha);
            }
        }
    }
    ordenar_historico(resultado.mudancas);
    return resultado;
}
