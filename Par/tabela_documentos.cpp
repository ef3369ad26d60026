#include "tabela_documentos.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

// The local files a drag brings; none when it brings anything else.
QStringList dropped_files(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

} // namespace

TabelaDocumentos::TabelaDocumentos(QWidget *parent) : QTableWidget(0, 2, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Nº Documento"), QStringLiteral("Loc./URL")});
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The list only shows what is stored: a cell typed over would be acted on but never saved. A row is
    // chosen whole, and Tab moves on to the buttons instead of from cell to cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen (Shift, Ctrl): "Apagar" then deletes them all, after one question.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    setAcceptDrops(true);
}

void TabelaDocumentos::mostrar(const QList<LinhaDocumento> &linhas)
{
    const bool sorting = isSortingEnabled();
    setSortingEnabled(false);
    setUpdatesEnabled(false);
    setRowCount(0);
    setRowCount(static_cast<int>(linhas.size()));
    for (int row = 0; row < linhas.size(); ++row) {
        auto *numero = new QTableWidgetItem(QString::number(linhas[row].numero));
        // The commands act on this row alone, whatever other row carries its number.
        numero->setData(Qt::UserRole, linhas[row].id);
        setItem(row, 0, numero);
        setItem(row, 1, new QTableWidgetItem(linhas[row].loc_url));
    }
    setSortingEnabled(sorting);
    setUpdatesEnabled(true);
}

QString TabelaDocumentos::cell_text(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

qint64 TabelaDocumentos::row_id(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    return cell ? cell->data(Qt::UserRole).toLongLong() : 0;
}

void TabelaDocumentos::focar(qint64 id)
{
    for (int row = 0; row < rowCount(); ++row) {
        if (row_id(row) == id) {
            // That row alone is chosen, whatever was chosen before.
            setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            break;
        }
    }
    setFocus();
}

QList<int> TabelaDocumentos::linhas_escolhidas() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TabelaDocumentos::dragEnterEvent(QDragEnterEvent *event)
{
    if (dropped_files(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TabelaDocumentos::dragMoveEvent(QDragMoveEvent *event)
{
    if (dropped_files(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TabelaDocumentos::dropEvent(QDropEvent *event)
{
    const QStringList files = dropped_files(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Handled once the drag is over, so that the file manager is not kept waiting by the dialogs.
    QMetaObject::invokeMethod(this, [this, files] { emit ficheiros_largados(files); }, Qt::QueuedConnection);
}
