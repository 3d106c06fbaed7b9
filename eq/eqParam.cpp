/*
 * Lays out one column per EQ band and keeps its number fields, gain slider and switch in step with
 * the band record. A change in one widget arrives at a slot here, which updates the record or the
 * sibling widget and passes the change on by signal. The records belong to the caller and are
 * edited in place, so setBands and setChannel must both follow a channel change; without records
 * the slider and switch slots do nothing.
 */
#include "eqParam.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "WhiteText.h"
#include "filterEnable.h"
#include "filterGain.h"
#include "filterInput.h"

#include <QDebug>
#include <QLabel>
#include <algorithm>
#include <cmath>

eqParam::eqParam(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (QLabel *&l : m_labels) {
        l = new QLabel(this);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setWhiteText(l);
    }
    // Touches only the labels, so it can run before the band widgets exist.
    retranslate();
    for (int i = 0; i < kEqBands; ++i) {
        m_inputs[i] = new filterInput(this);
        m_gains[i] = new filterGain(this);
        m_enables[i] = new filterEnable(this);
        connect(m_inputs[i], &filterInput::paramsChanged, this, &eqParam::slot_paramsChanged_input);
        connect(m_inputs[i], &filterInput::keyPress_left, this, &eqParam::slot_keyPress_left);
        connect(m_inputs[i], &filterInput::keyPress_right, this, &eqParam::slot_keyPress_right);
        connect(m_inputs[i], &filterInput::keyPress_return, this, &eqParam::slot_focusNextGroup);
        connect(m_gains[i], &filterGain::gainchanged, this, &eqParam::slot_gainChanged);
        connect(m_enables[i], &filterEnable::enableChanged, this, &eqParam::slot_enableChanged);
        m_inputs[i]->init(i);
        m_gains[i]->setIndex(i);
        m_enables[i]->setIndex(i);
        m_enables[i]->setCursor(Qt::PointingHandCursor);
        // The signals are already connected, but m_bands is still null, so a change reported from
        // here is dropped by slot_enableChanged.
        m_enables[i]->setOn(true);
    }
}

void eqParam::retranslate()
{
    // The labels are right-aligned; the trailing spaces hold the text off the bands.
    const QString gap = QStringLiteral("  ");
    m_labels[0]->setText(langText("id") + gap);
    m_labels[1]->setText(langText("freq") + gap);
    m_labels[2]->setText(langText("q") + gap);
    m_labels[3]->setText(langText("db") + gap);
    m_labels[4]->setText(QStringLiteral("+12  "));
    m_labels[5]->setText(QStringLiteral("0  "));
    m_labels[6]->setText(QStringLiteral("-12  "));
    m_labels[7]->setText(langText("work") + gap);
    for (QLabel *l : m_labels)
        fitTextFont(l, scaledFont(14, QStringLiteral("Microsoft YaHei")));
}

// A bridged pair counts as linked just like a Link EQ group. The range check protects the array
// reads below it.
bool eqParam::linked() const
{
    if (m_channel < 0 || m_channel >= kChannels)
        return false;
    const ParamStore &s = paramStore();
    return s.linkEQ[m_channel] != 0 || s.btlPair[m_channel] != 0;
}

// Changes what the fields and sliders show; no band record is written here.
void eqParam::setBypass(bool on)
{
    for (int i = 0; i < kEqBands; ++i) {
        m_inputs[i]->setGainShowsZero(on);
        m_gains[i]->setBypass(on);
    }
}

void eqParam::setFixedFreq(bool on)
{
    for (filterInput *in : m_inputs) {
        in->setFixedFreq(on);
        in->refresh();
    }
}

// The record comes with the signal and is not looked up through m_bands. Only the slider is
// updated, as the fields are where the change came from.
void eqParam::slot_paramsChanged_input(int fi, paramfilter *pf)
{
    if (fi < 0 || fi >= kEqBands || !pf)
        return;
    if (linked())
        emit linkeq_filter(m_channel, fi);
    m_gains[fi]->setGain(pf->G, pf->enable > 0.0f);
    qCDebug(lcEq, "slot_paramsChanged_input-> fi=%d", fi);
    emit paramsChanged(fi, pf);
}

void eqParam::slot_gainChanged(int fi, float g)
{
    paramfilter *pf = fi >= 0 && fi < kEqBands ? band(fi) : nullptr;
    if (!pf)
        return;
    qCDebug(lcEq, "slot_gainChanged-> fi=%d, g=%2f, params.G=%2f", fi, double(g), double(pf->G));
    // Stored before the signals go out, so directly connected receivers read the new gain from the
    // record.
    pf->G = g;
    if (linked())
        emit linkeq_filter(m_channel, fi);
    m_inputs[fi]->setFilter(fi, pf);
    emit paramsChanged(fi, pf);
    emit gainChanged(fi, g);
}

void eqParam::slot_enableChanged(int fi, bool en)
{
    paramfilter *pf = fi >= 0 && fi < kEqBands ? band(fi) : nullptr;
    if (!pf)
        return;
    // The switch is kept as a float in the record, and readers test it with > 0.
    pf->enable = en ? 1.0f : 0.0f;
    m_gains[fi]->setGain(pf->G, en);
    qCDebug(lcEq, "slot_enableChanged-> fi=%d", fi);
    emit paramsChanged(fi, pf);
    emit enableChanged(fi, en);
    if (linked())
        emit linkeq_filter(m_channel, fi);
}

void eqParam::slot_keyPress_left(int arg, int idx)
{
    // The first band has no left neighbour and keeps the focus.
    if (arg >= 1 && arg < kEqBands)
        m_inputs[arg - 1]->focusField(idx);
}

void eqParam::slot_keyPress_right(int arg, int idx)
{
    // Wraps around: with 31 bands, band 30 leads to (30 + 1) % 31 = 0. The field index stays the
    // same, so the focus moves along one row.
    if (arg >= 0 && arg < kEqBands)
        m_inputs[(arg + 1) % kEqBands]->focusField(idx);
}

void eqParam::slot_focusNextGroup(int arg)
{
    if (arg >= 0 && arg < kEqBands)
        m_inputs[(arg + 1) % kEqBands]->focusField(0);
}

void eqParam::resizeEvent(QResizeEvent *)
{
    const float W = float(width()), H = float(height());
    // One column for the labels and 31 for the bands. At a width of 1280 a column is 40 wide, so
    // band 0 starts at x = 40 and band 30 at 1240.
    const float d = W / 32.0f;
    const float b = 0.29f * H;
    const float top = 0.06f * b;
    QFont f = scaledFont(14, QStringLiteral("Microsoft YaHei"));
    // The first four labels share the height of the fields, the next three mark the slider's
    // scale, and the last names the switch.
    const float labelY[8] = {top,       top + b / 4, top + 2 * b / 4, top + 3 * b / 4,
                             0.35f * H, 0.58f * H,   0.81f * H,       0.89f * H};
    for (int i = 0; i < 8; ++i) {
        m_labels[i]->setGeometry(int(0.01f * d), int(labelY[i]), int(0.99f * d),
                                 int(0.25f * b * 0.88f));
        fitTextFont(m_labels[i], f);
    }
    // Sliders start below the fields with a gap of 0.2 b. At a height of 500, b is 145 and top
    // 8.7, which puts them at 182.
    const float B = 1.2f * b + top;
    for (int k = 0; k < kEqBands; ++k) {
        const int x = int(0.01f * d + float(k + 1) * d);
        m_inputs[k]->setGeometry(x, int(top), int(0.99f * d), int(b));
        m_gains[k]->setGeometry(x, int(B), int(d), int(0.5f * H));
        m_enables[k]->setGeometry(x, int(B + 1.01f * 0.5f * H), int(0.99f * d), int(0.12f * H));
    }
}
