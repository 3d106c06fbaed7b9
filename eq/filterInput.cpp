/*
 * Edits one band's frequency, Q and gain directly in a paramfilter record that the caller owns and
 * must keep alive. setFilter() binds the record and refresh() copies it into the fields; an edit
 * travels back through the field's slot, which parses the text, stores the number and emits
 * paramsChanged. The index order 0 frequency, 1 Q, 2 gain is shared by the field array, the
 * settings table, the slot table and the key signals, so it must change in all of them together.
 */
#include "filterInput.h"

#include "DesignScale.h"
#include "ParamLimits.h"
#include "WhiteText.h"
#include "filterinput_lineedit.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <cmath>

filterInput::filterInput(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    m_title->setAlignment(Qt::AlignCenter);
    setWhiteText(m_title);
    struct Setting {
        float step, min, max;
    };
    const Setting settings[3] = {{1.0f, limits::kFrequency.min, limits::kFrequency.max},
                                 {limits::kQStep, limits::kQ.min, limits::kQ.max},
                                 {0.1f, limits::kGain.min, limits::kGain.max}};
    for (int i = 0; i < 3; ++i) {
        auto *f = new filterinput_lineedit(this);
        m_fields[i] = f;
        f->setIndex(i);
        f->setStep(settings[i].step);
        f->setRange(settings[i].min, settings[i].max);
        f->setAlignment(Qt::AlignCenter);
        connect(f, &filterinput_lineedit::keyPress_left, this, &filterInput::slot_keyPress_left);
        connect(f, &filterinput_lineedit::keyPress_right, this, &filterInput::slot_keyPress_right);
        connect(f, &filterinput_lineedit::keyPress_return, this,
                &filterInput::slot_keyPress_return);
    }
    // Each validator is a child of its field and is deleted with it.
    m_fields[0]->setValidator(new QIntValidator(0, int(limits::kFrequency.max), m_fields[0]));
    auto *q = new QDoubleValidator(0.3, 200.0, 1, m_fields[1]);
    // The default notation of QDoubleValidator would also accept exponents such as 1e1.
    q->setNotation(QDoubleValidator::StandardNotation);
    m_fields[1]->setValidator(q);
    auto *g = new QDoubleValidator(-20.0, 15.0, 1, m_fields[2]);
    g->setNotation(QDoubleValidator::StandardNotation);
    m_fields[2]->setValidator(g);
    void (filterInput::*updates[3])() = {&filterInput::slot_updatefreq, &filterInput::slot_updateqs,
                                         &filterInput::slot_updategain};
    // A field reports only values the user changed (typed, stepped, wheeled).
    for (int i = 0; i < 3; ++i)
        connect(m_fields[i], &filterinput_lineedit::valuechanged_wheel, this, updates[i]);
    // Below 100 Hz a band may sit on a fraction (31.5 Hz): it is shown as it is stored.
    m_fields[0]->setFractionBelow(100.0f);
}

// Fills the column with starting texts only; no record is written. Band 0 is titled "1", and an
// index outside the bands shows 1000 Hz instead of reading past the default table.
void filterInput::init(int fi)
{
    m_fi = fi;
    m_title->setText(QString::number(fi + 1));
    const float freq = fi >= 0 && fi < kEqBands ? kEqDefaultFreqs[fi] : 1000.0f;
    m_fields[0]->showValue(freq);
    m_fields[1]->setText(QStringLiteral("3.3"));
    m_fields[2]->setText(QStringLiteral("0"));
}

void filterInput::setFilter(int fi, paramfilter *pf)
{
    m_pf = pf;
    if (fi != m_fi)
        return;
    // While this is set the update slots return at once, so showing a record cannot write the
    // rounded texts back into it.
    m_updating = true;
    refresh();
    m_updating = false;
}

void filterInput::refresh()
{
    if (!m_pf)
        return;
    m_fields[0]->showValue(m_pf->freq);
    m_fields[1]->setText(QString::number(double(m_pf->Q), 'f', 1));
    // Q and gain are rounded to one decimal for display only; a bypassed channel shows 0.0 while G
    // keeps its value in the record.
    m_fields[2]->setText(QString::number(m_gainShowsZero ? 0.0 : double(m_pf->G), 'f', 1));
}

// Sets the mode and the lock but not the text: the field changes at the next refresh().
void filterInput::setGainShowsZero(bool on)
{
    m_gainShowsZero = on;
    m_fields[2]->setLocked(on);
}

void filterInput::setFixedFreq(bool on)
{
    filterinput_lineedit *f = m_fields[0];
    QPalette p = f->palette();
    p.setColor(QPalette::Text, on ? QColor(155, 155, 255) : QColor(Qt::white));
    f->setPalette(p);
    // The default frequency is only put in the field, not into the record. Switching the mode off
    // leaves that text standing until refresh() shows the stored frequency again.
    if (on && m_fi >= 0 && m_fi < kEqBands)
        f->showValue(kEqDefaultFreqs[m_fi]);
    f->setReadOnly(on);
    f->setLocked(on);
}

// Writes *value only on success, so callers may pass an uninitialised float as long as they stop
// on false. The finite test is needed because toFloat() accepts texts such as "nan" and "inf".
bool filterInput::read(int idx, float *value) const
{
    bool ok = false;
    const float v = m_fields[idx]->text().toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

void filterInput::slot_updatefreq()
{
    float v;
    // read() comes last, so v is set whenever the guard lets the code go on. An unreadable text
    // leaves the record as it was and reports nothing.
    if (m_updating || !m_pf || !read(0, &v))
        return;
    m_pf->freq = v;
    emit paramsChanged(m_fi, m_pf);
}

void filterInput::slot_updateqs()
{
    float v;
    if (m_updating || !m_pf || !read(1, &v))
        return;
    m_pf->Q = v;
    emit paramsChanged(m_fi, m_pf);
}

void filterInput::slot_updategain()
{
    float v;
    // A bypassed channel shows 0 dB in place of its gains; they are not there to be edited.
    if (m_updating || !m_pf || m_gainShowsZero || !read(2, &v))
        return;
    m_pf->G = v;
    emit paramsChanged(m_fi, m_pf);
}

// The field knows only its own index; the band index is added here so that the receiver can tell
// the columns apart.
void filterInput::slot_keyPress_left(int idx)
{
    emit keyPress_left(m_fi, idx);
}

void filterInput::slot_keyPress_right(int idx)
{
    emit keyPress_right(m_fi, idx);
}

// Return walks down the column, 0 to 1 to 2; from the gain field it leaves the column by a signal
// that carries the band index.
void filterInput::slot_keyPress_return(int idx)
{
    if (idx == 0 || idx == 1)
        m_fields[idx + 1]->setFocus(Qt::TabFocusReason);
    else
        emit keyPress_return(m_fi);
}

void filterInput::focusField(int idx)
{
    if (idx >= 0 && idx < 3)
        m_fields[idx]->setFocus(Qt::TabFocusReason);
}

// Four rows of a quarter height each, the title in row 0 and field k - 1 in row k. At a height of
// 200 px the frequency field starts at 2 + 50 = 52 and is 49 px high.
void filterInput::resizeEvent(QResizeEvent *)
{
    const float w = float(width()), h = float(height());
    QFont f = scaledFont(12, QStringLiteral("Microsoft YaHei"));
    m_title->setGeometry(int(0.01f * w), int(0.01f * h), int(0.99f * w), int(0.98f * 0.25f * h));
    m_title->setFont(f);
    for (int k = 1; k <= 3; ++k) {
        filterinput_lineedit *field = m_fields[k - 1];
        field->setGeometry(int(0.01f * w), int(0.01f * h + float(k) * 0.25f * h), int(0.99f * w),
                           int(0.98f * 0.25f * h));
        field->setFont(f);
    }
}
