#include "cod_entidade_combo.h"

#include "texto.h"

#include <QMessageBox>

void CodEntidadeCombo::focusOutEvent(QFocusEvent *event)
{
    const QString code = trimmed_text(currentText());
    if (!code.isEmpty() && character_count(code) < 3) {
        QMessageBox::warning(this, QStringLiteral("Código inválido"),
                             QStringLiteral("O código da entidade deve ter pelo menos 3 caracteres."));
        // Queued: the focus change that led here is still under way and would otherwise override this one.
        QMetaObject::invokeMethod(
            this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
        return;
    }
    QComboBox::focusOutEvent(event);
}
