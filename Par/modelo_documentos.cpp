// SPDX-License-Identifier: GPL-3.0-or-later
#include "modelo_documentos.h"

// Keeps a copy of the group's rows and serves them to a view as a flat table of two columns,
// number and location. The rows change only through mostrar(), which replaces them all at once, so
// a row index holds only until the next call. To find a document again after that, its id is
// looked up with linha_do_id().
ModeloDocumentos::ModeloDocumentos(QObject *parent) : QAbstractTableModel(parent) {}

int ModeloDocumentos::rowCount(const QModelIndex &parent) const
{
    // A table has no rows beneath a cell, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloDocumentos::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Colunas;
}

QVariant ModeloDocumentos::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= linhas_.size())
        return {};
    const LinhaDocumento &linha = linhas_.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // The number has no tooltip; the location gives the same text for display and tooltip.
        if (index.column() == ColunaNumero)
            return role == Qt::DisplayRole ? QVariant(QString::number(linha.numero)) : QVariant();
        return linha.loc_url;
    }
    return {};
}

QVariant ModeloDocumentos::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColunaNumero:
        return QStringLiteral("Nº Documento");
    case ColunaLocal:
        return QStringLiteral("Loc./URL");
    default:
        return {};
    }
}

void ModeloDocumentos::mostrar(const QList<LinhaDocumento> &linhas)
{
    // The rows must change between these two calls: they tell attached views to drop the indexes
    // they hold and read everything again.
    beginResetModel();
    linhas_ = linhas;
    endResetModel();
}

int ModeloDocumentos::linha_do_id(qint64 id) const
{
    for (int row = 0; row < linhas_.size(); ++row) {
        if (linhas_.at(row).id == id)
            return row;
    }
    return -1;
}
