// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportacao.h"

#include "arquivo_atual.h"
#include "fundo_programa.h"
#include "grupo_atual.h"
#include "mensagens.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

// Exports documents to a CSV file in two steps that can also be used apart. exportar_documentos()
// reads the whole year through the worker and hands the list to gravar_documentos_csv(), which
// asks for the path, writes the file and reports the result. The reading comes first, so a failed
// or cancelled read ends before a file name is asked for. The folder chosen is kept in the
// settings and offered at the next export.
void exportar_documentos(QWidget *parent, const QString &codigo, const QString &nome, const QString &exercicio)
{
    QList<DocumentoEncontrado> docs;
    try {
        const auto lidos = fundo().correr(base_aguardada(codigo, exercicio),
                                          [&] { return arquivo_atual().documentos_do_ano(codigo, exercicio); });
        // Cancelled by the person, so there is nothing to explain; a failure goes to the handler
        // below.
        if (!lidos)
            return;
        docs = *lidos;
    } catch (const std::exception &e) {
        mostrar_falha(parent,
                      QStringLiteral("Não foi possível ler os documentos de %1 para %2.").arg(codigo, exercicio), e);
        return;
    }
    // Code "A1" and year "2024" offer "A1_2024.csv" as the name.
    gravar_documentos_csv(parent, codigo, nome, docs, QStringLiteral("%1_%2.csv").arg(codigo, exercicio));
}

namespace {

const QString chave_pasta_exportacao = QStringLiteral("exportacao/ultima_pasta");

// Where the export's dialog starts: the folder of the last export, else the person's documents folder.
QString pasta_de_exportacao()
{
    const QString lembrada = QSettings().value(chave_pasta_exportacao).toString();
    // The remembered folder may have been deleted or be on a disk that is no longer there; it is
    // then passed over.
    if (!lembrada.isEmpty() && QFileInfo(lembrada).isDir())
        return lembrada;
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system may give no usable documents folder, and the home folder is the last resort.
    return QFileInfo(documentos).isDir() ? documentos : QDir::homePath();
}

} // namespace

void gravar_documentos_csv(QWidget *parent, const QString &codigo, const QString &nome,
                           const QList<DocumentoEncontrado> &docs, const QString &sugestao)
{
    const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar documentos"),
                                                      QDir(pasta_de_exportacao()).filePath(sugestao),
                                                      QStringLiteral("CSV (*.csv);;Todos (*.*)"));
    if (path.isEmpty())
        return;
    // Remembered before the writing, so the next dialog starts here even if this export fails.
    QSettings().setValue(chave_pasta_exportacao, QFileInfo(path).absolutePath());
    const QByteArray bytes = csv_documentos(codigo, nome, docs);
    // QSaveFile writes to a temporary file and puts it in place at commit(). Leaving before that
    // keeps an existing file of the same name as it was.
    QSaveFile file(path);
    // The steps run from left to right and stop at the first failure; a write shorter than the
    // whole content counts as one, so a cut file is not committed.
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
