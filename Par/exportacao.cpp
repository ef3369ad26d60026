#include "exportacao.h"

#include "mensagens.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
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

void exportar_documentos(QWidget *parent, const QString &codigo, const QString &nome, const QString &exercicio)
{
    QList<DocumentoEncontrado> docs;
    try {
        docs = documentos_do_ano(codigo, exercicio);
    } catch (const std::exception &e) {
        mostrar_falha(parent, QStringLiteral("Não foi possível ler os documentos de %1 para %2.").arg(codigo, exercicio),
                      e);
        return;
    }
    gravar_documentos_csv(parent, codigo, nome, docs, QStringLiteral("%1_%2.csv").arg(codigo, exercicio));
}

void gravar_documentos_csv(QWidget *parent, const QString &codigo, const QString &nome,
                           const QList<DocumentoEncontrado> &docs, const QString &sugestao)
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar documentos"), sugestao,
                                                      QStringLiteral("CSV (*.csv);;Todos (*.*)"));
    if (path.isEmpty())
        return;
    const QByteArray bytes = csv_documentos(codigo, nome, docs);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QMessageBox::warning(parent, QStringLiteral("Erro"),
                             QStringLiteral("Não foi possível exportar os documentos.\n") +
                                 QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString());
        return;
    }
    QMessageBox::information(
        parent, QStringLiteral("Exportar documentos"),
        docs.size() == 1 ? QStringLiteral("Foi exportado 1 documento para %1.").arg(QDir::toNativeSeparators(path))
                         : QStringLiteral("Foram exportados %1 documentos para %2.")
                               .arg(docs.size())
                               .arg(QDir::toNativeSeparators(path)));
}
