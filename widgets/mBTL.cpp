/*
 * Passes each click on with the stored index; Qt toggles the button before clicked is emitted, so
 * isChecked gives the new state.
 */
#include "mBTL.h"

#include "LanguageManager.h"
#include "WhiteText.h"

mBTL::mBTL(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setWhiteText(this);
    setToolTip(langText("norva.tip.btl"));
    connect(this, &QToolButton::clicked, this, &mBTL::_doOnClicked);
}

void mBTL::_doOnClicked()
{
    emit onclicked(m_index, isChecked());
}
