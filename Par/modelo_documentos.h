// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "armazem_documentos.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

// The documents of the group the window shows, as they were read from the store: each row's identity, number and
// location. The commands act on these values, never on what a cell displays. Read-only: a row changes only by
// storing it and reading the group again.
class ModeloDocumentos : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Coluna { ColunaNumero, ColunaLocal, Colunas };

    explicit ModeloDocumentos(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Shows these rows in place of the ones shown.
    void mostrar(const QList<LinhaDocumento> &linhas);
    const QList<LinhaDocumento> &linhas() const { return linhas_; }
    const LinhaDocumento &linha(int row) const { return linhas_.at(row); }
    // The row of the document with this identity, or -1.
    int linha_do_id(qint64 id) const;

private:
    QList<LinhaDocumento> linhas_;
};
