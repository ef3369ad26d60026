// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>

// The entity code box: an editable combo box that refuses to be left holding a code of one or two characters.
class CodEntidadeCombo : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // From now on the box may lose its focus without a word: its window is closing, and a warning would
    // come after the window is gone.
    void deixar_sair_sem_aviso() { sem_aviso = true; }
    // While true, the box may lose its focus without a word: the window is already telling the person about the
    // code in a box of its own.
    void suspender_aviso(bool suspenso) { aviso_suspenso = suspenso; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool sem_aviso = false;
    bool aviso_suspenso = false;
    // True from the warning until the focus is given back: the box's own list closing and the warning taking
    // the window's focus are part of the same loss of focus, not new ones.
    bool aviso_em_curso = false;
};
