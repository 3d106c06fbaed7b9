/*
 * A left click flips the lamp and reports the new state with the band index; setOn() only stores
 * and repaints, so loading a state emits nothing.
 */
#include "filterEnable.h"

#include <QMouseEvent>
#include <QPainter>

filterEnable::filterEnable(QWidget *parent) : QWidget(parent) {}

void filterEnable::setOn(bool on)
{
    m_on = on;
    update();
}

void filterEnable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_on = !m_on;
    emit enableChanged(m_index, m_on);
    update();
}

void filterEnable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2, height() / 2);
    p.setPen(QPen(m_on ? m_onPen : m_offPen, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(m_on ? m_onFill : m_offFill);
    // Sized by the height alone: 100 px gives a radius of 23.
    const double r = 0.46 * height() / 2;
    p.drawEllipse(QPointF(0, 0), r, r);
}
