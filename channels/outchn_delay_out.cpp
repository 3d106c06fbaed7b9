/*
 * Edits one channel record through a row of cells, with the record as the source of what the row
 * shows. A delay edit, from the slider or the millisecond field, writes the record, calls refresh
 * to bring the other views of the delay into line, and then emits the change as a delta. The
 * m_updating flag keeps refresh from being taken for a new edit. Phase goes to the record too,
 * while the chosen group is kept in the row alone.
 */
#include "outchn_delay_out.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "filterinput_lineedit.h"
#include "outchn_delay_out_group.h"

#include <QDebug>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace
{
// Design widths of the six columns, set one unit apart, so they start at 0, 140, 201, 562, 623 and
// 703. The first five match the header row's widths, which keeps the captions over their cells.
const int kWidths[6] = {139, 60, 360, 60, 79, 147};

} // namespace

outchn_delay_out::outchn_delay_out(QWidget *parent)
    : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)), m_phase(new QPushButton(this)),
      m_groupSel(new outchn_delay_out_group(this))
{
    for (filterinput_lineedit *&f : m_fields) {
        f = new filterinput_lineedit(this);
        f->setAlignment(Qt::AlignCenter);
        f->setReadOnly(true);
        f->setWheelEnabled(false);
        f->setKeysEnabled(false);
        // The slider, phase button and group selector were created first, so a new field would
        // cover them; lowering it leaves fields 2, 4 and 5 as backgrounds behind them.
        f->lower();
    }
    filterinput_lineedit *ms = m_fields[1];
    ms->setReadOnly(false);
    ms->setWheelEnabled(true);
    ms->setKeysEnabled(true);
    ms->setRange(0.0f, 10.0f);
    ms->setStep(0.01f);
    m_fields[3]->setFocusPolicy(Qt::NoFocus);
    m_fields[0]->setFocusPolicy(Qt::NoFocus);

    // One step is 0.01 ms, so 1000 is the same 10 ms limit as the field's.
    m_slider->setRange(0, 1000);
    m_slider->setSingleStep(2);
    m_phase->setCheckable(true);
    m_phase->setObjectName(QStringLiteral("phaseBtn"));
    m_phase->setText(phaseText(0.0f));
    m_phase->setCursor(Qt::PointingHandCursor);

    connect(ms, &filterinput_lineedit::valuechanged_wheel, this, &outchn_delay_out::slot_mschanged);
    connect(ms, &QLineEdit::returnPressed, this, &outchn_delay_out::slot_mschanged);
    connect(m_fields[3], &QLineEdit::returnPressed, this, &outchn_delay_out::slot_cmchanged);
    connect(m_slider, &QSlider::valueChanged, this, &outchn_delay_out::slot_delaychanged);
    connect(m_phase, &QPushButton::clicked, this, &outchn_delay_out::slot_phasechanged);
    connect(m_groupSel, &outchn_delay_out_group::chngroupchanged, this,
            &outchn_delay_out::slot_chngroupchanged);
    retranslate();
}

// The row keeps the pointer, so the record must stay valid until another one is set.
void outchn_delay_out::setChannel(gcsx_chn *record, int index)
{
    m_record = record;
    m_index = index;
    refresh();
}

void outchn_delay_out::retranslate()
{
    m_speakerNames = speakerPositionNames();
    refresh();
}

void outchn_delay_out::refresh()
{
    if (!m_record)
        return;
    // setValue below emits valueChanged, which would run slot_delaychanged and write the truncated
    // slider position over the exact delay, 0.295 ms becoming 0.29.
    m_updating = true;
    const int type = m_record->name_type;
    m_fields[0]->setText(m_speakerNames.value(type >= 0 && type < kSpeakerPositions ? type : 0));
    m_fields[1]->setText(QString::number(double(m_record->delay), 'f', 2));
    m_fields[3]->setText(QString::number(double(delayToCm(m_record->delay)), 'f', 1));
    m_slider->setValue(delayToSlider(m_record->delay));
    m_phase->setChecked(m_record->phase != 0.0f);
    m_phase->setText(phaseText(m_record->phase));
    m_updating = false;
}

void outchn_delay_out::slot_delaychanged(int pos)
{
    if (m_updating || !m_record)
        return;
    const float old = delayOrZero(m_record->delay);
    m_record->delay = sliderToDelay(pos);
    refresh();
    emit delaychanged(m_index, m_record->delay - old);
}

void outchn_delay_out::slot_mschanged()
{
    if (m_updating || !m_record)
        return;
    m_fields[1]->normalize();
    float v = m_fields[1]->value();
    if (!std::isfinite(v))
        v = 0.0f;
    // A record holding NaN counts as 0 here, so entering 2.00 sends a delta of 2.00 and not NaN.
    const float old = delayOrZero(m_record->delay);
    m_record->delay = std::clamp(v, 0.0f, 10.0f);
    refresh();
    emit delaychanged(m_index, m_record->delay - old);
    qCDebug(lcUi, "slot_mschanged-> delayms=%f", double(m_record->delay));
}

// The distance column is for reading: the delay is set in milliseconds.
void outchn_delay_out::slot_cmchanged() {}

void outchn_delay_out::slot_phasechanged()
{
    if (!m_record)
        return;
    m_record->phase = m_phase->isChecked() ? 180.0f : 0.0f;
    m_phase->setText(phaseText(m_record->phase));
    emit phasechanged(m_index);
}

void outchn_delay_out::slot_chngroupchanged(int gi)
{
    m_group = gi;
    emit groupchanged(m_index, gi);
}

void outchn_delay_out::resizeEvent(QResizeEvent *)
{
    QFont f = scaledFont(16);
    int x = 0;
    QRect cols[6];
    for (int i = 0; i < 6; ++i) {
        cols[i] = scaleRect(x, 0, kWidths[i], 43);
        m_fields[i]->setGeometry(cols[i]);
        m_fields[i]->setFont(f);
        x += kWidths[i] + 1;
    }
    const int inset = std::max(1, int(scaleX(6)));
    m_slider->setGeometry(cols[2].adjusted(inset, inset, -inset, -inset));
    m_phase->setGeometry(cols[4]);
    m_phase->setFont(f);
    m_groupSel->setGeometry(cols[5]);
}
