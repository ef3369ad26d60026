// SPDX-License-Identifier: GPL-3.0-or-later
#include "procura_ficheiros.h"

#include "caminhos.h"
#include "dobragem.h"
#include "falhas_sqlite.h"
#include "ligacao.h"
#include "texto.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>

namespace {

bool is_ascii_digits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Runs `ler` on the existing database as one read transaction, under the usual shared lock: everything it reads
// is one committed state of the file, whatever another program commits meanwhile.
template <class Ler>
auto read_database(const QString &path, Ler ler) -> decltype(ler(std::declval<SQLite::Database &>()))
{
    try {
        auto db = abrir_leitura(path);
        if (!db)
            return {};
        db->exec("BEGIN");
        auto result = ler(*db);
        db->exec("COMMIT");
        return result;
    } catch (const SQLite::Exception &e) {
        rethrow_as_falha(e, path);
    }
}

void loc_contem(sqlite3_context *context, int, sqlite3_value **argv)
{
    const auto *parte = static_cast<const PartePorDobrar *>(sqlite3_user_data(context));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    sqlite3_result_int(context, text && parte->contida_em(text, size) ? 1 : 0);
}

QString column_text(const SQLite::Column &column)
{
    return column.isNull() ? QString() : QString::fromUtf8(column.getText());
}

// Binds the entity code and the year as parameters 1 and 2: the year as the integer the column holds, so that no
// row's value is converted to compare it.
void bind_entity_year(SQLite::Statement &query, const QString &codigo, const QString &exercicio)
{
    query.bind(1, codigo.toStdString());
    if (const auto year = decimal_value(exercicio))
        query.bind(2, static_cast<int64_t>(*year));
    else
        query.bind(2, exercicio.toStdString());
}

// The rows of one year that meet the criterion's number and location conditions, in the search's order.
QList<DocumentoEncontrado> read_year(const BaseDoAno &base, const QString &codigo, const CriterioProcura &criterio,
                                     const PartePorDobrar *agulha)
{
    return read_database(base.path, [&](SQLite::Database &db) {
        QList<DocumentoEncontrado> docs;
        // A file whose opening failed before its schema holds no documents: it is read as empty, not changed.
        if (!db.tableExists("documentos"))
            return docs;
        if (agulha &&
            sqlite3_create_function_v2(db.getHandle(), "loc_contem", 1, SQLITE_UTF8, const_cast<PartePorDobrar *>(agulha),
                                       loc_contem, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw SQLite::Exception(db.getHandle(), sqlite3_errcode(db.getHandle()));

        // The location test comes first: it turns most rows away before the other columns are looked at.
        static const char *const select = "SELECT mes, diario, numero_doc, loc_url FROM documentos WHERE ";
        static const char *const by_location = "loc_contem(loc_url) AND ";
        static const char *const group = "codigo_entidade = ? AND exercicio = ?";
        static const char *const by_number = " AND numero_doc = ?";
        static const char *const without_location = " AND (loc_url IS NULL OR loc_url = '')";
        static const char *const order = " ORDER BY CAST(mes AS INTEGER), mes, CAST(diario AS INTEGER), diario,"
                                         " numero_doc, id";
        const std::string sql = std::string(select) + (agulha ? by_location : "") + group +
                                (criterio.numero ? by_number : "") +
                                (criterio.so_sem_localizacao ? without_location : "") + order;
        SQLite::Statement query(db, sql);
        bind_entity_year(query, codigo, base.exercicio);
        if (criterio.numero)
            query.bind(3, static_cast<int64_t>(*criterio.numero));
        while (query.executeStep()) {
            docs.append({base.exercicio, column_text(query.getColumn(0)), column_text(query.getColumn(1)),
                         query.getColumn(2).getInt64(), column_text(query.getColumn(3))});
        }
        return docs;
    });
}

// The names of the data folder's database files, hidden and system files too (a code may begin with a dot), the
// suffix in any case as the system matches names. Filtered here rather than by a wildcard filter: Qt matches those
// with a regular expression whose per-thread stack the Windows runtime releases wrongly when the importer's
// worker thread ends (a crash or a hang at the program's exit).
QStringList nomes_de_bases()
{
    QStringList names = QDir(BASES_DIR).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf([](const QString &name) { return !name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive); });
    return names;
}

} // namespace

QList<BaseDoAno> bases_da_entidade(const QString &codigo)
{
    verificar_codigo(codigo);
    const QFileInfo folder(BASES_DIR);
    if (!folder.exists())
        return {};
    if (!folder.isDir() || !folder.isReadable())
        throw FalhaArmazem(TipoFalha::Ilegivel, BASES_DIR, "cannot list the folder");

    const QString code = upper_text(codigo);
    QList<BaseDoAno> bases;
    for (const QString &name : nomes_de_bases()) {
        const QStringView stem = QStringView(name).chopped(3);
        const qsizetype underscore = stem.lastIndexOf(u'_');
        if (underscore <= 0)
            continue;
        const QStringView year = stem.mid(underscore + 1);
        if (!is_ascii_digits(year) || upper_text(stem.left(underscore)) != code)
            continue;
        bases.append({year.toString(), BASES_DIR + QLatin1Char('/') + name});
    }
    std::stable_sort(bases.begin(), bases.end(),
                     [](const BaseDoAno &a, const BaseDoAno &b) { return ano_antes(a.exercicio, b.exercicio); });
    return bases;
}

QStringList codigos_com_bases()
{
    QSet<QString> codigos;
    for (const QString &name : nomes_de_bases()) {
        const QStringView stem = QStringView(name).chopped(3);
        const qsizetype underscore = stem.lastIndexOf(u'_');
        if (underscore > 0 && is_ascii_digits(stem.mid(underscore + 1)))
            codigos.insert(upper_text(stem.left(underscore)));
    }
    QStringList sorted(codigos.cbegin(), codigos.cend());
    sorted.sort();
    return sorted;
}

QList<DocumentoComId> documentos_da_base(const QString &codigo, const BaseDoAno &base)
{
    const QString code = upper_text(codigo);
    return read_database(base.path, [&](SQLite::Database &db) {
        QList<DocumentoComId> docs;
        if (!db.tableExists("documentos"))
            return docs;
        SQLite::Statement query(db, "SELECT mes, diario, numero_doc, loc_url, id FROM documentos"
                                    " WHERE codigo_entidade = ? AND exercicio = ?"
                                    " ORDER BY CAST(mes AS INTEGER), mes, CAST(diario AS INTEGER), diario, numero_doc, id");
        bind_entity_year(query, code, base.exercicio);
        while (query.executeStep())
            docs.append({{base.exercicio, column_text(query.getColumn(0)), column_text(query.getColumn(1)),
                          query.getColumn(2).getInt64(), column_text(query.getColumn(3))},
                         query.getColumn(4).getInt64()});
        return docs;
    });
}

ResultadoProcura procurar_documentos(const QString &codigo, const CriterioProcura &criterio,
                                     const Andamento &andamento)
{
    const QString code = upper_text(codigo);
    std::optional<PartePorDobrar> agulha;
    if (!criterio.parte_loc.isEmpty())
        agulha.emplace(criterio.parte_loc);
    ResultadoProcura resultado;
    VerificadorCaminhos verificador;
    const QList<BaseDoAno> bases = bases_da_entidade(code);
    for (qsizetype i = 0; i < bases.size(); ++i) {
        const BaseDoAno &base = bases[i];
        if (andamento)
            andamento({code, base.exercicio, double(i) / double(bases.size())});
        try {
            for (DocumentoEncontrado &doc : read_year(base, code, criterio, agulha ? &*agulha : nullptr)) {
                if (criterio.so_em_falta && !verificador.local_em_falta(doc.loc_url))
                    continue;
                resultado.documentos.append(std::move(doc));
            }
        } catch (const FalhaArmazem &falha) {
            resultado.falhas.append(falha);
        }
    }
    return resultado;
}

namespace {

// The entity's database of the year, when it has one.
std::optional<BaseDoAno> base_do_ano(const QString &code, const QString &exercicio)
{
    for (const BaseDoAno &base : bases_da_entidade(code)) {
        if (base.exercicio == exercicio)
            return base;
    }
    return std::nullopt;
}

} // namespace

QList<DocumentoEncontrado> documentos_do_ano(const QString &codigo, const QString &exercicio)
{
    const QString code = upper_text(codigo);
    if (const auto base = base_do_ano(code, exercicio))
        return read_year(*base, code, {}, nullptr);
    return {};
}

QList<LinhaResumo> resumo_do_ano(const QString &codigo, const QString &exercicio)
{
    const QString code = upper_text(codigo);
    if (const auto base = base_do_ano(code, exercicio)) {
        return read_database(base->path, [&](SQLite::Database &db) {
            QList<LinhaResumo> linhas;
            if (!db.tableExists("documentos"))
                return linhas;
            // The index on month and journal gives the groups in one pass, without sorting the rows.
            SQLite::Statement query(db, "SELECT mes, diario, count(*), sum(loc_url IS NULL OR loc_url = '')"
                                        " FROM documentos WHERE codigo_entidade = ? AND exercicio = ?"
                                        " GROUP BY mes, diario"
                                        " ORDER BY CAST(mes AS INTEGER), mes, CAST(diario AS INTEGER), diario");
            bind_entity_year(query, code, base->exercicio);
            while (query.executeStep())
                linhas.append({column_text(query.getColumn(0)), column_text(query.getColumn(1)),
                               query.getColumn(2).getInt64(), query.getColumn(3).getInt64()});
            return linhas;
        });
    }
    return {};
}

bool base_com_documentos(const BaseDoAno &base)
{
    try {
        return read_database(base.path, [](SQLite::Database &db) {
            return db.tableExists("documentos") &&
                   db.execAndGet("SELECT EXISTS (SELECT 1 FROM documentos)").getInt() != 0;
        });
    } catch (const FalhaArmazem &) {
        return true;
    }
}
