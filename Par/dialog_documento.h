// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "arquivo.h"
#include "lote_documentos.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The document number typed (trimmed, not empty): its value, or nothing after telling the user, in a warning box
// over `parent`, that it is not made of digits or lies outside 1 to 999999.
std::optional<qint64> numero_documento_valido(QWidget *parent, const QString &num_txt);

// Where a file picker opens: the folder last chosen in this program (kept between runs in the user's settings), or
// the user's documents folder the first time.
QString pasta_de_documentos();
void lembrar_pasta_de_documentos(const QString &ficheiro);

// Where one document's number and location are typed and stored, in the group it was opened for (shown inside
// it). With a `registo` it changes that row, and only that one; without one it adds a row, its number starting as
// the next one of the group, and several files chosen at once are filed together, each as a document of its own.
// Enter stores; "Gravar e novo" (Ctrl+Enter) stores and asks the window for another new document.
class DialogDocumento : public QDialog
{
    Q_OBJECT

public:
    DialogDocumento(ArmazemDocumentos &conn, const QString &codigo, const QString &exercicio, const QString &mes,
                    const QString &diario, const std::optional<LinhaDocumento> &registo, QWidget *parent = nullptr);

    QLabel *lbl_grupo = nullptr;
    QLineEdit *txt_num = nullptr;
    QLineEdit *txt_loc = nullptr;
    QPushButton *btn_escolher = nullptr;
    QPushButton *btn_gravar = nullptr;
    QPushButton *btn_gravar_novo = nullptr;
    QPushButton *btn_cancelar = nullptr;
    // The rows stored when the dialog was accepted: one, or several when many files were filed at once.
    QList<LinhaDocumento> linhas_gravadas;
    // The last row stored.
    LinhaDocumento linha_gravada;
    // Accepted through "Gravar e novo": the window opens a new document next.
    bool pedido_novo = false;

    // Puts a number in the number field, selected so that typing replaces it.
    void propor_numero(const QString &numero);
    void escolher_ficheiro();
    void gravar();
    void gravar_e_novo();
    // Files the files chosen at once, after asking; the dialog closes when any was stored.
    void arquivar_varios(const QStringList &ficheiros);

private:
    void setup_ui();

    ArmazemDocumentos &conn;
    GrupoDocumentos grupo;
    std::optional<LinhaDocumento> registo;
};

// The number a new document of the group starts with: one more than the largest listed, 1 in an empty group;
// nothing past 999999.
std::optional<qint64> proximo_numero(const QList<LinhaDocumento> &linhas);
