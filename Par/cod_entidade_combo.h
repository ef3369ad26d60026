#pragma once

#include <QComboBox>

// The entity code box: an editable combo box that refuses to be left holding a code of one or two characters.
class CodEntidadeCombo : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
