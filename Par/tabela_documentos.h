#pragma once

#include "base_documentos.h"

#include <QTableWidget>

// The window's list of documents: number and location, a row chosen whole (several with Shift or Ctrl), read-only
// cells, Tab moving on to the buttons. Each row knows its document's identity, which the commands act on. Files
// dropped on it from the desktop's file manager are handed on as ficheiros_largados().
class TabelaDocumentos : public QTableWidget
{
    Q_OBJECT

public:
    explicit TabelaDocumentos(QWidget *parent = nullptr);

    // Shows the rows, in one pass over a table that neither sorts nor repaints until it is full.
    void mostrar(const QList<LinhaDocumento> &linhas);
    // The text of a cell, empty where the table holds no item.
    QString cell_text(int row, int column) const;
    // The identity of the row's document in its database.
    qint64 row_id(int row) const;
    // Makes the row of that document the current and only chosen one, and takes the focus.
    void focar(qint64 id);
    // The rows chosen, in order (the current one when none is selected).
    QList<int> linhas_escolhidas() const;

signals:
    void ficheiros_largados(const QStringList &ficheiros);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
