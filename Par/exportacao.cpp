#include "exportacao.h"

#include "arquivo_atual.h"
#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QStringList>

void exportar_documentos(QWidget *parent, const QString &codigo, const QString &nome, const QString &exercicio)
{
    QList<DocumentoEncontrado> docs;
    try {
        const auto lidos = fundo().correr(base_aguardada(codigo, exercicio),
                                          [&] { return arquivo_atual().documentos_do_ano(codigo, exercicio); });
        if (!lidos)
            return;
        docs = *lidos;
    } catch (const std::exception &e) {
        mostrar_falha(parent,
                      QStringLiteral("Não foi possível ler os documentos de %1 para %2.").arg(codigo, exercicio), e);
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
