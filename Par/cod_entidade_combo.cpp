#include "cod_entidade_combo.h"

#include "texto.h"

#include <QMessageBox>

void CodEntidadeCombo::focusOutEvent(QFocusEvent *event)
{
    const QString code = trimmed_text(currentText());
    if (!code.isEmpty() && character_count(code) < 3) {
        QMessageBox::warning(this, QStringLiteral("Código inválido"),
                             QStringLiteral("O código da entidade deve ter pelo menos 3 caracteres."));
        setFocus();
        return;
    }
    QComboBox::focusOutEvent(event);
}
