/*
 * Edits the microphone equaliser bands in paramStore().subinfo.mic_eq. The bands share one slot
 * for each kind of control; the slot finds its band through bandOf, stores the value and calls
 * SendMicEq for that band alone. The gain slider and gain field mirror each other with signals
 * blocked. When updateSubInfo arrives, syncDisplay reloads the bands through syncFilter without
 * sending anything back.
 */
#include "MicEQPanel.h"

#include "DesignScale.h"
#include "DoubleSpinBox.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "dspctrlservice.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
const char *const kCaptionKeys[3] = {"FREQ", "GAIN", "QS"};

// Gives a reference into the store, so the slots change the stored band through it; b must be a
// valid band index.
paramfilter &band(int b)
{
    return paramStore().subinfo.mic_eq[b];
}

DoubleSpinBox *makeField(QWidget *parent, double min, double max, int decimals, double step)
{
    auto *f = new DoubleSpinBox(parent);
    f->setKiloMode(false);
    f->setRange(min, max);
    f->setDecimals(decimals);
    f->setSingleStep(step);
    f->setAlignment(Qt::AlignCenter);
    return f;
}

// The clamp keeps the result within int: 3.0e9 gives 1000000, and the control's own range then
// narrows it further. NaN and infinity give 0.
int roundToInt(double v)
{
    return std::isfinite(v) ? int(std::lround(std::clamp(v, -1.0e6, 1.0e6))) : 0;
}
} // namespace

MicEQPanel::MicEQPanel(dspctrlservice *service, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_service(service)
{
    m_title->setAlignment(Qt::AlignCenter);
    // The loop variable is a reference to the pointer, so the new labels land in m_captions
    // itself.
    for (QLabel *&c : m_captions) {
        c = new QLabel(this);
        c->setAlignment(Qt::AlignCenter);
    }
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_captions[0], 0, 0);
    // Row 1 holds the gain sliders and has no caption, so the gain caption sits at row 2 beside
    // the number fields.
    grid->addWidget(m_captions[1], 2, 0);
    grid->addWidget(m_captions[2], 3, 0);
    for (int b = 0; b < kMicBands; ++b) {
        // A new spin box holds 0, so setting the range from 20 moves its value. That happens
        // before the connections below are made; otherwise building the panel would overwrite the
        // stored band and send it.
        m_freq[b] = makeField(this, 20.0, 20000.0, 0, 1.0);
        m_gainSlider[b] = new QSlider(Qt::Vertical, this);
        // The slider counts tenths of the gain, so -120 to 120 covers the field's -12.0 to 12.0.
        m_gainSlider[b]->setRange(-120, 120);
        // A drag is reported once, on release, so it causes a single send.
        m_gainSlider[b]->setTracking(false);
        m_gainSlider[b]->setPageStep(1);
        m_gain[b] = makeField(this, -12.0, 12.0, 1, 0.1);
        m_q[b] = makeField(this, 0.7, 9.0, 1, 1.0);
        grid->addWidget(m_freq[b], 0, b + 1, Qt::AlignCenter);
        grid->addWidget(m_gainSlider[b], 1, b + 1, Qt::AlignCenter);
        grid->addWidget(m_gain[b], 2, b + 1, Qt::AlignCenter);
        grid->addWidget(m_q[b], 3, b + 1, Qt::AlignCenter);
        connect(m_freq[b], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &MicEQPanel::_onFreqSpinBoxChanged);
        connect(m_gain[b], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &MicEQPanel::_onGainSpinBoxChanged);
        connect(m_gainSlider[b], &QSlider::valueChanged, this, &MicEQPanel::_onGainSliderChanged);
        connect(m_q[b], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &MicEQPanel::_onQsSpinBoxChanged);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addLayout(grid);
    connect(service, &dspctrlservice::updateSubInfo, this, &MicEQPanel::syncDisplay);
    retranslate();
    syncDisplay();
}

// Works only inside a slot called by a signal, since sender() is null in a direct call and band 0
// is then returned. It is a template because the rows hold either spin boxes or sliders.
template <typename W> int MicEQPanel::bandOf(W *const (&row)[kMicBands]) const
{
    for (int b = 0; b < kMicBands; ++b)
        if (sender() == row[b])
            return b;
    return 0;
}

void MicEQPanel::retranslate()
{
    m_title->setText(langText("MIC EQ"));
    for (int i = 0; i < 3; ++i)
        m_captions[i]->setText(langText(kCaptionKeys[i]));
}

void MicEQPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void MicEQPanel::syncFilter(int b)
{
    // The slot is public, so an index from outside is checked before it reaches the arrays.
    if (b < 0 || b >= kMicBands)
        return;
    const paramfilter &f = band(b);
    // All four controls are blocked, as their slots would otherwise write the shown, possibly
    // rounded or limited, values back to the store and send them.
    const QSignalBlocker a(m_freq[b]), c(m_gainSlider[b]), d(m_gain[b]), e(m_q[b]);
    m_freq[b]->setValue(roundToInt(f.freq));
    m_gainSlider[b]->setValue(roundToInt(double(f.G) * 10.0));
    m_gain[b]->setValue(std::isfinite(f.G) ? double(f.G) : 0.0);
    // A Q that is not finite is shown as 0.7, the lowest value the field accepts.
    m_q[b]->setValue(std::isfinite(f.Q) ? double(f.Q) : 0.7);
}

void MicEQPanel::syncDisplay()
{
    for (int b = 0; b < kMicBands; ++b)
        syncFilter(b);
}

void MicEQPanel::_onFreqSpinBoxChanged(double x)
{
    const int b = bandOf(m_freq);
    band(b).freq = float(x);
    m_service->SendMicEq(b);
}

void MicEQPanel::_onGainSpinBoxChanged(double x)
{
    const int b = bandOf(m_gain);
    // Values strictly between -0.1 and 0.1 become exactly 0, while 0.1 itself passes. The field is
    // corrected under a blocker so that this slot does not run a second time.
    if (x > -0.1 && x < 0.1) {
        const QSignalBlocker block(m_gain[b]);
        m_gain[b]->setValue(0.0);
        x = 0.0;
    }
    {
        const QSignalBlocker block(m_gainSlider[b]);
        // Rounding keeps a product that falls just short of a whole number at the right position;
        // -7.3 gives -73.
        m_gainSlider[b]->setValue(roundToInt(x * 10.0));
    }
    band(b).G = float(x);
    m_service->SendMicEq(b);
}

void MicEQPanel::_onGainSliderChanged(int a)
{
    const int b = bandOf(m_gainSlider);
    {
        const QSignalBlocker block(m_gain[b]);
        // Position 35 shows and stores a gain of 3.5.
        m_gain[b]->setValue(a / 10.0);
    }
    band(b).G = float(a) / 10.0f;
    m_service->SendMicEq(b);
}

void MicEQPanel::_onQsSpinBoxChanged(double x)
{
    const int b = bandOf(m_q);
    band(b).Q = float(x);
    m_service->SendMicEq(b);
}

void MicEQPanel::resizeEvent(QResizeEvent *event)
{
    // Design sizes are scaled again at each resize; the slider is 120 units tall against 35 for
    // the fields.
    QFont f = scaledFont(18);
    m_title->setFixedSize(scaleRect(0, 0, 500, 35).size());
    for (QLabel *c : m_captions) {
        c->setFixedSize(scaleRect(0, 0, 60, 35).size());
        c->setFont(f);
    }
    m_title->setFont(f);
    for (int b = 0; b < kMicBands; ++b) {
        m_freq[b]->setFixedSize(scaleRect(0, 0, 60, 35).size());
        m_gainSlider[b]->setFixedSize(scaleRect(0, 0, 60, 120).size());
        m_gain[b]->setFixedSize(scaleRect(0, 0, 60, 35).size());
        m_q[b]->setFixedSize(scaleRect(0, 0, 60, 35).size());
    }
    QWidget::resizeEvent(event);
}
