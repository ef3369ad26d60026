// SPDX-License-Identifier: GPL-3.0-or-later
#include "verificacao.h"

#include "caminhos.h"
#include "falhas_sqlite.h"
#include "ficheiros.h"
#include "frases_falhas.h"
#include "frases_reposicao.h"
#include "ligacao.h"
#include "registo_entidades.h"
#include "texto.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <optional>

#include <SQLiteCpp/Statement.h>

namespace {

// For messages only: files are opened with the path as it came, and this form goes into the text
// the user reads.
QString nativo(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// SQLite keeps these beside an open or interrupted database: the write-ahead log, its
// shared-memory index and the rollback journal. The match is on the whole ending, so "X_2024.db"
// itself is not one.
bool is_companion(const QString &name)
{
    return name.endsWith(QLatin1String(".db-wal")) || name.endsWith(QLatin1String(".db-shm")) ||
           name.endsWith(QLatin1String(".db-journal"));
}

// The registry as the programs read it, strictly: every way in which it is not what they write. The codes it
// registers, in upper case, when it could be read.
std::optional<QSet<QString>> check_registry(QStringList &problemas)
{
    const QString nome = nativo(ENTIDADES_FILE);
    std::optional<QByteArray> bytes;
    try {
        bytes = read_existing_file(ENTIDADES_FILE);
    } catch (const std::exception &e) {
        problemas << QStringLiteral("%1: não pode ser lido (%2)").arg(nome, QString::fromUtf8(e.what()));
        // No value means the codes are unknown, which differs from an empty set: check_database
        // then skips its search for unregistered codes instead of reporting every document.
        return std::nullopt;
    }
    if (!bytes)
        return QSet<QString>{}; // no registry yet: no entity, nothing wrong
    if (bytes->isEmpty()) {
        problemas << QStringLiteral("%1: está vazio (0 bytes)").arg(nome);
        // An empty file still yields a set, so every code found in the databases is afterwards
        // reported as unregistered.
        return QSet<QString>{};
    }
    QList<Entidade> entidades;
    try {
        entidades = ler_entidades(*bytes, ENTIDADES_FILE);
    } catch (const ConteudoDanificado &e) {
        problemas << QStringLiteral("%1: %2").arg(nome, defeito_conteudo(e.defeito(), e.onde()));
        return std::nullopt;
    }
    QSet<QString> codigos;
    // Counting starts at 1 because n is shown to the user as the element's position; the list
    // itself is read at n - 1.
    for (qsizetype n = 1; n <= entidades.size(); ++n) {
        const QString code = upper_text(entidades[n - 1].codigo);
        if (trimmed_text(code).isEmpty())
            problemas << QStringLiteral("%1: o elemento %2 tem o código vazio").arg(nome).arg(n);
        else if (codigos.contains(code))
            problemas << QStringLiteral("%1: o código %2 aparece mais de uma vez").arg(nome, code);
        // Inserted even when blank or repeated. With "abc" followed by "ABC", the second is
        // reported as a duplicate because both were upper-cased; a blank code takes the first
        // branch each time and is never called a duplicate.
        codigos.insert(code);
    }
    return codigos;
}

// A missing file is no problem, and neither is a missing key: only unreadable content or a value
// of the wrong type is reported.
void check_last_session(QStringList &problemas)
{
    const QString nome = nativo(ULTIMA_SESSAO_FILE);
    std::optional<QByteArray> bytes;
    try {
        bytes = read_existing_file(ULTIMA_SESSAO_FILE);
    } catch (const std::exception &e) {
        problemas << QStringLiteral("%1: não pode ser lido (%2)").arg(nome, QString::fromUtf8(e.what()));
        return;
    }
    if (!bytes)
        return;
    const auto json = parse_json_file_bytes(*bytes);
    if (!json || !json->is_object()) {
        problemas << QStringLiteral("%1: não é um objeto JSON válido em UTF-8").arg(nome);
        return;
    }
    for (const char *key : {"codigo_entidade", "exercicio", "mes", "diario"}) {
        const auto value = json->find(key);
        if (value != json->end() && !value->is_string())
            problemas << QStringLiteral("%1: o valor de \"%2\" não é texto").arg(nome, QString::fromUtf8(key));
    }
}

// Gives the readable clause for a failure; check_database puts the exception's own text after it
// in brackets.
QString porque(const std::exception &e)
{
    return frase_falha(tipo_falha(e), ficheiro_da_falha(e)).oracao;
}

// One database: the engine's own check, the schema, and the rows against the name.
void check_database(const QFileInfo &file, const std::optional<QSet<QString>> &registadas,
                    ResultadoVerificacao &resultado)
{
    const QString nome = nativo(file.filePath());
    const QStringView stem = QStringView(file.fileName()).chopped(3);
    // Splitting at the last underscore lets a code contain underscores: "A_B_2024" gives "A_B" and
    // "2024". A name whose only underscore comes first gets an empty code.
    const qsizetype underscore = stem.lastIndexOf(u'_');
    const QString codigo = underscore > 0 ? stem.left(underscore).toString() : QString();
    const QString ano = underscore > 0 ? stem.mid(underscore + 1).toString() : QString();
    const auto valor_ano = decimal_value(ano);
    // A bad name is reported without ending the check, so the contents are still examined; the
    // comparison of rows with the name is left out when the code is empty or the year has no
    // value.
    if (codigo.isEmpty() || !valor_ano || decimal_digits_of(ano) != ano)
        resultado.problemas << QStringLiteral("%1: o nome não é CÓDIGO_ANO.db").arg(nome);
    try {
        auto db = abrir_leitura(file.filePath());
        if (!db)
            return;
        // One transaction around all the reads, so the checks and the final count see the same
        // state even if another program writes meanwhile. An early return leaves it to be ended
        // when the connection closes.
        db->exec("BEGIN");
        QStringList integridade;
        SQLite::Statement check(*db, "PRAGMA integrity_check(20)");
        while (check.executeStep())
            integridade << QString::fromUtf8(check.getColumn(0).getText());
        // A sound database answers with the single row "ok"; otherwise there are up to 20 rows,
        // each describing a defect. The later checks still run, and if the damage makes one throw,
        // the catch adds a second message.
        if (integridade != QStringList{QStringLiteral("ok")})
            resultado.problemas
                << QStringLiteral("%1: está danificado: %2").arg(nome, integridade.join(QStringLiteral("; ")));

        if (!db->tableExists("documentos")) {
            resultado.problemas << QStringLiteral("%1: não tem a tabela documentos").arg(nome);
            // Everything below queries this table, so the check stops here and the file enters
            // neither total.
            return;
        }
        QStringList colunas;
        SQLite::Statement info(*db, "PRAGMA table_info(documentos)");
        while (info.executeStep())
            colunas << QString::fromUtf8(info.getColumn(1).getText());
        const QStringList esperadas{"id", "codigo_entidade", "exercicio", "mes", "diario", "numero_doc", "loc_url"};
        // Names and order must both match. A mismatch does not stop the check, but a later query
        // naming an absent column throws and is reported by the catch.
        if (colunas != esperadas)
            resultado.problemas << QStringLiteral("%1: a tabela documentos tem as colunas %2, e não %3")
                                       .arg(nome, colunas.join(QStringLiteral(", ")),
                                            esperadas.join(QStringLiteral(", ")));
        for (const char *indice : {"idx_doc_mes_diario", "idx_doc_numero", "idx_doc_loc"}) {
            SQLite::Statement existe(*db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
            existe.bind(1, indice);
            if (!existe.executeStep())
                resultado.problemas << QStringLiteral("%1: falta o índice %2").arg(nome, QString::fromUtf8(indice));
        }
        if (!codigo.isEmpty() && valor_ano) {
            // The code compared in upper case; the year by value, as the column's integer affinity keeps it.
            SQLite::Statement outros(*db, "SELECT count(*), min(codigo_entidade || ' ' || exercicio) FROM documentos"
                                          " WHERE upper(codigo_entidade) <> ? OR exercicio <> ?");
            outros.bind(1, upper_text(codigo).toStdString());
            outros.bind(2, static_cast<int64_t>(*valor_ano));
            // An aggregate without GROUP BY gives one row even when nothing matches, so the result
            // of the step needs no test. The minimum is NULL in that case, and is read only when
            // the count is above zero.
            outros.executeStep();
            if (const qint64 n = outros.getColumn(0).getInt64(); n > 0)
                resultado.problemas << QStringLiteral("%1: %2 documentos têm outro código ou ano (por exemplo %3)")
                                           .arg(nome)
                                           .arg(n)
                                           .arg(QString::fromUtf8(outros.getColumn(1).getText()));
        }
        // Runs only when the registry could be read. An empty set does count as read, and makes
        // every code unregistered.
        if (registadas) {
            // Documents under a code no entity has: no list shows them by name, and an entity can be registered
            // for them (or the registry restored from a copy).
            QMap<QString, qint64> por_registar;
            SQLite::Statement codigos(*db, "SELECT codigo_entidade, count(*) FROM documentos GROUP BY codigo_entidade");
            while (codigos.executeStep()) {
                // Groups differing only in case are merged: 3 rows under "abc" and 2 under "ABC"
                // become one message for "ABC" with 5. The map also puts the messages in code
                // order.
                const QString code = upper_text(QString::fromUtf8(codigos.getColumn(0).getText()));
                if (!registadas->contains(code))
                    por_registar[code] += codigos.getColumn(1).getInt64();
            }
            for (auto it = por_registar.cbegin(); it != por_registar.cend(); ++it)
                resultado.problemas << QStringLiteral("%1: %2 documentos têm o código %3, que não está registado em %4")
                                           .arg(nome)
                                           .arg(it.value())
                                           .arg(it.key(), nativo(ENTIDADES_FILE));
        }
        // Reached only when no earlier step returned or threw, so the totals leave out files whose
        // check was cut short, though not files with reported problems.
        resultado.documentos += db->execAndGet("SELECT count(*) FROM documentos").getInt64();
        ++resultado.bases;
        db->exec("COMMIT");
    } catch (const std::exception &e) {
        // Caught per file, so one unreadable database does not keep the others from being checked,
        // and problems already noted for this one stay in the list.
        resultado.problemas << QStringLiteral("%1: %2 (%3)").arg(nome, porque(e), QString::fromUtf8(e.what()));
    }
}

} // namespace

ResultadoVerificacao verificar_dados()
{
    ResultadoVerificacao resultado;
    // A restore that did not finish: the folder may hold the data of before it, or none.
    resultado.problemas << frases_reposicao(procurar_reposicao_interrompida());
    // Must come before the databases, since each of them is compared with the codes it returns.
    const std::optional<QSet<QString>> registadas = check_registry(resultado.problemas);
    check_last_session(resultado.problemas);
    // Hidden and system files are listed too, so that a stray one is reported; subfolders are not.
    // Sorting by name keeps the report in a steady order.
    const QFileInfoList files = QDir(BASES_DIR).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        // Tested before the ".db" ending, which these names lack; otherwise they would be reported
        // as foreign files.
        if (is_companion(file.fileName()))
            continue;
        if (!file.fileName().endsWith(QLatin1String(".db"))) {
            resultado.problemas
                << QStringLiteral("%1: não é uma base de dados do Cartulo").arg(nativo(file.filePath()));
            continue;
        }
        // The name is known to end in ".db" here, which check_database depends on when it drops
        // three characters.
        check_database(file, registadas, resultado);
    }
    return resultado;
}
