/*
 * Lets the user pick one of three delay groups, with 0 meaning none, and reports each pick as a
 * signal. Press, hover and painting share cellRect, so the spot that reacts is the spot that is
 * drawn.
 */
#include "outchn_delay_out_group.h"

#include "DesignScale.h"
#include "Logging.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

outchn_delay_out_group::outchn_delay_out_group(QWidget *parent) : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held, and the hand cursor would
    // not appear on hover.
    setMouseTracking(true);
}

QRect outchn_delay_out_group::cellRect(int k) const
{
    static const int kCellX[3] = {13, 62, 111};
    return scaleRect(kCellX[k], 9, 23, 23);
}

int outchn_delay_out_group::cellAt(const QPoint &p) const
{
    for (int k = 0; k < 3; ++k)
        if (cellRect(k).contains(p))
            return k;
    return -1;
}

void outchn_delay_out_group::mousePressEvent(QMouseEvent *event)
{
    const int k = cellAt(event->pos());
    if (k < 0)
        return;
    // Cells count from 0 and groups from 1: pressing cell 1 gives group 2, or 0 if group 2 was
    // already picked.
    const int g = k + 1 == m_group ? 0 : k + 1;
    m_group = g;
    qCDebug(lcUi, "gpidx = %d", g);
    update();
    emit chngroupchanged(g);
}

void outchn_delay_out_group::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(cellAt(event->pos()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void outchn_delay_out_group::paintEvent(QPaintEvent *)
{
    static const QColor kFill[3] = {QColor(255, 255, 255), QColor(217, 135, 48),
                                    QColor(177, 47, 0)};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    for (int k = 0; k < 3; ++k) {
        p.setBrush(m_group == k + 1 ? QBrush(kFill[k]) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(cellRect(k), 2, 2);
    }
}
