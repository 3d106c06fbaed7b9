/*
 * Turns drags and wheel notches into a dB value and draws the knob at the matching angle. The
 * value and the angle describe the same position: setValue() derives the angle from the value,
 * while a drag moves the angle first and derives the value from it. Only user input emits
 * valueChanged_db; setValue() stays silent so an owner can set the knob without an echo.
 */
#include "mVolume_knob.h"

#include "ResourceImages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

mVolume_knob::mVolume_knob(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    m_angle = angleFor(m_value);
}

void mVolume_knob::setRange(float min, float max)
{
    m_minValue = min;
    m_maxValue = max;
}

// Linear map from the value range to -60..240 degrees. With -40..6, a value of -17 is halfway and
// gives 90. An empty range returns the start angle instead of dividing by zero.
float mVolume_knob::angleFor(float value) const
{
    const float span = m_maxValue - m_minValue;
    if (!(span != 0.0f))
        return m_minAngle;
    return m_minAngle + (value - m_minValue) / span * (m_maxAngle - m_minAngle);
}

void mVolume_knob::setValue(float v)
{
    m_value = std::max(m_minValue, std::min(v, m_maxValue));
    m_angle = angleFor(m_value);
    update();
}

float mVolume_knob::pointerAngle(QPointF p) const
{
    const double dx = p.x() - width() / 2;
    const double dy = p.y() - height() / 2;
    return float(std::atan2(dx, dy) * 180.0 / M_PI + 180.0);
}

void mVolume_knob::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastMouseAngle = pointerAngle(event->pos());
        emit focusIn();
    }
}

void mVolume_knob::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking delivers moves with no button held too, and those must not turn the knob.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const float a = pointerAngle(event->pos());
    const float d = a - m_lastMouseAngle;
    // Stored even when the step is dropped, so the next move is measured from the new side of the
    // top.
    m_lastMouseAngle = a;
    // Crossing the top (0/360) would read as a whole turn: that move is dropped.
    const float step = std::fabs(d) > 180.0f ? 0.0f : -d;
    // Pointer angles fall as the mouse goes clockwise, hence the negated difference. Moving from
    // 180 to 170 adds 10 degrees, which is about 1.5 dB over a 46 dB range. Working with
    // differences keeps the knob from jumping to the pointer on a press.
    m_angle = std::max(m_minAngle, std::min(m_angle + step, m_maxAngle));
    m_value =
        m_minValue + (m_angle - m_minAngle) / (m_maxAngle - m_minAngle) * (m_maxValue - m_minValue);
    update();
    emit valueChanged_db(m_value);
}

void mVolume_knob::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int notches = m_wheel.take(event);
    if (notches == 0)
        return;
    setValue(std::clamp(m_value + 0.1f * float(notches), m_minValue, m_maxValue));
    emit valueChanged_db(m_value);
}

void mVolume_knob::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2, height() / 2);
    const int r = std::min(width(), height()) / 2;
    p.setPen(QPen(QColor(66, 66, 66), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawEllipse(QPoint(0, 0), r, r);
    m_value = std::max(m_minValue, std::min(m_value, m_maxValue));
    // Must follow the translate, so that the image turns about the widget's centre.
    p.rotate(double(m_angle));
    const QPixmap knob = resImage(QStringLiteral("Common/switch.png"));
    p.drawPixmap(QRect(-r, -r, 2 * r, 2 * r), knob, QRect(0, 0, 150, 150));
}
