#pragma once

#include "base_documentos.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

// The document number typed (trimmed, not empty): its value, or nothing after telling the user, in a warning box
// over `parent`, that it is not made of digits or lies outside 1 to 999999.
std::optional<qint64> numero_documento_valido(QWidget *parent, const QString &num_txt);

// Where one document's number and location are typed and stored, in the group it was opened for. With a
// `registo` it changes that row, and only that one; without one it adds a row.
class DialogDocumento : public QDialog
{
    Q_OBJECT

public:
    DialogDocumento(BaseDocumentos &conn, const QString &codigo, const QString &exercicio, const QString &mes,
                    const QString &diario, const std::optional<LinhaDocumento> &registo, QWidget *parent = nullptr);

    QLineEdit *txt_num = nullptr;
    QLineEdit *txt_loc = nullptr;
    QPushButton *btn_escolher = nullptr;
    QPushButton *btn_gravar = nullptr;
    QPushButton *btn_cancelar = nullptr;
    // The row stored when the dialog was accepted.
    LinhaDocumento linha_gravada;

    void escolher_ficheiro();
    void gravar();

private:
    void setup_ui();

    BaseDocumentos &conn;
    GrupoDocumentos grupo;
    std::optional<LinhaDocumento> registo;
};
