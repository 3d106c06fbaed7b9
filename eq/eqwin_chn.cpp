/*
 * Paints a rounded button captioned with its one-based channel number and flips its checked state
 * on a left click. The signal carries only the index, so a receiver asks isChecked() for the
 * state, which is already the new one. setChecked() repaints without emitting, so code can restore
 * a state without hearing itself.
 */
#include "eqwin_chn.h"

#include "DesignScale.h"

#include <QMouseEvent>
#include <QPainter>

eqwin_chn::eqwin_chn(QWidget *parent) : QWidget(parent) {}

void eqwin_chn::setChecked(bool on)
{
    if (m_checked == on)
        return;
    m_checked = on;
    update();
}

void eqwin_chn::enterEvent(QEvent *)
{
    setCursor(Qt::PointingHandCursor);
}

void eqwin_chn::leaveEvent(QEvent *)
{
    setCursor(Qt::ArrowCursor);
}

void eqwin_chn::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_checked = !m_checked;
    emit selected(m_index);
    update();
}

void eqwin_chn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const float w = float(width()), h = float(height());
    const QRectF r(0.075f * w, 0.075f * h, w - 0.15f * w, h - 0.15f * h);
    p.setPen(Qt::NoPen);
    p.setBrush(m_checked ? m_colour : m_offColour);
    p.drawRoundedRect(r, 0.1 * h, 0.1 * h);
    QFont f = scaledFont(12);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("Ch%1").arg(m_index + 1));
}
