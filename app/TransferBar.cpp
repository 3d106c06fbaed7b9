#include "TransferBar.h"

#include "LanguageManager.h"
#include "dspctrlservice.h"

#include <QPainter>
#include <algorithm>

TransferBar::TransferBar(dspctrlservice *service, QWidget *parent)
    : QWidget(parent), m_fraction(service->barFraction())
{
    setToolTip(langText("norva.tip.transfer"));
    connect(service, &dspctrlservice::transferProgress, this, &TransferBar::setFraction);
}

int TransferBar::fillWidth(double fraction) const
{
    return int(std::clamp(double(width()) * fraction, 0.0, double(width())));
}

// Progress comes a hundred times a second during a transfer; only a change the eye can see
// (a pixel) is drawn.
void TransferBar::setFraction(double fraction)
{
    m_fraction = fraction;
    if (fillWidth(fraction) != m_paintedWidth)
        update();
}

void TransferBar::paintEvent(QPaintEvent *)
{
    m_paintedWidth = fillWidth(m_fraction);
    QPainter painter(this);
    const QColor blue(0, 127, 255);
    painter.setPen(QPen(blue, 1));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    QColor fill = blue;
    fill.setAlpha(199);
    painter.fillRect(QRect(0, 0, m_paintedWidth, height()), fill);
}
