/*
 * Passes each click on with the stored index and the current text, and sets the enabled state
 * together with the text colour.
 */
#include "eqBtn.h"

eqBtn::eqBtn(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &eqBtn::clicked_slot);
}

void eqBtn::setActive(bool enabled, const QColor &textColour)
{
    setEnabled(enabled);
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, textColour);
    setPalette(p);
}

void eqBtn::clicked_slot()
{
    emit onclicked(m_index, text());
}
