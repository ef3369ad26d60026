// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "procura.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ResultadosModel;

// A search as the person left it: what was asked, what was found, and the row chosen; the window keeps it so that
// the dialog comes back with it.
struct EstadoProcura
{
    QString codigo;
    QString numero;
    QString parte_loc;
    bool so_em_falta = false;
    bool so_sem_localizacao = false;
    QList<DocumentoEncontrado> documentos;
    bool procurado = false;
    int linha = -1;
};

// Finds documents of one entity (named in the dialog) across all its years, months and journals, by number or by
// a part of the location (ignoring case and accents), optionally only those whose local file is gone or those
// filed without a location. Choosing a result (double-click or Enter) closes the dialog as accepted with that
// document in `escolhido`; the window keeps the search (estado()) and opens the dialog with it again. The results
// can be exported in the importer's layout.
class DialogProcura : public QDialog
{
    Q_OBJECT

public:
    // `nome`: the entity's name as the registry holds it; none when it is not registered (nothing is exported then).
    DialogProcura(const QString &codigo, const std::optional<QString> &nome,
                  const std::optional<EstadoProcura> &anterior = std::nullopt, QWidget *parent = nullptr);

    QLabel *lbl_entidade = nullptr;
    QLineEdit *txt_num = nullptr;
    QLineEdit *txt_loc = nullptr;
    QCheckBox *chk_falta = nullptr;
    QCheckBox *chk_sem_loc = nullptr;
    QPushButton *btn_procurar = nullptr;
    QPushButton *btn_exportar = nullptr;
    QPushButton *btn_fechar = nullptr;
    QLabel *lbl_total = nullptr;
    QTableView *tabela = nullptr;

    std::optional<DocumentoEncontrado> escolhido;

    void procurar();
    void escolher(int row);
    void exportar_resultados();
    EstadoProcura estado() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setup_ui();
    void show_results(QList<DocumentoEncontrado> docs, int linha);

    QString codigo_;
    std::optional<QString> nome_;
    bool procurado_ = false;
    ResultadosModel *resultados_ = nullptr;
};
