/*
 * Edits a number by wheel, arrow keys or Return, and hands the result to the owner as text plus
 * returnPressed. Readable input is limited to the range and reformatted before the signal;
 * unreadable input is signalled with the text untouched, which lets the owner restore its own
 * value.
 */
#include "mVolume_numdb_lineedit.h"

#include "filterinput_lineedit.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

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
    float v;
    if (!readEntry(&v)) {
        emit returnPressed(); // the owner puts back what it showed
        return;
    }
    // From -39.9, two notches down reach -40.1, which is held at -40. The signal goes out even
    // when the value was already at the limit.
    setText(formatForStep(std::clamp(v + 0.1f * float(notches), m_min, m_max), m_step));
    emit returnPressed();
}

// An empty or unreadable entry steps from nothing: the owner restores its value instead.
bool mVolume_numdb_lineedit::readEntry(float *v) const
{
    bool ok = false;
    *v = text().toFloat(&ok);
    return ok && std::isfinite(*v);
}

void mVolume_numdb_lineedit::keyPressEvent(QKeyEvent *event)
{
    float v;
    const bool readable = readEntry(&v);
    // These keys never reach QLineEdit, so its validator does not decide whether returnPressed is
    // sent. Return and Enter pass the value through setValue() unchanged, which still limits and
    // reformats it.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!readable)
            emit returnPressed();
        else
            setValue(event->key() == Qt::Key_Up     ? v + m_step
                     : event->key() == Qt::Key_Down ? v - m_step
                                                    : v);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void mVolume_numdb_lineedit::focusInEvent(QFocusEvent *)
{
    emit focusIn();
}
