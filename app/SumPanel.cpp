/*
 * Keeps one take per measured output and compares two of them, as measured and with a trial delay
 * and polarity on the second. Takes come in through add(); both output boxes lead to chosen(),
 * which puts the trial back to the measured state, while the delay box and the polarity switch
 * lead straight to redraw(), which works out the losses, curves and verdict from the stored takes.
 * The trial never alters a take: the button only emits send() with the values tried, and acting on
 * them is left to the receiver.
 */
#include "SumPanel.h"

#include "LanguageManager.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "Smoothing.h"
#include "SumView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

SumPanel::SumPanel(QWidget *parent)
    : QWidget(parent), m_a(new QComboBox(this)), m_b(new QComboBox(this)),
      m_delay(new QDoubleSpinBox(this)),
      m_invert(new QCheckBox(langText("norva.ui.sumInvert"), this)),
      m_send(new QPushButton(langText("norva.ui.sumSend"), this)), m_verdict(new QLabel(this)),
      m_view(new SumView(this))
{
    // Two rows, so a laptop's narrow window holds them.
    auto *row = new QHBoxLayout;
    row->addWidget(m_a);
    row->addWidget(new QLabel(QStringLiteral("+"), this));
    row->addWidget(m_b);
    row->addStretch();
    auto *tried = new QHBoxLayout;
    m_delayLabel = new QLabel(this);
    tried->addWidget(m_delayLabel);
    tried->addWidget(m_delay);
    tried->addWidget(m_invert);
    tried->addStretch();
    tried->addWidget(m_send);
    // Sized for a label of their own, not the longest one: the window stays narrow.
    for (QComboBox *c : {m_a, m_b}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(14);
    }
    m_delay->setDecimals(2);
    m_delay->setSingleStep(0.05);
    m_delay->setSuffix(QStringLiteral(" ms"));
    m_delay->setToolTip(langText("norva.ui.sumDelayTip"));
    m_send->setToolTip(langText("norva.ui.sumSendTip"));
    m_verdict->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addLayout(tried);
    layout->addWidget(m_verdict);
    layout->addWidget(m_view, 1);
    connect(m_a, qOverload<int>(&QComboBox::currentIndexChanged), this, &SumPanel::chosen);
    connect(m_b, qOverload<int>(&QComboBox::currentIndexChanged), this, &SumPanel::chosen);
    connect(m_delay, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &SumPanel::redraw);
    connect(m_invert, &QCheckBox::toggled, this, &SumPanel::redraw);
    connect(m_send, &QPushButton::clicked, this, [this] {
        const int b = m_b->currentData().toInt();
        if (!m_takes.contains(b))
            return;
        const Take &t = m_takes[b];
        // The switch is relative to the polarity the take was measured with: ticked, it turns a
        // phase of 0 into 180 and one of 180 into 0; unticked, the measured phase goes out
        // unchanged.
        emit send(b, m_delay->value(),
                  m_invert->isChecked() ? (t.phase == 0.0f ? 180.0f : 0.0f) : t.phase);
    });
    // Puts the panel into its waiting state, controls disabled and the prompt shown. It comes last
    // because it reaches the delay label, the verdict and the view.
    chosen();
}

void SumPanel::clear()
{
    m_takes.clear();
    // Emptying the boxes could otherwise fire chosen() halfway through; with their signals held
    // back it runs once, below.
    const QSignalBlocker a(m_a), b(m_b);
    m_a->clear();
    m_b->clear();
    chosen();
}

void SumPanel::add(int ci, const TakeResult &result, double delayMs, float phase)
{
    // Takes are put on one common frequency grid, because redraw() adds two responses point by
    // point.
    PairSum::Response h =
        PairSum::fromMeasurement(result.response, result.arrivalMs, PairSum::grid());
    if (h.h.empty())
        return;
    m_takes[ci] = Take{std::move(h), delayMs, phase};
    const QString name = outputLabel(ci, working().chn[ci].name_type);
    {
        const QSignalBlocker a(m_a), b(m_b);
        m_a->addItem(name, ci);
        m_b->addItem(name, ci);
        // The first two measured, to start with.
        if (m_b->count() == 2)
            m_b->setCurrentIndex(1);
    }
    chosen();
}

// A new pair starts from the second output's delay and polarity as measured; its delay may go
// where the amplifier's delay may.
void SumPanel::chosen()
{
    const int b = m_b->currentData().toInt();
    // Comparing the box positions also rules out two empty boxes, both at -1, where currentData()
    // reads as 0, the first output's index.
    const bool two = m_takes.contains(m_a->currentData().toInt()) && m_takes.contains(b) &&
                     m_a->currentIndex() != m_b->currentIndex();
    const QSignalBlocker d(m_delay), i(m_invert);
    if (two) {
        // The range goes first, because setValue() clamps to the range in force.
        m_delay->setRange(double(limits::kDelay.min), double(limits::kDelay.max));
        m_delay->setValue(m_takes[b].delayMs);
    }
    m_invert->setChecked(false);
    // Which output the delay and the switch are for.
    m_delayLabel->setText(langText("norva.ui.sumDelay").arg(b + 1));
    for (QWidget *w : std::initializer_list<QWidget *>{m_delay, m_invert, m_send})
        w->setEnabled(two);
    redraw();
}

void SumPanel::redraw()
{
    const int ai = m_a->currentData().toInt(), bi = m_b->currentData().toInt();
    // Checked before the lookups below, since operator[] on the map would insert an empty take for
    // a missing key.
    if (!m_takes.contains(ai) || !m_takes.contains(bi) || ai == bi) {
        m_tried = m_measured = PairSum::Loss();
        m_verdict->setText(langText("norva.ui.sumChoose"));
        m_view->setCurves({}, 0, 0, QString());
        return;
    }
    // The stored response already holds the delay it was measured with, so only the difference is
    // applied: measured at 2.00 ms and tried at 2.35 ms, the second output is shifted by 0.35 ms.
    const Take &a = m_takes[ai], &b = m_takes[bi];
    // What the second plays as tried: its delay moved from where it was measured, maybe turned.
    const PairSum::Response tried =
        PairSum::shifted(b.h, m_delay->value() - b.delayMs, 0.0, m_invert->isChecked());
    m_tried = PairSum::loss(a.h, tried);
    m_measured = PairSum::loss(a.h, b.h);
    // Smoothing is for the drawn curves only; the losses above come from the unsmoothed responses.
    auto curve = [](const PairSum::Response &r) {
        Smoothing sixth;
        sixth.n = 6;
        return smoothed(PairSum::toMeasurement(r), sixth);
    };
    // The copy supplies the grid; its values are then replaced by summed magnitudes, so 1 and 1
    // give 2 whatever their phases, where the real sum could fall to 0.
    PairSum::Response ideal = a.h;
    for (size_t i = 0; i < ideal.h.size(); ++i)
        ideal.h[i] = std::abs(a.h.h[i]) + std::abs(tried.h[i]);
    const QString an = m_a->currentText(), bn = m_b->currentText();
    // Later curves are painted over earlier ones, so the sum as tried comes last. Without a valid
    // loss the band goes in as 0 to 0, which the view leaves unshaded.
    m_view->setCurves(
        {{curve(a.h), an, QColor(90, 180, 255)},
         {curve(tried), bn, QColor(120, 220, 140)},
         {curve(PairSum::sum(a.h, b.h)), langText("norva.ui.sumMeasured"), QColor(150, 150, 150),
          true},
         {curve(ideal), langText("norva.ui.sumIdeal"), QColor(240, 240, 240), true},
         {curve(PairSum::sum(a.h, tried)), langText("norva.ui.sumTogether"), QColor(255, 170, 40)}},
        m_tried.ok ? m_tried.lo : 0, m_tried.ok ? m_tried.hi : 0,
        langText("norva.ui.sumTitle")
            .arg(an, bn)
            .arg(m_tried.worst, 0, 'f', 1)
            .arg(m_tried.mean, 0, 'f', 1));
    m_verdict->setText(m_tried.ok ? langText("norva.ui.sumVerdict")
                                        .arg(m_tried.worst, 0, 'f', 1)
                                        .arg(m_tried.mean, 0, 'f', 1)
                                        .arg(m_measured.worst, 0, 'f', 1)
                                        .arg(m_measured.mean, 0, 'f', 1)
                                  : langText("norva.ui.sumApart"));
}
