#include "mVolume_numdb_lineedit.h"

#include "filterinput_lineedit.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>

mVolume_numdb_lineedit::mVolume_numdb_lineedit(QWidget *parent) : QLineEdit(parent) {}

void mVolume_numdb_lineedit::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
}

float mVolume_numdb_lineedit::clamp(float v) const
{
    return std::max(m_min, std::min(v, m_max));
}

void mVolume_numdb_lineedit::setValue(float v)
{
    setText(formatForStep(clamp(v), m_step));
    emit returnPressed();
}

void mVolume_numdb_lineedit::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int notches = m_wheel.take(event);
    if (notches == 0)
        return;
    const float v = std::clamp(text().toFloat() + 0.1f * float(notches), m_min, m_max);
    setText(formatForStep(v, m_step));
    emit returnPressed();
}

void mVolume_numdb_lineedit::keyPressEvent(QKeyEvent *event)
{
    const float v = text().toFloat();
    switch (event->key()) {
    case Qt::Key_Up:
        setValue(v + m_step);
        return;
    case Qt::Key_Down:
        setValue(v - m_step);
        return;
    case Qt::Key_Return:
        setValue(v);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void mVolume_numdb_lineedit::focusInEvent(QFocusEvent *)
{
    emit focusIn();
}
