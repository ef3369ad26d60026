// SPDX-License-Identifier: GPL-3.0-or-later
#include "formato_csv.h"

#include <QStringList>

namespace {

// Text without a comma, double quote, CR or LF comes back unchanged, so an empty value stays an
// empty field, not a quoted one.
QString csv_field(const QString &text)
{
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    QString field = text;
    // Quotes are doubled before the outer pair is added, or that pair would be doubled too: a"b,c
    // becomes "a""b,c".
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

// The last record ends in CR LF too, and an empty list gives no bytes at all.
QByteArray csv_linhas(const QList<QStringList> &linhas)
{
    QString text;
    for (const QStringList &fields : linhas) {
        QStringList written;
        for (const QString &field : fields)
            written << csv_field(field);
        text += written.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

// An absent number becomes an empty field, distinct from a stored 0.
QString numero_ou_nada(const std::optional<qint64> &numero)
{
    return numero ? QString::number(*numero) : QString();
}

} // namespace

QByteArray csv_documentos(const QString &codigo, const QString &nome, const QList<DocumentoEncontrado> &docs)
{
    QList<QStringList> linhas;
    linhas.reserve(docs.size());
    for (const DocumentoEncontrado &doc : docs)
        linhas.append({codigo, nome, doc.exercicio, doc.mes, doc.diario, QString::number(doc.numero), doc.loc_url});
    return csv_linhas(linhas);
}

// The 21 names must keep the order in which csv_linha_historico() writes its fields.
QByteArray csv_cabecalho_historico()
{
    return QByteArrayLiteral(
        "operacao,quando,utilizador,computador,programa,acao,entidade,exercicio,mes,diario,id,"
        "numero_antes,local_antes,numero_depois,local_depois,nome_antes,nome_depois,sessao_servidor,"
        "endereco,desfaz,ordem\r\n");
}

QByteArray csv_linha_historico(const MudancaHistorico &m)
{
    QByteArray linha;
    linha.reserve(256);
    // The comma goes before a field once the line holds something, so the first field, operacao,
    // must not be empty or its column is lost.
    const auto campo = [&](const QString &texto) {
        if (!linha.isEmpty())
            linha += ',';
        linha += csv_field(texto).toUtf8();
    };
    for (const QString *texto :
         {&m.operacao, &m.quando, &m.utilizador, &m.computador, &m.programa, &m.acao, &m.entidade})
        campo(*texto);
    if (m.do_registo()) {
        // Eight commas stand for the eight empty columns from exercicio to local_depois; campo()
        // then adds the comma before nome_antes.
        linha += ",,,,,,,,";
        campo(m.nome_antes);
        campo(m.nome_depois);
    } else {
        for (const QString &texto :
             {m.exercicio, m.mes, m.diario, QString::number(m.id), numero_ou_nada(m.numero_antes), m.local_antes,
              numero_ou_nada(m.numero_depois), m.local_depois})
            campo(texto);
        // Leaves nome_antes and nome_depois empty, so both branches reach sessao_servidor at
        // column 18.
        linha += ",,";
    }
    campo(m.sessao_servidor);
    campo(m.endereco);
    campo(m.desfaz);
    campo(QString::number(m.ordem));
    return linha + "\r\n";
}
