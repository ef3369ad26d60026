// SPDX-License-Identifier: GPL-3.0-or-later
#include "servidor_admin.h"

#include "arquivo_servidor.h"
#include "base_documentos.h"
#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ficheiros.h"
#include "historico_ficheiros.h"
#include "ligacao.h"
#include "procura_ficheiros.h"
#include "registo_servidor.h"
#include "servidor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <map>
#include <stdexcept>

namespace {

std::optional<QString> opcional(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromUtf8(column.getText());
}

// Adds lines of a history read elsewhere, as they are, to the server's history (which writes `base_codigo` and
// `base_exercicio` from the lines' own base), each under its own operation and time; `ids` maps the rows that
// took another id.
void enviar_historico(LigacaoServidor &ligacao, const QList<MudancaHistorico> &mudancas,
                      const std::map<qint64, qint64> &ids = {})
{
    std::map<QString, QString> numeros;
    for (const MudancaHistorico &m : mudancas) {
        auto numero = numeros.find(m.operacao);
        if (numero == numeros.end()) {
            numero =
                numeros
                    .emplace(m.operacao, *ligacao.executar("SELECT cartulo_operacao($1, $2, $3, $4)",
                                                           {m.operacao, m.utilizador, m.computador, m.programa})[0][0])
                    .first;
            // An undo keeps naming what it undid, named as the desks name it: for the operation in hand, in this
            // transaction only.
            if (!m.desfaz.isEmpty()) {
                const auto antes = ligacao.executar("SELECT current_setting('cartulo.operacao_n', true)");
                ligacao.executar("SELECT set_config('cartulo.operacao_n', $1, true)", {numero->second});
                ligacao.executar("SELECT cartulo_desfaz($1)", {m.desfaz});
                ligacao.executar("SELECT set_config('cartulo.operacao_n', $1, true)",
                                 {antes[0][0].value_or(QString())});
            }
        }
        if (m.do_registo()) {
            ligacao.executar("INSERT INTO historico_entidades (operacao, quando, acao, codigo, nome_antes, nome_depois)"
                             " VALUES ($1, $2, $3, $4, $5, $6)",
                             {numero->second, m.quando, m.acao, m.entidade,
                              m.nome_antes.isEmpty() ? std::nullopt : std::optional<QString>(m.nome_antes),
                              m.nome_depois.isEmpty() ? std::nullopt : std::optional<QString>(m.nome_depois)});
            continue;
        }
        const auto id = ids.find(m.id);
        const auto texto = [](const QString &t) { return t.isNull() ? std::nullopt : std::optional<QString>(t); };
        const auto numero_doc = [](std::optional<qint64> n) {
            return n ? std::optional<QString>(QString::number(*n)) : std::nullopt;
        };
        ligacao.executar("INSERT INTO historico (operacao, quando, acao, base_codigo, base_exercicio, codigo_entidade,"
                         " exercicio, mes, diario, id, numero_antes, local_antes, numero_depois, local_depois)"
                         " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14)",
                         {numero->second, m.quando, m.acao, m.base_codigo, m.base_exercicio, texto(m.entidade),
                          texto(m.exercicio), texto(m.mes), texto(m.diario),
                          QString::number(id == ids.end() ? m.id : id->second), numero_doc(m.numero_antes),
                          m.numero_antes ? texto(m.local_antes) : std::nullopt, numero_doc(m.numero_depois),
                          m.numero_depois ? texto(m.local_depois) : std::nullopt});
    }
}

// Sends one database file in one transaction, its rows with their ids and its history; false when an earlier run
// had sent it.
bool enviar_base(LigacaoServidor &ligacao, const QString &codigo, const BaseDoAno &base, qint64 &documentos)
{
    return ligacao.transacao([&] {
        if (ligacao
                .executar("INSERT INTO cartulo_envios (base_codigo, base_exercicio) VALUES ($1, $2) "
                          "ON CONFLICT DO NOTHING RETURNING 1",
                          {codigo, base.exercicio})
                .empty())
            return false;
        // Rows moved in are no change of documents: the history they bring is the file's own. The server heeds
        // this from the tables' owner only.
        ligacao.executar("SELECT set_config('cartulo.sem_historico', 'on', true)");
        std::optional<SQLite::Database> db = abrir_leitura(base.path);
        if (!db)
            return true;
        // The rows whose id a row of the same entity-year already held on the server (filed there before the
        // file was sent): they take new ids, and their history follows them.
        std::map<qint64, qint64> ids;
        try {
            // A file whose opening failed before its schema holds no documents, as everywhere else.
            if (!db->tableExists("documentos"))
                return true;
            SQLite::Transaction leitura(*db); // one committed state of the file, whatever writes meanwhile
            // New rows take numbers above every id moved in, and above the year's own on the server (a row that
            // has to take a new id takes the next).
            ligacao.executar("SELECT setval(pg_get_serial_sequence('documentos', 'id'), greatest($1::bigint,"
                             " (SELECT max(id) FROM documentos WHERE base_codigo = $2 AND base_exercicio = $3),"
                             " last_value)) FROM documentos_id_seq",
                             {QString::number(db->execAndGet("SELECT coalesce(max(id), 0) FROM documentos").getInt64()),
                              codigo, base.exercicio});
            SQLite::Statement linhas(*db, "SELECT id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url "
                                          "FROM documentos ORDER BY id");
            while (linhas.executeStep()) {
                std::vector<std::optional<QString>> valores{codigo,
                                                            base.exercicio,
                                                            opcional(linhas.getColumn(1)),
                                                            opcional(linhas.getColumn(2)),
                                                            opcional(linhas.getColumn(3)),
                                                            opcional(linhas.getColumn(4)),
                                                            QString::number(linhas.getColumn(5).getInt64()),
                                                            opcional(linhas.getColumn(6)),
                                                            QString::number(linhas.getColumn(0).getInt64())};
                if (ligacao
                        .executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio,"
                                  " mes, diario, numero_doc, loc_url, id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)"
                                  " ON CONFLICT DO NOTHING RETURNING id",
                                  valores)
                        .empty()) {
                    valores.pop_back();
                    ids[linhas.getColumn(0).getInt64()] =
                        ligacao
                            .executar("INSERT INTO documentos (base_codigo, base_exercicio, codigo_entidade, exercicio,"
                                      " mes, diario, numero_doc, loc_url) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
                                      " RETURNING id",
                                      valores)[0][0]
                            ->toLongLong();
                }
                ++documentos;
            }
        } catch (const SQLite::Exception &e) {
            rethrow_as_falha(e, base.path);
        }
        enviar_historico(ligacao, historico_da_base(base, {}), ids);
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
    // The registry's history goes once, recorded as sent under an empty code (no entity has one).
    ligacao.transacao([&] {
        if (!ligacao
                 .executar("INSERT INTO cartulo_envios (base_codigo, base_exercicio) VALUES ('', '') "
                           "ON CONFLICT DO NOTHING RETURNING 1")
                 .empty())
            enviar_historico(ligacao, historico_do_registo(historico_entidades_path(), {}));
    });
    // Then the registry, read strictly: a registry that cannot be read is no empty list.
    const std::optional<QByteArray> bytes = read_existing_file(ENTIDADES_FILE);
    if (bytes) {
        const std::optional<QList<Entidade>> entidades = parse_entidades(*bytes);
        if (!entidades)
            throw std::runtime_error(QStringLiteral("%1 não é uma lista de entidades válida.")
                                         .arg(QDir::toNativeSeparators(ENTIDADES_FILE))
                                         .toStdString());
        // The entries moved in are no change of the registry: their history is the folder's own, sent above.
        atualizar_entidades(
            ligacao, [&](QList<Entidade> &lista) { return alteracao_registo::adicionar(lista, *entidades); },
            [&](const QList<Entidade> &, const QList<Entidade> &) {
                ligacao.executar("SELECT set_config('cartulo.sem_historico', 'on', true)");
            });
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

namespace {

// A code or year shown in a message: a code of hundreds of characters is cut.
QString mostrar(const QString &texto)
{
    return texto.size() > 40 ? texto.left(40) + QStringLiteral("…") : texto;
}

// Throws, in Portuguese, when the entity-year cannot name a database file as the programs name them: its code
// holds a slash, a colon or a NUL or is too long, or its year is not a number of up to nine digits.
void verificar_nome_da_base(const QString &codigo, const QString &exercicio)
{
    try {
        verificar_codigo(codigo);
    } catch (const CodigoRecusado &) {
        throw std::runtime_error(QStringLiteral("A entidade \"%1\" do servidor não pode ser trazida para uma pasta: o "
                                                "seu código não pode nomear um ficheiro (tem barras, dois pontos ou "
                                                "um carácter nulo, ou é longo demais). Nada foi escrito.")
                                     .arg(mostrar(codigo))
                                     .toStdString());
    }
    static const QRegularExpression ano(QStringLiteral("^[0-9]{1,9}$"));
    if (!ano.match(exercicio).hasMatch())
        throw std::runtime_error(QStringLiteral("O exercício \"%1\" da entidade %2 no servidor não pode ser trazido "
                                                "para uma pasta: não é um ano que possa nomear um ficheiro. Nada foi "
                                                "escrito.")
                                     .arg(mostrar(exercicio), mostrar(codigo))
                                     .toStdString());
}

} // namespace

ResultadoTrazer trazer_do_servidor(LigacaoServidor &ligacao, const QString &destino)
{
    ligacao.garantir_esquema();
    const QString registo = destino + QStringLiteral("/entidades.json");
    const QString bases = destino + QStringLiteral("/bases");
    const QString historico_registo = destino + QLatin1Char('/') + QFileInfo(historico_entidades_path()).fileName();
    if (QFileInfo::exists(registo) || !QDir(bases).isEmpty() || QFileInfo::exists(historico_registo))
        throw std::runtime_error(QStringLiteral("%1 já tem dados: escolha uma pasta vazia.")
                                     .arg(QDir::toNativeSeparators(destino))
                                     .toStdString());

    // Every entity-year with rows or with a history (one whose rows were all deleted still has its history), each
    // checked before anything is written.
    const auto grupos = ligacao.executar("SELECT base_codigo, base_exercicio FROM documentos UNION "
                                         "SELECT base_codigo, base_exercicio FROM historico ORDER BY 1, 2");
    for (const LinhaServidor &grupo : grupos)
        verificar_nome_da_base(grupo[0].value_or(QString()), grupo[1].value_or(QString()));

    // Written into a folder of its own inside the destination, and moved into place once whole: a failure on the
    // way leaves the destination as it was.
    if (!QDir().mkpath(destino))
        throw std::runtime_error(
            QStringLiteral("Não foi possível criar a pasta %1.").arg(QDir::toNativeSeparators(destino)).toStdString());
    QTemporaryDir obra(destino + QStringLiteral("/.cartulo-trazer-XXXXXX"));
    if (!obra.isValid())
        throw std::runtime_error(QStringLiteral("Não foi possível escrever na pasta %1.")
                                     .arg(QDir::toNativeSeparators(destino))
                                     .toStdString());
    const QString bases_na_obra = obra.filePath(QStringLiteral("bases"));
    const QString historico_na_obra = obra.filePath(QFileInfo(historico_entidades_path()).fileName());
    if (!QDir().mkpath(bases_na_obra))
        throw std::runtime_error(QStringLiteral("Não foi possível criar a pasta %1.")
                                     .arg(QDir::toNativeSeparators(bases_na_obra))
                                     .toStdString());

    ResultadoTrazer r;
    for (const LinhaServidor &grupo : grupos) {
        const QString codigo = grupo[0].value_or(QString());
        const QString exercicio = grupo[1].value_or(QString());
        const QString nome = codigo + QLatin1Char('_') + exercicio + QStringLiteral(".db");
        const QString path = bases_na_obra + QLatin1Char('/') + nome;
        // A failure names the file where it was to be.
        const QString final = bases + QLatin1Char('/') + nome;
        const auto linhas =
            ligacao.executar("SELECT id, codigo_entidade, exercicio, mes, diario, numero_doc, loc_url FROM documentos "
                             "WHERE base_codigo = $1 AND base_exercicio = $2 ORDER BY id",
                             {codigo, exercicio});
        FiltroHistorico filtro;
        filtro.entidade = codigo;
        filtro.exercicio = exercicio;
        QList<MudancaHistorico> historico = historico_no_servidor(ligacao, filtro).mudancas;
        // The filter finds the code in any case; the file holds its own spelling's lines.
        historico.removeIf([&](const MudancaHistorico &m) { return m.base_codigo != codigo; });
        try {
            BaseDocumentos base(path, Gravacao::Rapida);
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
            juntar_ao_historico(base.db(), historico);
            escrita.commit();
        } catch (const SQLite::Exception &e) {
            rethrow_as_falha(e, final);
        } catch (const FalhaArmazem &e) {
            throw FalhaArmazem(e.tipo(), final, e.what());
        }
        ++r.bases;
        r.documentos += static_cast<qint64>(linhas.size());
    }
    if (const QList<MudancaHistorico> linhas = historico_do_registo_no_servidor(ligacao, {}); !linhas.isEmpty()) {
        try {
            SQLite::Database db = abrir_escrita(historico_na_obra, Gravacao::Segura, nullptr);
            SQLite::Transaction escrita(db);
            juntar_ao_historico(db, linhas);
            escrita.commit();
        } catch (const SQLite::Exception &e) {
            rethrow_as_falha(e, historico_registo);
        } catch (const FalhaArmazem &e) {
            throw FalhaArmazem(e.tipo(), historico_registo, e.what());
        }
    }
    const QByteArray lista = entidades_to_json(carregar_entidades(ligacao));

    // Whole: into place. The registry goes last, so a folder without it is never taken for a finished copy.
    const auto mover = [](const QString &de, const QString &para) {
        if (!QDir().rename(de, para))
            throw FalhaArmazem(TipoFalha::Outra, para, "cannot move " + de.toStdString() + " there");
    };
    if (QFileInfo::exists(bases) && !QDir().rmdir(bases))
        throw FalhaArmazem(TipoFalha::Outra, bases, "cannot replace the empty folder");
    mover(bases_na_obra, bases);
    if (QFileInfo::exists(historico_na_obra))
        mover(historico_na_obra, historico_registo);
    write_file_atomically(registo, lista);
    return r;
}
