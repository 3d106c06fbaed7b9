#include "filterinput_lineedit.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>

QString formatForStep(float value, float step)
{
    const int decimals = step >= 1.0f ? 0 : (step >= 0.1f ? 1 : 2);
    return QString::number(double(value), 'f', decimals);
}

filterinput_lineedit::filterinput_lineedit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
}

void filterinput_lineedit::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
}

float filterinput_lineedit::value() const
{
    return text().toFloat();
}

void filterinput_lineedit::setValue(float v)
{
    // std::clamp needs min <= max; an owner's reversed range keeps min.
    v = std::max(m_min, std::min(v, m_max));
    setText(formatForStep(v, m_step));
}

void filterinput_lineedit::normalize()
{
    setValue(value());
}

void filterinput_lineedit::wheelEvent(QWheelEvent *event)
{
    if (!m_wheelEnabled)
        return;
    float v = value();
    const int delta = event->angleDelta().y();
    if (delta > 0)
        v = std::min(v + m_step, m_max);
    else if (delta < 0)
        v = std::max(v - m_step, m_min);
    setText(formatForStep(v, m_step));
    event->accept();
    emit valuechanged_wheel();
}

void filterinput_lineedit::keyPressEvent(QKeyEvent *event)
{
    if (!m_keysEnabled)
        return;
    setReadOnly(false);
    switch (event->key()) {
    case Qt::Key_Up:
        setValue(value() + m_step);
        emit valuechanged_wheel();
        break;
    case Qt::Key_Down:
        setValue(value() - m_step);
        emit valuechanged_wheel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setValue(value());
        emit valuechanged_wheel();
        emit keyPress_return(m_index);
        break;
    case Qt::Key_Left:
        emit keyPress_left(m_index);
        break;
    case Qt::Key_Right:
        emit keyPress_right(m_index);
        break;
    default:
        QLineEdit::keyPressEvent(event);
    }
    setReadOnly(true);
}

void filterinput_lineedit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focusIn();
}

void filterinput_lineedit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    setReadOnly(true);
}
