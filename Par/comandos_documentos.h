#pragma once

#include "arquivo.h"
#include "desfazer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Folhario;

// The window's document commands, each a whole action as a person meets it: the dialogs and questions, the
// store's answer, the list shown again and the focus left on it. The window's buttons, keys and drops call them;
// what they act on is the window's group and the rows chosen in its list.
class ComandosDocumentos
{
public:
    explicit ComandosDocumentos(Folhario &janela);

    void novo();
    void alterar();
    void apagar();
    void ver();
    // Puts back what the last deletion removed, as it was.
    void desfazer();
    // New documents, one after another while the person asks for the next; the first may start with a number and
    // a location given.
    void novos(QString num = {}, QString loc = {});
    // Files dropped on the list: one opens the new-document dialog with its location, several are filed together.
    void arquivar_largados(const QStringList &ficheiros);
    // The document the start parameters name: listed with a location, its row is chosen; listed without one, its
    // change dialog opens; not listed, the new-document dialog opens with its number.
    void abrir_pendente(const QString &doc);
    // The document dialog on the window's group for `registo`; the row it stored, or nothing.
    std::optional<LinhaDocumento> dialogo(ArmazemDocumentos &conn, const std::optional<LinhaDocumento> &registo);

private:
    // The current row, or -1 after telling the user to select a document.
    int linha_atual();
    // The current row's document, or nothing after telling the user why there is none.
    std::optional<LinhaDocumento> documento_atual();
    // The rows chosen in the list (the current one when none is selected); none after telling the user why.
    QList<LinhaDocumento> escolhidos();
    // A short-lived note under the list, with "Desfazer" beside it when it tells of a deletion.
    void avisar(const QString &texto, bool com_desfazer);

    Folhario &janela;
    Desfazer desfeito_;
};
