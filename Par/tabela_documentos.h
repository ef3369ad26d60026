// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modelo_documentos.h"

#include <QTableView>

#include <optional>

// The window's list of documents: number and location, a row chosen whole (several with Shift or Ctrl), Tab moving
// on to the buttons. The current row and the selection move together (a key that moves the current row, Ctrl
// held or not, chooses that row), so that every command acts on the row the person sees marked. Files dropped on
// it from the desktop's file manager are handed on as ficheiros_largados().
class TabelaDocumentos : public QTableView
{
    Q_OBJECT

public:
    explicit TabelaDocumentos(QWidget *parent = nullptr);

    const ModeloDocumentos &modelo() const { return *modelo_; }
    // Shows the rows read from the store; the current row stays on its document where it is still listed.
    void mostrar(const QList<LinhaDocumento> &linhas);

    int rowCount() const { return modelo_->rowCount(); }
    // The current row, or -1.
    int currentRow() const;
    // Makes the row current and the only one chosen.
    void setCurrentCell(int row, int column);
    // The text a cell shows, empty outside the list.
    QString cell_text(int row, int column) const;

    // The current row's document, as it was read.
    std::optional<LinhaDocumento> atual() const;
    // The documents chosen, in list order: the selected rows, or the current one when none is selected.
    QList<LinhaDocumento> escolhidas() const;
    // Chooses the rows of these documents (the last one current), shows them and takes the focus.
    void focar(const QList<qint64> &ids);
    void focar(qint64 id) { focar(QList<qint64>{id}); }

signals:
    void ficheiros_largados(const QStringList &ficheiros);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ModeloDocumentos *modelo_ = nullptr;
};
