#include "mBTL.h"

#include "WhiteText.h"

mBTL::mBTL(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setWhiteText(this);
    setToolTip(QStringLiteral("BTL: bridge this pair of outputs into one, for a speaker that "
                              "needs both channels' power"));
    connect(this, &QToolButton::clicked, this, &mBTL::_doOnClicked);
}

void mBTL::_doOnClicked()
{
    emit onclicked(m_index, isChecked());
}
