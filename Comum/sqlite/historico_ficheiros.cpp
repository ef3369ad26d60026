#include "historico_ficheiros.h"

#include "base_documentos.h"
#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ligacao.h"
#include "procura_ficheiros.h"
#include "texto.h"

#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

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

// One database's changes that the filter asks for, in the order they were made.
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
        if (!db->tableExists("historico"))
            return mudancas;
        std::string sql = std::string("SELECT ") + colunas_historico + " FROM historico WHERE 1 = 1";
        if (!filtro.operacao.isEmpty())
            sql += " AND operacao = :operacao";
        if (!filtro.desde.isEmpty())
            sql += " AND quando >= :desde";
        SQLite::Statement linhas(*db, sql + " ORDER BY seq");
        if (!filtro.operacao.isEmpty())
            linhas.bind(":operacao", filtro.operacao.toStdString());
        if (!filtro.desde.isEmpty())
            linhas.bind(":desde", filtro.desde.toStdString());
        while (linhas.executeStep()) {
            MudancaHistorico m;
            ler_autoria(m, [&](int coluna) { return texto(linhas.getColumn(coluna)); });
            m.base_codigo = codigo;
            m.base_exercicio = base.exercicio;
            m.entidade = texto(linhas.getColumn(6));
            m.exercicio = texto(linhas.getColumn(7));
            m.mes = texto(linhas.getColumn(8));
            m.diario = texto(linhas.getColumn(9));
            m.id = linhas.getColumn(10).getInt64();
            m.numero_antes = numero(linhas.getColumn(11));
            m.local_antes = texto(linhas.getColumn(12));
            m.numero_depois = numero(linhas.getColumn(13));
            m.local_depois = texto(linhas.getColumn(14));
            mudancas.append(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, base.path);
    }
    return mudancas;
}

// The registry's changes that the filter asks for, in the order they were made.
QList<MudancaHistorico> historico_do_registo(const FiltroHistorico &filtro)
{
    QList<MudancaHistorico> mudancas;
    if (!filtro.exercicio.isEmpty() || !QFileInfo::exists(historico_entidades_path()))
        return mudancas;
    std::optional<SQLite::Database> db = abrir_leitura(historico_entidades_path());
    if (!db)
        return mudancas;
    try {
        if (!db->tableExists("historico_entidades"))
            return mudancas;
        SQLite::Statement linhas(*db, "SELECT operacao, quando, utilizador, computador, programa, acao, codigo,"
                                      " nome_antes, nome_depois FROM historico_entidades ORDER BY seq");
        while (linhas.executeStep()) {
            MudancaHistorico m;
            ler_autoria(m, [&](int coluna) { return texto(linhas.getColumn(coluna)); });
            m.base_codigo = m.entidade = texto(linhas.getColumn(6));
            m.nome_antes = texto(linhas.getColumn(7));
            m.nome_depois = texto(linhas.getColumn(8));
            if (no_filtro(m, filtro))
                mudancas.append(std::move(m));
        }
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, historico_entidades_path());
    }
    return mudancas;
}

} // namespace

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
        db.exec("CREATE TABLE IF NOT EXISTS historico_entidades (seq INTEGER PRIMARY KEY, operacao TEXT NOT NULL,"
                " quando TEXT NOT NULL, utilizador TEXT NOT NULL, computador TEXT NOT NULL, programa TEXT NOT NULL,"
                " acao TEXT NOT NULL, codigo TEXT NOT NULL, nome_antes TEXT, nome_depois TEXT)");
        SQLite::Statement inserir(db, "INSERT INTO historico_entidades (operacao, quando, utilizador, computador,"
                                      " programa, acao, codigo, nome_antes, nome_depois) VALUES (?,"
                                      " strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?, ?, ?, ?, ?, ?, ?)");
        for (const MudancaHistorico &m : mudancas) {
            inserir.reset();
            int i = 0;
            for (const QString *valor : {&operacao.id, &operacao.utilizador, &operacao.computador, &operacao.programa,
                                         &m.acao, &m.entidade})
                inserir.bind(++i, valor->toStdString());
            for (const QString *nome : {&m.nome_antes, &m.nome_depois}) {
                if (nome->isEmpty())
                    inserir.bind(++i);
                else
                    inserir.bind(++i, nome->toStdString());
            }
            inserir.exec();
        }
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

ResultadoHistorico historico_dos_ficheiros(const FiltroHistorico &filtro)
{
    ResultadoHistorico resultado;
    try {
        resultado.mudancas = historico_do_registo(filtro);
    } catch (const FalhaArmazem &falha) {
        resultado.falhas.append(falha);
    }
    const QStringList codigos = filtro.entidade.isEmpty() ? codigos_com_bases() : QStringList{upper_text(filtro.entidade)};
    for (const QString &codigo : codigos) {
        for (const BaseDoAno &base : bases_da_entidade(codigo)) {
            if (!filtro.exercicio.isEmpty() && base.exercicio != filtro.exercicio)
                continue;
            try {
                resultado.mudancas += historico_da_base(base, filtro);
            } catch (const FalhaArmazem &falha) {
                resultado.falhas.append(falha);
            }
        }
    }
    ordenar_historico(resultado.mudancas);
    return resultado;
}
