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
    float v = text().toFloat();
    const int delta = event->angleDelta().y();
    if (delta > 0)
        v = std::min(v + 0.1f, m_max);
    else if (delta < 0)
        v = std::max(v - 0.1f, m_min);
    setText(formatForStep(v, m_step));
    event->accept();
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
