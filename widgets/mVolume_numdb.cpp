/*
 * Shows a dB value in an editable field with a unit beside it, and turns finished entries into
 * valueChanged_db. The field signals an entry with returnPressed, whether it was typed, wheeled or
 * stepped, and slot_numberenter() then reads the text, limits it and reports it. m_shown holds the
 * last accepted text and has to be updated along with the field, since a failed entry is restored
 * from it. setValue() only changes the text, so it reports nothing.
 */
#include "mVolume_numdb.h"

#include "WhiteText.h"
#include "mVolume_numdb_lineedit.h"

#include <QDoubleValidator>
#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace
{

void whiteText(QWidget *w)
{
    setWhiteText(w, {QPalette::Text, QPalette::WindowText});
}

} // namespace

mVolume_numdb::mVolume_numdb(QWidget *parent)
    : QLabel(parent), m_field(new mVolume_numdb_lineedit(this)), m_unit(new QLabel(this))
{
    // Wider than the default -40..6 range, so an entry such as 12 can be typed and is then limited
    // rather than blocked.
    auto *validator = new QDoubleValidator(-100.0, 100.0, 1, m_field);
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_field->setValidator(validator);
    m_field->setText(QStringLiteral("0.0"));
    m_field->setAlignment(Qt::AlignCenter);
    m_unit->setText(QStringLiteral("dB"));
    m_unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    whiteText(m_field);
    whiteText(m_unit);
    connect(m_field, &QLineEdit::returnPressed, this, &mVolume_numdb::slot_numberenter);
    connect(m_field, &mVolume_numdb_lineedit::focusIn, this, &mVolume_numdb::slot_focusIn);
}

void mVolume_numdb::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
    m_field->setRange(min, max);
}

void mVolume_numdb::setValue(float v)
{
    const float c = std::max(m_min, std::min(v, m_max));
    m_field->setText(QString::number(double(c), 'f', 1));
    m_shown = m_field->text();
}

void mVolume_numdb::slot_numberenter()
{
    bool ok = false;
    float v = m_field->text().toFloat(&ok);
    // An emptied or unreadable field is no value: what was shown comes back, nothing is sent.
    if (!ok || !std::isfinite(v)) {
        m_field->setText(m_shown);
        return;
    }
    // An entry within the range stays as typed and is sent unchanged.
    if (v >= m_min && v <= m_max) {
        m_shown = m_field->text();
        emit valueChanged_db(v);
        return;
    }
    // Gives the same result as the clamp in setValue(), even for a reversed range, where both
    // settle on m_min. With -40..6, an entry of 12 becomes 6.0.
    if (v > m_max)
        v = m_max < m_min ? m_min : m_max;
    else if (v < m_min)
        v = m_min;
    m_field->setText(QString::number(double(v), 'f', 1));
    m_shown = m_field->text();
    // Read back from the text so that the reported number equals the one decimal on display.
    emit valueChanged_db(m_field->text().toFloat());
}

void mVolume_numdb::slot_focusIn()
{
    emit focusIn();
}

void mVolume_numdb::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const int w = width(), h = height();
    const QRect field(int(0.05 * w), int(0.05 * h), int(0.6 * w), int(0.9 * h));
    m_field->setGeometry(field);
    m_unit->setGeometry(int(0.05 * w + 0.6 * w), field.y(), int(0.4 * w), field.height());

    // The largest Arial size at which "-40.0" still fits the number field.
    QFont font(QStringLiteral("Arial"));
    // Used when no size from 30 down to 9 fits, for example while the widget has no area. The loop
    // goes downwards, so the first fit is the largest.
    int chosen = 8;
    for (int px = 30; px >= 9; --px) {
        font.setPixelSize(px);
        const QRect r = QFontMetrics(font).boundingRect(QStringLiteral("-40.0"));
        if (r.width() < 0.6 * w && r.height() < 0.9 * h) {
            chosen = px;
            break;
        }
    }
    font.setPixelSize(chosen);
    m_field->setFont(font);
    m_unit->setFont(font);
}
