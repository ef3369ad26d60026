// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A copy is put back into a folder of its own beside the data folder, `base-a-repor-XXXXXX`; once it is whole
// that folder is renamed `base-reposta-XXXXXX`, the data folder is set aside (`base-antes-de-repor-...`) and the
// whole folder takes its place. A restore stopped on the way (a killed program, a machine switched off) leaves
// one of those folders behind, and the data folder either as it was or, between the last two steps, missing.

// The folders of the three steps, beside the data folder (BASE_DIR): their names start with these.
QString prefixo_reposicao_a_meio();
QString prefixo_reposicao_pronta();
QString prefixo_posta_de_lado();

// What a program finds at its start of a restore that did not finish.
struct ReposicaoInterrompida
{
    QStringList a_meio;    // restores stopped while copying: the data folder holds the data of before them
    QStringList prontas;   // whole restored folders never put in place: the data folder holds the data of before
    QString concluida;     // the restored folder this program has just put in place of the missing data folder
    QString posta_de_lado; // with `concluida`: where the data of before are (the newest folder set aside)
    QString por_mover;     // a whole restored folder that could not be put in place: the data folder is missing
    QString motivo;        // with `por_mover`: the system's reason

    bool vazia() const { return a_meio.isEmpty() && prontas.isEmpty() && concluida.isEmpty() && por_mover.isEmpty(); }
    // The data folder is missing and must not be made anew: the program must stop.
    bool impede_arranque() const { return !por_mover.isEmpty(); }
};

// Looks beside the data folder for what an unfinished restore left. When the data folder is missing and one whole
// restored folder is there, it does the restore's last step (puts that folder in place) and says so in
// `concluida`. Never deletes anything.
ReposicaoInterrompida acabar_reposicao_interrompida();

// The same look, changing nothing.
ReposicaoInterrompida procurar_reposicao_interrompida();
