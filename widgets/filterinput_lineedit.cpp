#include "filterinput_lineedit.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

QString formatForStep(float value, float step)
{
    const int decimals = step >= 1.0f ? 0 : (step >= 0.1f ? 1 : 2);
    return QString::number(double(value), 'f', decimals);
}

filterinput_lineedit::filterinput_lineedit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    // Any text the owner shows is the stored value again: nothing left for Enter to commit,
    // and what an unreadable entry falls back to.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_inUserEdit) {
            m_userChanged = false;
            m_shown = text;
        }
    });
}

QString filterinput_lineedit::format(float v) const
{
    if (std::isfinite(v) && v < m_fractionBelow && v != std::trunc(v))
        return QString::number(double(v), 'f', 1);
    return formatForStep(v, m_step);
}

void filterinput_lineedit::showValue(float v)
{
    setText(format(v));
}

void filterinput_lineedit::commitUserValue(float v, bool clampBoth)
{
    m_inUserEdit = true;
    if (clampBoth)
        setValue(v);
    else
        showValue(v);
    m_inUserEdit = false;
    m_shown = text();
    m_userChanged = true;
    emit valuechanged_wheel();
    m_userChanged = false;
}

void filterinput_lineedit::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
}

bool filterinput_lineedit::readable(const QString &text, float *v)
{
    bool ok = false;
    *v = text.toFloat(&ok);
    return ok && std::isfinite(*v);
}

float filterinput_lineedit::value() const
{
    float v;
    if (readable(text(), &v) || readable(m_shown, &v))
        return v;
    return 0.0f;
}

bool filterinput_lineedit::entryReadable() const
{
    float v;
    return readable(text(), &v);
}

void filterinput_lineedit::restoreShown()
{
    setText(m_shown); // as the owner's own text: nothing is committed
}

void filterinput_lineedit::setValue(float v)
{
    // std::clamp needs min <= max; an owner's reversed range keeps min.
    v = std::max(m_min, std::min(v, m_max));
    setText(format(v));
}

void filterinput_lineedit::normalize()
{
    setValue(value());
}

void filterinput_lineedit::wheelEvent(QWheelEvent *event)
{
    if (!m_wheelEnabled || m_locked)
        return;
    event->accept();
    const int notches = m_wheel.take(event);
    if (notches == 0)
        return;
    // Only the end the wheel moves towards limits it: a value below the range is not lifted.
    const float v = value() + m_step * float(notches);
    commitUserValue(notches > 0 ? std::min(v, m_max) : std::max(v, m_min), false);
}

void filterinput_lineedit::keyPressEvent(QKeyEvent *event)
{
    if (!m_keysEnabled)
        return;
    switch (event->key()) {
    case Qt::Key_Up:
        if (!m_locked)
            commitUserValue(value() + m_step);
        break;
    case Qt::Key_Down:
        if (!m_locked)
            commitUserValue(value() - m_step);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter walks on; it commits only what the user changed, so walking through the
        // fields never rewrites a value with its rounded display.
        // An empty or unreadable entry is no value: what was shown comes back, nothing is sent.
        if (m_userChanged && !m_locked) {
            if (entryReadable())
                commitUserValue(value());
            else
                restoreShown();
        }
        emit keyPress_return(m_index);
        break;
    case Qt::Key_Left:
        emit keyPress_left(m_index);
        break;
    case Qt::Key_Right:
        emit keyPress_right(m_index);
        break;
    default: {
        if (m_locked) {
            setReadOnly(true);
            QLineEdit::keyPressEvent(event); // read-only: copying and selecting still work
            break;
        }
        const QString before = text();
        setReadOnly(false);
        m_inUserEdit = true;
        QLineEdit::keyPressEvent(event);
        m_inUserEdit = false;
        setReadOnly(true);
        if (text() != before)
            m_userChanged = true;
    }
    }
}

void filterinput_lineedit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focusIn();
}

void filterinput_lineedit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (m_userChanged && !entryReadable())
        restoreShown();
    setReadOnly(true);
}
