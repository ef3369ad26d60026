// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabela_documentos.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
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

bool moves_current_row(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

TabelaDocumentos::TabelaDocumentos(QWidget *parent) : QTableView(parent), modelo_(new ModeloDocumentos(this))
{
    setModel(modelo_);
    // The row numbers a table shows by default read as document numbers: the list has none.
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(ModeloDocumentos::ColunaNumero, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(ModeloDocumentos::ColunaLocal, QHeaderView::Stretch);
    horizontalHeader()->setHighlightSections(false);
    // The list only shows what is stored. A row is chosen whole, and Tab moves on to the buttons instead of from
    // cell to cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be chosen (Shift, Ctrl): "Apagar" then deletes them all, after one question.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setAcceptDrops(true);
}

void TabelaDocumentos::mostrar(const QList<LinhaDocumento> &linhas)
{
    // Read again unchanged (the list is kept live): nothing moves.
    if (linhas == modelo_->linhas())
        return;
    const std::optional<LinhaDocumento> antes = atual();
    QList<qint64> escolhidos;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        escolhidos << modelo_->linha(index.row()).id;
    const int posicao = verticalScrollBar()->value();
    modelo_->mostrar(linhas);
    // The rows still listed stay chosen, the current one current, and the list where it was scrolled.
    QItemSelection selecao;
    for (const qint64 id : std::as_const(escolhidos)) {
        if (const int row = modelo_->linha_do_id(id); row >= 0)
            selecao.select(modelo_->index(row, 0), modelo_->index(row, modelo_->columnCount() - 1));
    }
    const int row = antes ? modelo_->linha_do_id(antes->id) : -1;
    if (row >= 0)
        selectionModel()->setCurrentIndex(modelo_->index(row, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selecao, QItemSelectionModel::ClearAndSelect);
    if (row >= 0)
        verticalScrollBar()->setValue(posicao);
}

int TabelaDocumentos::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TabelaDocumentos::setCurrentCell(int row, int column)
{
    selectionModel()->setCurrentIndex(modelo_->index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString TabelaDocumentos::cell_text(int row, int column) const
{
    return modelo_->index(row, column).data().toString();
}

std::optional<LinhaDocumento> TabelaDocumentos::atual() const
{
    const int row = currentRow();
    if (row < 0)
        return std::nullopt;
    return modelo_->linha(row);
}

QList<LinhaDocumento> TabelaDocumentos::escolhidas() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    std::sort(rows.begin(), rows.end());
    QList<LinhaDocumento> linhas;
    for (const int row : std::as_const(rows))
        linhas << modelo_->linha(row);
    return linhas;
}

void TabelaDocumentos::focar(const QList<qint64> &ids)
{
    QItemSelection selecao;
    int last = -1;
    for (const qint64 id : ids) {
        const int row = modelo_->linha_do_id(id);
        if (row < 0)
            continue;
        selecao.select(modelo_->index(row, 0), modelo_->index(row, ModeloDocumentos::Colunas - 1));
        last = row;
    }
    if (last >= 0) {
        // The rows alone are chosen, whatever was chosen before, and the last one is current and in sight.
        selectionModel()->setCurrentIndex(modelo_->index(last, 0), QItemSelectionModel::NoUpdate);
        selectionModel()->select(selecao, QItemSelectionModel::ClearAndSelect);
        scrollTo(modelo_->index(last, 0), QAbstractItemView::EnsureVisible);
    }
    setFocus();
}

QItemSelectionModel::SelectionFlags TabelaDocumentos::selectionCommand(const QModelIndex &index,
                                                                       const QEvent *event) const
{
    // With Ctrl held, the toolkit moves the current row without choosing it (Ctrl+End leaves the clicked row
    // chosen and marks the last as current): two rows would then be "the" document. Moving by key chooses the row
    // moved to; Shift still extends the choice and Ctrl with a click still adds or removes one row.
    if (event && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (moves_current_row(key->key()) && !(key->modifiers() & Qt::ShiftModifier))
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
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
    QMetaObject::invokeMethod(
        this, [this, files] { emit ficheiros_largados(files); }, Qt::QueuedConnection);
}
