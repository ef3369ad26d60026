#include "servidor_admin.h"

#include "base_documentos.h"
#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ficheiros.h"
#include "ligacao.h"
#include "procura_ficheiros.h"
#include "registo_servidor.h"
#include "servidor.h"

#include <QDir>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <stdexcept>

namespace {

std::optional<QString> opcional(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromUtf8(column.getText());
}

// Sends one database file in one transaction; false when an earlier run had sent it.
bool enviar_base(LigacaoServidor &ligacao, const QString &codigo, const BaseDoAno &base, qint64 &documentos)
{
    return ligacao.transacao([&] {
        if (ligacao
                .executar("INSERT INTO cartulo_envios (base_codigo, base_exercicio) VALUES ($1, $2) "
                          "ON CONFLICT DO NOTHING RETURNING 1",
                          {codigo, base.exercicio})
                .empty())
            return false;
        std::optional<SQLite::Database> db = abrir_leitura(base.path);
        if (!db)
            return true;
        try {
            // A file whose opening failed before its schema holds no documents, as everywhere else.
            if (!db->tableExists("documentos"))
                return true;
            SQLite::Transaction leitura(*db); // one committed state of the file, whatever writes meanwhile
            SQLite::Statement linhas(*db, "SELECT codigo_entidade, exercicio, mes, diario, numero_doc, loc_url "
                                          "FROM documentos ORDER BY id");
            while (linhas.executeStep()) {
                ligacao.executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio,"
                                 " mes, diario, numero_doc, loc_url) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                                 {codigo, base.exercicio, opcional(linhas.getColumn(0)), opcional(linhas.getColumn(1)),
                                  opcional(linhas.getColumn(2)), opcional(linhas.getColumn(3)),
                                  QString::number(linhas.getColumn(4).getInt64()), opcional(linhas.getColumn(5))});
                ++documentos;
            }
        } catch (const SQLite::Exception &e) {
            rethrow_as_falha(e, base.path);
        }
        return true;
    });
}

qint64 documentos_no_ficheiro(const QString &path)
{
    std::optional<SQLite::Database> db = abrir_leitura(path);
    if (!db)
        return 0;
    try {
        return db->tableExists("documentos") ? db->execAndGet("SELECT count(*) FROM documentos").getInt64() : 0;
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path);
    }
}

} // namespace

ResultadoEnvio enviar_para_servidor(LigacaoServidor &ligacao)
{
    ligacao.garantir_esquema();
    ResultadoEnvio r;
    // The registry first, read strictly: a registry that cannot be read is no empty list.
    const std::optional<QByteArray> bytes = read_existing_file(ENTIDADES_FILE);
    if (bytes) {
        const std::optional<QList<Entidade>> entidades = parse_entidades(*bytes);
        if (!entidades)
            throw std::runtime_error(QStringLiteral("%1 não é uma lista de entidades válida.")
                                         .arg(QDir::toNativeSeparators(ENTIDADES_FILE))
                                         .toStdString());
        atualizar_entidades(ligacao, [&](QList<Entidade> &lista) { return alteracao_registo::adicionar(lista, *entidades); });
    }
    for (const QString &codigo : codigos_com_bases()) {
        for (const BaseDoAno &base : bases_da_entidade(codigo)) {
            if (enviar_base(ligacao, codigo, base, r.documentos))
                ++r.bases;
            else
                ++r.ja_enviadas;
            const qint64 no_ficheiro = documentos_no_ficheiro(base.path);
            const qint64 no_servidor =
                ligacao
                    .executar("SELECT count(*) FROM documentos WHERE base_codigo = $1 AND base_exercicio = $2",
                              {codigo, base.exercicio})[0][0]
                    ->toLongLong();
            if (no_ficheiro != no_servidor)
                r.diferencas << QStringLiteral("%1: %2 documentos no ficheiro, %3 no servidor")
                                    .arg(QDir::toNativeSeparators(base.path))
                                    .arg(no_ficheiro)
                                    .arg(no_servidor);
        }
    }
    return r;
}

ResultadoTrazer trazer_do_servidor(LigacaoServidor &ligacao, const QString &destino)
{
    ligacao.garantir_esquema();
    const QString registo = destino + QStringLiteral("/entidades.json");
    const QString bases = destino + QStringLiteral("/bases");
    if (QFileInfo::exists(registo) || !QDir(bases).isEmpty())
        throw std::runtime_error(QStringLiteral("%1 já tem dados: escolha uma pasta vazia.")
                                     .arg(QDir::toNativeSeparators(destino))
                                     .toStdString());
    if (!QDir().mkpath(bases))
        throw std::runtime_error(
            QStringLiteral("Não foi possível criar a pasta %1.").arg(QDir::toNativeSeparators(bases)).toStdString());

    ResultadoTrazer r;
    const auto grupos = ligacao.executar(
        "SELECT DISTINCT base_codigo, base_exercicio FROM documentos ORDER BY base_codigo, base_exercicio");
    for (const LinhaServidor &grupo : grupos) {
        const QString codigo = grupo[0].value_or(QString());
        const QString exercicio = grupo[1].value_or(QString());
        verificar_codigo(codigo);
        const QString path = bases + QLatin1Char('/') + codigo + QLatin1Char('_') + exercicio + QStringLiteral(".db");
        BaseDocumentos base(path, Gravacao::Rapida);
        const auto linhas = ligacao.executar(
            "SELECT id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url FROM documentos "
            "WHERE base_codigo = $1 AND base_exercicio = $2 ORDER BY id",
            {codigo, exercicio});
        try {
            SQLite::Transaction escrita(base.db());
            SQLite::Statement insert(base.db(), "INSERT INTO documentos (id, codigo_entidade, exercicio, mes, diario,"
                                                " numero_doc, loc_url) VALUES (?, ?, ?, ?, ?, ?, ?)");
            for (const LinhaServidor &linha : linhas) {
                insert.reset();
                insert.bind(1, static_cast<int64_t>(linha[0]->toLongLong()));
                for (int coluna = 1; coluna <= 6; ++coluna) {
                    if (!linha[static_cast<size_t>(coluna)])
                        insert.bind(coluna + 1);
                    else if (coluna == 2 || coluna == 5)
                        insert.bind(coluna + 1, static_cast<int64_t>(linha[static_cast<size_t>(coluna)]->toLongLong()));
                    else
                        insert.bind(coluna + 1, linha[static_cast<size_t>(coluna)]->toStdString());
                }
                insert.exec();
            }
            escrita.commit();
        } catch (const SQLite::Exception &e) {
            rethrow_as_falha(e, path);
        }
        ++r.bases;
        r.documentos += static_cast<qint64>(linhas.size());
    }
    write_file_atomically(registo, entidades_to_json(carregar_entidades(ligacao)));
    return r;
}
