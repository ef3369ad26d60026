#include "formato_csv.h"

#include <QStringList>

namespace {

QString csv_field(const QString &text)
{
    const bool quoted = text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!quoted)
        return text;
    QString field = text;
    field.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

} // namespace

QByteArray csv_documentos(const QString &codigo, const QString &nome, const QList<DocumentoEncontrado> &docs)
{
    QString text;
    for (const DocumentoEncontrado &doc : docs) {
        const QStringList fields{codigo,     nome, doc.exercicio, doc.mes, doc.diario, QString::number(doc.numero),
                                 doc.loc_url};
        QStringList written;
        for (const QString &field : fields)
            written << csv_field(field);
        text += written.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return text.toUtf8();
}

