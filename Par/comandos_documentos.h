// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "desfazer.h"
#include "janela_documentos.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The window's document commands, each a whole action as a person meets it: the dialogs and questions, the
// store's answer, the list shown again with the rows concerned chosen and in sight. Alterar, Ver Documento and
// the pending document act on the list's current row; Apagar on the rows chosen, which include it.
class ComandosDocumentos
{
public:
    explicit ComandosDocumentos(JanelaDocumentos &janela);

    void novo();
    void alterar();
    void apagar();
    void ver();
    // Undoes the window's last operation row by row, as the history recorded it.
    void desfazer();
    // The window made the operation (a relink, say): it is the one Ctrl+Z undoes now.
    void lembrar_operacao(const Operacao &operacao);
    // The history of the group, and of the current row, in a dialog.
    void historico();
    // New documents, one after another while the person asks for the next; the first may start with a number and
    // a location given.
    void novos(QString num = {}, QString loc = {});
    // Files dropped on the list: one opens the new-document dialog with its location, several are filed together.
    void arquivar_largados(const QStringList &ficheiros);
    // The document the start parameters name: listed with a location, its row is chosen; listed without one, its
    // change dialog opens; not listed, the new-document dialog opens with its number.
    void abrir_pendente(const QString &doc);

private:
    // The document dialog on the window's group for `registo` (the row as the list showed it); the rows it stored
    // (none when cancelled). `num` and `loc`, when given, replace what the dialog starts with; `sem_localizacao`
    // starts it with an empty location whatever the row holds (blanks only, to be filled in).
    QList<LinhaDocumento> dialogo(ArmazemDocumentos &conn, const std::optional<LinhaDocumento> &registo,
                                  bool *pedido_novo = nullptr, const QString &num = {}, const QString &loc = {},
                                  bool sem_localizacao = false);
    // The current row's document, or nothing after telling the user to select one.
    std::optional<LinhaDocumento> documento_atual();
    // The rows chosen in the list; none after telling the user to select one.
    QList<LinhaDocumento> escolhidos();
    // Shows the list again with these rows chosen, the last one in sight.
    void mostrar_gravadas(const QList<LinhaDocumento> &linhas);

    JanelaDocumentos &janela;
    Desfazer desfeito_;
};
