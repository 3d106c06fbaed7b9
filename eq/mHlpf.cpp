/*
 * Edits one crossover in place in a record the caller owns. In that record enable holds the slope
 * index and Q encodes the type. A user's edit reaches one of three slots, which stores the value
 * first, then emits linkx_freqslope if the channel is linked, then filterChanged, so receivers of
 * both signals find the new value behind the pointer. updateShow() goes the other way, from record
 * to widgets, with m_updating set so that the combo signals it causes are not reported.
 */
#include "mHlpf.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "WhiteText.h"
#include "filterinput_lineedit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QIntValidator>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace
{
const char *const kCaptionKeys[3] = {"freq", "type", "slop"};

} // namespace

mHlpf::mHlpf(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_freq(new filterinput_lineedit(this)),
      m_type(new QComboBox(this)), m_slope(new QComboBox(this))
{
    m_title->setAlignment(Qt::AlignCenter);
    setWhiteText(m_title);
    for (QLabel *&c : m_captions) {
        c = new QLabel(this);
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setWhiteText(c);
    }
    // Must follow the loop above, since it writes to the captions created there.
    retranslate();
    m_freq->setStep(1.0f);
    m_freq->setRange(0.0f, 24000.0f);
    m_freq->setValidator(new QIntValidator(0, 240000, m_freq));
    m_freq->setAlignment(Qt::AlignCenter);
    m_freq->setText(QStringLiteral("20000"));
    m_type->addItems(
        {QStringLiteral("Butter_W"), QStringLiteral("Bessel"), QStringLiteral("Linkw-Rilay")});
    m_slope->addItem(QStringLiteral("OFF"));
    // The item's position is the slope value kept in the record: 0 is OFF and item 4 reads "24
    // db".
    for (int s = 1; s <= 8; ++s)
        m_slope->addItem(QStringLiteral("%1 db").arg(6 * s));

    // Connected after the combos are filled, because adding the first items to an empty combo
    // selects one and emits currentIndexChanged.
    connect(m_freq, &QLineEdit::returnPressed, this, &mHlpf::slot_updatefreq);
    connect(m_freq, &filterinput_lineedit::valuechanged_wheel, this, &mHlpf::slot_updatefreq);
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &mHlpf::slot_typeChanged);
    connect(m_slope, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &mHlpf::slot_slopeChanged);
}

void mHlpf::setFilter(int fi, paramfilter *filter)
{
    m_filterIndex = fi;
    setFilter(filter);
}

// Keeps the filter index set earlier, which the signals go on carrying. A null filter is allowed:
// the widgets then keep their contents and edits are ignored.
void mHlpf::setFilter(paramfilter *filter)
{
    m_filter = filter;
    updateShow();
}

void mHlpf::setTitle(const QString &title)
{
    m_title->setText(title);
}

void mHlpf::retranslate()
{
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker block(m_captions[i]);
        m_captions[i]->setText(langText(kCaptionKeys[i]));
        fitTextFont(m_captions[i], scaledFont(15));
    }
}

// A channel counts as linked through a Link X group or a BTL pair. The range test must come first,
// as the channel indexes both arrays.
bool mHlpf::linked() const
{
    if (m_channel < 0 || m_channel >= kChannels)
        return false;
    const ParamStore &s = paramStore();
    return s.linkX[m_channel] != 0 || s.btlPair[m_channel] != 0;
}

// A slope or type the combos have no item for (only a device sends one) shows an empty combo
// and stays in the record as it came.
void mHlpf::updateShow()
{
    if (!m_filter)
        return;
    m_updating = true;
    const float en = m_filter->enable;
    // The range is tested before int(), since converting NaN or a huge float to int is undefined.
    // An enable of 4.0 selects item 4, "24 db"; -1.0 selects nothing.
    m_slope->setCurrentIndex(
        std::isfinite(en) && en >= 0.0f && en <= float(limits::kSlopes) ? int(en) : -1);
    qCDebug(lcEq, "mHlpf::updateShow()->filter->enable=%f", double(en));
    // Shown in whole hertz: a stored 80.4 appears as 80.
    m_freq->setText(QString::number(double(m_filter->freq), 'f', 0));
    const int type = crossoverType(m_filter->Q);
    m_type->setCurrentIndex(type <= 2 ? type : -1);
    m_updating = false;
}

// Empty text, or a number too large for int, counts as 0 and is then raised to the lower frequency
// limit. The field is rewritten only when the limits changed the value, so the text and the record
// agree afterwards.
void mHlpf::slot_updatefreq()
{
    if (!m_filter)
        return;
    bool ok = false;
    int v = m_freq->text().toInt(&ok, 10);
    if (!ok)
        v = 0;
    const int lo = int(limits::kFrequency.min), hi = int(limits::kFrequency.max);
    if (v < lo || v > hi) {
        v = std::clamp(v, lo, hi);
        m_freq->setText(QString::number(v));
    }
    m_filter->freq = float(v);
    if (linked() && !m_updating)
        emit linkx_freqslope(m_channel, m_filterIndex);
    if (!m_updating)
        emit filterChanged(m_filterIndex, m_filter);
    qCDebug(lcEq, "slot_updatefreq-> freq=%d", v);
}

// While the editor only shows a channel, the canonical values are written back but nothing is
// reported: showing a channel must not carry its crossover to the linked channels.
void mHlpf::slot_typeChanged(int index)
{
    // Index -1 means updateShow() found no matching item and emptied the combo. Returning here is
    // what keeps the unknown value in the record.
    if (!m_filter || index < 0)
        return;
    // Stores the code that updateShow() turns back into an item index with crossoverType().
    m_filter->Q = crossoverQ(index);
    if (linked() && !m_updating)
        emit linkx_freqslope(m_channel, m_filterIndex);
    if (!m_updating)
        emit filterChanged(m_filterIndex, m_filter);
}

void mHlpf::slot_slopeChanged(int index)
{
    if (!m_filter || index < 0)
        return;
    // The index itself is the stored slope: "36 db" is item 6 and is stored as 6.0, OFF as 0.0.
    m_filter->enable = float(index);
    if (linked() && !m_updating)
        emit linkx_freqslope(m_channel, m_filterIndex);
    if (!m_updating)
        emit filterChanged(m_filterIndex, m_filter);
    qCDebug(lcEq, "slot_slopeChanged: di=%d", index);
}

void mHlpf::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // QPainter's outline is one pixel larger than the given size, so in a 100 px wide widget it
    // covers columns 0 to 98.
    p.drawRect(0, 0, width() - 2, height() - 2);
}

void mHlpf::resizeEvent(QResizeEvent *)
{
    const double w = toDesignX(width());
    // A fifth of the design height per row leaves room for the title, three rows and the gaps.
    // With a height of 150, e is 30: the title starts at 6, the rows at 36, 72 and 108, and the
    // last one ends at 138.
    const int e = int(toDesignY(height()) / 5);
    QFont title = scaledFont(18);
    QFont f = scaledFont(15);
    m_title->setGeometry(scaleRect(0, 6, w, e));
    m_title->setFont(title);
    QWidget *fields[3] = {m_freq, m_type, m_slope};
    for (int r = 0; r < 3; ++r) {
        const int y = e + 6 + r * (e + 6);
        // The selectors take what the captions leave: "Linkw-Rilay" needs the width.
        m_captions[r]->setGeometry(scaleRect(0, y, 54, e));
        fitTextFont(m_captions[r], f);
        fields[r]->setGeometry(scaleRect(57, y, 114, e));
        fields[r]->setFont(f);
    }
    fitComboFont(m_type, 15);
    fitComboFont(m_slope, 15);
}
