#include "mBTL.h"

mBTL::mBTL(QWidget *parent) : QToolButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    connect(this, &QToolButton::clicked, this, &mBTL::_doOnClicked);
}

void mBTL::_doOnClicked()
{
    emit onclicked(m_index, isChecked());
}
