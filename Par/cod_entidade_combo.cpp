// SPDX-License-Identifier: GPL-3.0-or-later
#include "cod_entidade_combo.h"

#include "texto.h"

#include <QMessageBox>

void CodEntidadeCombo::focusOutEvent(QFocusEvent *event)
{
    if (aviso_em_curso)
        return;
    const QString code = trimmed_text(currentText());
    if (!sem_aviso && !aviso_suspenso && !code.isEmpty() && character_count(code) < 3) {
        aviso_em_curso = true;
        hidePopup();
        QMessageBox::warning(this, QStringLiteral("Código inválido"),
                             QStringLiteral("O código da entidade deve ter pelo menos 3 caracteres."));
        // Queued: the focus change that led here is still under way and would otherwise override this one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFocus(Qt::OtherFocusReason);
                aviso_em_curso = false;
            },
            Qt::QueuedConnection);
        return;
    }
    QComboBox::focusOutEvent(event);
}
