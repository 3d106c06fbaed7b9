/*
 * Shows and edits one channel record as a strip. A user edit runs a slot that writes the record or
 * the shared paramStore() and then emits signals; volume, mute, phase and delay all end in
 * outputChanged, which first carries the values to a bridged partner. In the other direction
 * refresh reads the record and the store back into the widgets. The current source,
 * param.in_source, decides which part of the record the input check boxes stand for: 0 and 1 are
 * analog, 2 to 4 digital. Link groups live in the store and are redrawn separately, by
 * applyLinkStyles.
 */
#include "outchn_main.h"

#include "DesignScale.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "WhiteText.h"
#include "filterinput_lineedit.h"
#include "mCheckBox.h"
#include "mVolume.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace
{

// A channel's group while its link check box is unchecked; not stored.
int32_t g_linkXSaved[kChannels];
int32_t g_linkEQSaved[kChannels];

// The order gives the box ids: these six follow the eight analog boxes as ids 8 to 13, left before
// right in each pair.
const char *const kDigitalKeys[] = {"main.btleft",   "main.btright",    "main.optleft",
                                    "main.optright", "main.playerleft", "main.playerright"};

// Gives 14 names, eight numbered from the prefix and then the six digital ones; refresh uses only
// the first eight of the low and aux lists.
QStringList boxNames(const char *prefix)
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << langText(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i).toUtf8());
    for (const char *key : kDigitalKeys)
        names << langText(key);
    return names;
}

// The digital source (2 Bluetooth, 3 optical, 4 player) whose pair holds check box id i.
constexpr int digitalSourceOf(int i)
{
    // Ids 8 and 9 give 2, 10 and 11 give 3, 12 and 13 give 4; an id below 8 has no digital source.
    return 2 + (i - 8) / 2;
}

float &digitalEnable(gcsx_in2 &in, int side)
{
    return side == 0 ? in.enableL : in.enableR;
}

QPushButton *makeButton(QWidget *parent, const char *objectName, bool checkable)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setCheckable(checkable);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton *makeLinkCheck(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("linkBtn"));
    b->setCheckable(true);
    // Starts checked because an unchecked box means that the group is parked in the saved array
    // and the link is off.
    b->setChecked(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

outchn_main::outchn_main(QWidget *parent)
    : QWidget(parent), m_channelBtn(makeButton(this, "outChnBtn", true)),
      m_boxes(new QWidget(this)),
      m_volume(new mVolume(this, limits::kChannelVolume.min, limits::kChannelVolume.max)),
      m_phaseBtn(makeButton(this, "phaseBtn", true)), m_muteBtn(makeButton(this, "muteBtn", true)),
      m_linkXCheck(makeLinkCheck(this)), m_linkXBtn(makeButton(this, "linkBtn", false)),
      m_linkEQCheck(makeLinkCheck(this)), m_linkEQBtn(makeButton(this, "linkBtn", true)),
      m_delayCaption(new QLabel(this)), m_delay(new filterinput_lineedit(this))
{
    auto *column = new QVBoxLayout(m_boxes);
    column->setContentsMargins(6, 0, 0, 6);
    column->setSpacing(0);
    // Low and high boxes both number from 0 and share one handler, so id 3 alone does not tell
    // which set was clicked; the current source decides that.
    for (int i = 0; i < kLowBoxes; ++i) {
        m_low[i] = new mCheckBox(m_boxes);
        m_low[i]->setIndex(i);
        column->addWidget(m_low[i]);
        connect(m_low[i], &mCheckBox::onclicked, this, &outchn_main::slot_cbs_EnableChanged);
    }
    for (int i = 0; i < kHighBoxes; ++i) {
        m_high[i] = new mCheckBox(m_boxes);
        m_high[i]->setIndex(i);
        column->addWidget(m_high[i]);
        connect(m_high[i], &mCheckBox::onclicked, this, &outchn_main::slot_cbs_EnableChanged);
    }
    column->addStretch(1);

    m_phaseBtn->setText(phaseText(0.0f));
    m_delayCaption->setAlignment(Qt::AlignCenter);
    m_delay->setAlignment(Qt::AlignCenter);
    m_delay->setRange(limits::kDelay.min, limits::kDelay.max);
    m_delay->setStep(0.01f);
    m_delay->setText(QStringLiteral("0.000"));
    m_delay->setWheelEnabled(true);
    m_delay->setKeysEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(m_delayCaption), static_cast<QWidget *>(m_delay)}) {
        setWhiteText(w, {QPalette::WindowText, QPalette::Text});
    }

    connect(m_channelBtn, &QPushButton::clicked, this, &outchn_main::slot_clicked_btchn);
    connect(m_volume, &mVolume::valueChanged_db, this, &outchn_main::slot_level_db);
    // toggled also fires when code changes the state, so refresh has to block these two buttons;
    // the other buttons use clicked, which setChecked does not emit.
    connect(m_muteBtn, &QPushButton::toggled, this, &outchn_main::slot_mute);
    connect(m_phaseBtn, &QPushButton::toggled, this, &outchn_main::slot_phase);
    connect(m_delay, &QLineEdit::returnPressed, this, &outchn_main::slot_delayEnter);
    connect(m_delay, &filterinput_lineedit::valuechanged_wheel, this,
            &outchn_main::slot_delayEnter);
    connect(m_volume, &mVolume::focusIn, this, &outchn_main::slot_focusIn);
    connect(m_delay, &filterinput_lineedit::focusIn, this, &outchn_main::slot_focusIn);
    connect(m_linkXBtn, &QPushButton::clicked, this, &outchn_main::slot_linkx);
    connect(m_linkEQBtn, &QPushButton::clicked, this, &outchn_main::slot_linkeq);
    connect(m_linkXCheck, &QToolButton::clicked, this, &outchn_main::doLinkCheckBoxClicked);
    connect(m_linkEQCheck, &QToolButton::clicked, this, &outchn_main::doLinkCheckBoxClicked);
    // What the short labels do, for the installer who has not used the program before.
    m_phaseBtn->setToolTip(langText("norva.tip.phase"));
    m_muteBtn->setToolTip(langText("norva.tip.mute"));
    m_linkXCheck->setToolTip(langText("norva.tip.linkX"));
    m_linkXBtn->setToolTip(langText("norva.tip.linkXGroup"));
    m_linkEQCheck->setToolTip(langText("norva.tip.linkEq"));
    m_linkEQBtn->setToolTip(langText("norva.tip.linkEqGroup"));
    m_delay->setToolTip(langText("norva.tip.delay"));
    m_channelBtn->setToolTip(langText("norva.tip.showEq"));
    for (mCheckBox *b : m_low)
        b->setToolTip(langText("norva.tip.inputs"));
    for (mCheckBox *b : m_high)
        b->setToolTip(langText("norva.tip.inputs"));
    // m_index is still 0 here, so a strip that gets another index needs applyLinkStyles again;
    // refresh does not redraw the link pictures.
    applyLinkStyles();
    retranslate();
}

QString outchn_main::linkStyle(int group)
{
    // A group number from an old or foreign configuration file may be anything; it links by
    // equality all the same, but only 0-5 have a picture.
    if (group < 0 || group > 5)
        group = 0;
    return QStringLiteral("QPushButton{color:white; border-image: "
                          "url(:/res/imgs/%1/link%2Bg.png);}")
        .arg(QStringLiteral("Common"))
        .arg(group);
}

// ---- user edits ---------------------------------------------------------------------------

void outchn_main::slot_clicked_btchn()
{
    emit channelChanged(m_index);
    // A click toggles the button; what it shows is whether this channel is the selected one.
    m_channelBtn->setChecked(m_selected);
}

void outchn_main::slot_focusIn()
{
    emit channelChanged(m_index);
}

// Writes the enable flag and the level together, because updateInLevel derives the flag from the
// level: off is -40 dB, on is 0 dB for analog and -15 dB for digital. The signals go out even if
// no record was written.
void outchn_main::slot_cbs_EnableChanged(int i, const QString &, bool enable)
{
    if (m_record && i >= 0 && i < kHighBoxes) {
        const int s = paramStore().param.in_source;
        if (i <= 7 && (s == 0 || s == 1)) {
            m_record->in[s].InEnables[i] = enable ? 1.0f : 0.0f;
            m_record->in[s].InLevels[i] = enable ? 0.0f : -40.0f;
        } else if (i >= 8 && s >= 2 && s <= 4) {
            // The source picks the pair and the id only the side: with source 3, box 11 sets
            // enableR of in2[1].
            gcsx_in2 &in = m_record->in2[s - 2];
            digitalEnable(in, i % 2) = enable ? 1.0f : 0.0f;
            digitalLevel(in, i % 2) = enable ? -15.0f : -40.0f;
        }
    }
    qCDebug(lcUi, "slot_cbs_EnableChanged-> inSrc=%d,enable=%d", i, int(enable));
    emit InEnablesChanged(m_index, i);
    emit inLevelChanged(m_index, i);
    emit channelChanged(m_index);
}

void outchn_main::slot_level_db(float vol)
{
    if (!m_record)
        return;
    // Read before the write, because the link signal carries the change and not the value: going
    // from -10 to -7 dB sends 3.
    const float old = m_record->volOut;
    m_record->volOut = vol;
    const ParamStore &s = paramStore();
    if (s.linkX[m_index] != 0 || s.btlPair[m_index] != 0)
        emit linkx_vol(m_index, vol - old);
    outputChanged();
}

void outchn_main::slot_mute(bool muted)
{
    if (!m_record)
        return;
    m_record->enable = muted ? 0.0f : 1.0f;
    outputChanged();
}

void outchn_main::slot_phase(bool checked)
{
    if (!m_record)
        return;
    m_record->phase = checked ? 180.0f : 0.0f;
    showPhaseText();
    outputChanged();
}

void outchn_main::slot_delayEnter()
{
    if (!m_record)
        return;
    m_delay->normalize();
    m_record->delay = m_delay->value();
    outputChanged();
}

// A bridged pair plays as one channel: the partner follows before this channel is sent.
void outchn_main::outputChanged()
{
    copyToPartner();
    emit ChnVolChanged(m_index);
    emit channelChanged(m_index);
}

// Relies on its callers having checked m_record. The partner is shown through refresh and not
// through its edit slots, so this strip emits ChnVolChanged for it.
void outchn_main::copyToPartner()
{
    if (!m_partner || !m_partnerRecord || m_partnerIndex <= 0)
        return;
    m_partnerRecord->volOut = m_record->volOut;
    m_partnerRecord->delay = m_record->delay;
    m_partnerRecord->phase = m_record->phase;
    m_partnerRecord->enable = m_record->enable;
    m_partner->refresh();
    emit ChnVolChanged(m_partnerIndex);
}

void outchn_main::slot_linkx()
{
    int32_t &g = paramStore().linkX[m_index];
    // Steps from 0 to 5 and then back to 0; a stored group outside that range, such as 9 or -1,
    // also goes to 0. g refers to the store, so if a receiver changes the group during the
    // signals, the picture set last shows the changed one.
    g = (g < 0 || g + 1 > 5) ? 0 : g + 1;
    qCDebug(lcUi, "outchn_main::slot_linkx linkX[idx]=%d", g);
    emit linkx_changed(m_index, false);
    emit channelChanged(m_index);
    m_linkXBtn->setStyleSheet(linkStyle(g));
}

void outchn_main::slot_linkeq()
{
    int32_t &g = paramStore().linkEQ[m_index];
    g = (g < 0 || g + 1 > 5) ? 0 : g + 1;
    emit linkeq_changed(m_index, false);
    emit channelChanged(m_index);
    m_linkEQBtn->setStyleSheet(linkStyle(g));
}

// Must run as a slot, since sender() tells the EQ box from the X box; a plain call outside a
// signal would act on the X group. Unchecking with group 3 saves 3 and stores 0, and checking
// again restores 3.
void outchn_main::doLinkCheckBoxClicked(bool isChecked)
{
    const bool eq = sender() == m_linkEQCheck;
    int32_t &group = eq ? paramStore().linkEQ[m_index] : paramStore().linkX[m_index];
    int32_t &saved = eq ? g_linkEQSaved[m_index] : g_linkXSaved[m_index];
    if (isChecked) {
        group = saved;
    } else {
        saved = group;
        group = 0;
    }
    QPushButton *button = eq ? m_linkEQBtn : m_linkXBtn;
    // While the box is unchecked the button must stay disabled: a group picked then would be
    // overwritten by the saved one on checking.
    button->setEnabled(isChecked);
    button->setStyleSheet(linkStyle(group));
}

// ---- what the main window drives ------------------------------------------------------------

void outchn_main::setSelected(bool selected)
{
    // A bridged strip keeps the selection state it had, so deselect it before calling
    // setBridged(true).
    if (m_bridged)
        return;
    m_selected = selected;
    refresh();
    update();
}

void outchn_main::setBridged(bool bridged)
{
    m_bridged = bridged;
    const QColor text = bridged ? QColor(Qt::gray) : QColor(Qt::white);
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, text);
    setPalette(p);
    // The application style sheet colours the channel button; its own sheet wins over it.
    m_channelBtn->setStyleSheet(bridged ? QStringLiteral("QPushButton{color: gray;}") : QString());
}

// A negative index ends the pairing and drops both pointers. They are borrowed, so clear the
// pairing before the partner or its record goes away.
void outchn_main::setBtlPartner(outchn_main *partner, gcsx_chn *record, int partnerIndex)
{
    if (partnerIndex < 0) {
        m_partner = nullptr;
        m_partnerRecord = nullptr;
        m_partnerIndex = -1;
        return;
    }
    m_partner = partner;
    m_partnerRecord = record;
    m_partnerIndex = partnerIndex;
}

// Call this after code outside the strip changes the stored groups.
void outchn_main::applyLinkStyles()
{
    m_linkXBtn->setStyleSheet(linkStyle(paramStore().linkX[m_index]));
    m_linkEQBtn->setStyleSheet(linkStyle(paramStore().linkEQ[m_index]));
}

void outchn_main::clearLinks()
{
    paramStore().linkX[m_index] = 0;
    paramStore().linkEQ[m_index] = 0;
    applyLinkStyles();
}

// Follows a level changed elsewhere: as the counterpart of slot_cbs_EnableChanged, it turns the
// level back into the enable flag. For a digital source only the parity of inSrc counts, so 0 and
// 8 both mean left.
void outchn_main::updateInLevel(int inSrc)
{
    if (!m_record || inSrc < 0 || inSrc >= kHighBoxes)
        return;
    const int s = paramStore().param.in_source;
    float *enable = nullptr;
    float level = 0.0f;
    if ((s == 0 || s == 1) && inSrc < kAnalogInputs) {
        enable = &m_record->in[s].InEnables[inSrc];
        level = m_record->in[s].InLevels[inSrc];
    } else if (s >= 2 && s <= 4) {
        gcsx_in2 &in = m_record->in2[s - 2];
        enable = &digitalEnable(in, inSrc % 2);
        level = digitalLevel(in, inSrc % 2);
    } else {
        return;
    }
    const bool old = *enable > 0.0f;
    // -40 dB is the off level, so exactly -40 is off and -39.5 is on.
    const bool on = level > -40.0f;
    *enable = on ? 1.0f : 0.0f;
    if (s >= 2)
        qCDebug(lcUi, "updateInLevels-> InLevels[%d]=%fdb,enable=%d", inSrc, double(level),
                int(on));
    // Only a change of state is passed on; moving from -10 to -5 dB leaves the box alone and emits
    // nothing.
    if (on != old) {
        refresh();
        emit InEnablesChanged(m_index, inSrc);
    }
}

void outchn_main::showPhaseText()
{
    const float phase = m_record ? m_record->phase : 0.0f;
    m_phaseBtn->setText(phaseText(phase));
}

// Needs a record, which refresh checks. Boxes that do not belong to source s are made inactive and
// unchecked, even if the record enables them for their own source. A source outside 0 to 4 leaves
// the boxes as they are.
void outchn_main::showChecks(int s)
{
    auto set = [](mCheckBox *box, bool active, bool checked) {
        box->setActive(active);
        box->setChecked(checked);
    };
    if (s == 0 || s == 1) {
        const gcsx_insrc &in = m_record->in[s];
        for (int i = 0; i < kLowBoxes; ++i)
            set(m_low[i], s == 1, s == 1 && in.InEnables[i] > 0.0f);
        for (int i = 0; i < kHighBoxes; ++i)
            set(m_high[i], s == 0 && i < 8, s == 0 && i < 8 && in.InEnables[i] > 0.0f);
    } else if (s >= 2 && s <= 4) {
        const gcsx_in2 &in = m_record->in2[s - 2];
        for (mCheckBox *box : m_low)
            set(box, false, false);
        for (int i = 0; i < kHighBoxes; ++i) {
            const bool mine = i >= 8 && digitalSourceOf(i) == s;
            const float enable = i % 2 == 0 ? in.enableL : in.enableR;
            set(m_high[i], mine, mine && enable > 0.0f);
        }
    }
}

// Shows the record. Loading a scene is not an edit: the buttons are set without running their
// handlers, so a refresh neither sends nor moves the selection.
void outchn_main::refresh()
{
    if (!m_record)
        return;

    showChecks(paramStore().param.in_source);
    updateVisibility();

    m_volume->setValue(m_record->volOut);
    {
        // These two are connected to toggled; unblocked, setChecked would run slot_mute or
        // slot_phase, which emit as if the user had clicked.
        const QSignalBlocker muteBlock(m_muteBtn);
        const QSignalBlocker phaseBlock(m_phaseBtn);
        m_muteBtn->setChecked(m_record->enable < 1.0f);
        m_phaseBtn->setChecked(m_record->phase > 0.0f);
    }
    showPhaseText();
    m_delay->setText(QString::number(double(m_record->delay), 'g', 6));

    m_channelBtn->setChecked(m_selected);
    // An unknown speaker position leaves the last text in place and never reaches at().
    if (m_record->name_type >= 0 && m_record->name_type < kSpeakerPositions)
        m_channelBtn->setText(m_speakerNames.at(m_record->name_type));

    const QStringList &low = isAuxModel() ? m_auxNames : m_lowNames;
    for (int i = 0; i < kHighBoxes; ++i)
        m_high[i]->setTitle(m_highNames.at(i));
    for (int i = 0; i < kLowBoxes; ++i)
        m_low[i]->setTitle(low.at(i));
}

// The texts of the current language, built once per language rather than on every refresh
// (a selection change refreshes every strip).
void outchn_main::retranslate()
{
    // The lists must be filled before refresh, which reads them with at() and so needs each index
    // to be present.
    m_speakerNames = speakerPositionNames();
    m_highNames = boxNames("main.high");
    m_lowNames = boxNames("main.low");
    m_auxNames = boxNames("main.aux");
    m_linkXBtn->setText(langText("main.linkx"));
    m_linkEQBtn->setText(langText("main.linkeq"));
    m_delayCaption->setText(langText("delay"));
    refresh();
}

void outchn_main::updateVisibility()
{
    const int s = paramStore().param.in_source;
    const int n = paramStore().inputCount;
    if (s == 0) {
        for (int i = 0; i < kLowBoxes; ++i)
            m_low[i]->setVisible(false);
        for (int i = 0; i < 8; ++i)
            m_high[i]->setVisible(i < n);
    } else if (s == 1) {
        for (int i = 0; i < 8; ++i)
            m_high[i]->setVisible(false);
        const int shown = isAuxModel() ? 2 : n;
        for (int i = 0; i < kLowBoxes; ++i)
            m_low[i]->setVisible(i < shown);
    } else {
        // A digital source keeps the analog boxes in view (disabled), but never more inputs
        // than the model has.
        for (int i = n; i < 8; ++i) {
            m_high[i]->setVisible(false);
            m_low[i]->setVisible(false);
        }
    }
    auto showPair = [this](int source, bool on) {
        // Source 3 starts at 8 + 2 * 1 = 10, so its pair is boxes 10 and 11.
        const int first = 8 + 2 * (source - 2);
        m_high[first]->setVisible(on);
        m_high[first + 1]->setVisible(on);
    };
    // Eight inputs leave room for one digital pair at a time, 8 + 2 = 10 rows; with six or fewer
    // the Bluetooth pair stays and the chosen optical or player pair joins it, 6 + 2 + 2 = 10.
    if (n == 8) {
        if (s >= 0 && s <= 4) {
            showPair(2, s <= 2);
            showPair(3, s == 3);
            showPair(4, s == 4);
        }
    } else if (n <= 6) {
        showPair(2, true);
        if (s == 3) {
            showPair(3, true);
            showPair(4, false);
        } else if (s == 4) {
            showPair(3, false);
            showPair(4, true);
        }
    }
    // A model without the optical or player input never shows its boxes.
    for (int i = 10; i < kHighBoxes; ++i) {
        // Has to come after showPair, which does not look at the model and may just have shown
        // these boxes.
        const bool allowed = digitalSourceOf(i) == 3 ? hasOpticalInput() : hasPlayerInput();
        if (!allowed)
            m_high[i]->setVisible(false);
    }
}

// ---- looks ------------------------------------------------------------------------------------

void outchn_main::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 4 pixels wide and centred on its line, so the 2-pixel inset keeps the whole
    // stroke inside the widget.
    p.setPen(QPen(m_selected ? QColor(255, 89, 0) : QColor(66, 66, 66), 4));
    p.setBrush(Qt::NoBrush);
    const int top = int(scaleY(52));
    p.drawRoundedRect(QRectF(2, top + 2, width() - 4, height() - top - 4), 12, 12);
}

// Works in design units: the check boxes form the left column and the controls the right one, both
// c wide. The output count is read here, so a new count shows its effect at the next resize.
void outchn_main::resizeEvent(QResizeEvent *)
{
    const int outputs = paramStore().outputCount;
    const double w = toDesignX(width());
    const double c = outputs > 10 ? 70 : 75;
    auto place = [](QWidget *widget, double x, double y, double width, double height) {
        widget->setGeometry(scaleRect(x, y, width, height));
    };

    place(m_channelBtn, 3, 3, w - 6, 36);
    m_channelBtn->setFont(scaledFont(18));
    const int boxFont = outputs <= 8 ? 14 : 12;
    const QFont f = scaledFont(boxFont);
    auto sizeBox = [&](mCheckBox *box) {
        box->setOutputCount(outputs);
        box->setFixedSize(scaleRect(0, 0, c, 35).size());
        box->setTextFont(f);
    };
    std::for_each(std::begin(m_low), std::end(m_low), sizeBox);
    std::for_each(std::begin(m_high), std::end(m_high), sizeBox);
    place(m_boxes, 0, 59, c, 355);

    const double x = w - c - 10;
    // The right column hangs below the volume: with c = 75, h is 87, so the phase button sits at
    // 164, mute at 206 and the X link at 248, in steps of 42.
    const int h = int(c * 1.17);
    place(m_volume, x, 64, c, h);
    place(m_phaseBtn, x, h + 77, c, 29);
    m_phaseBtn->setFont(scaledFont(15));
    place(m_muteBtn, x, h + 119, c, 29);
    // (29 - 14.5) / 2 = 7.25 centres the check box on the button beside it.
    place(m_linkXCheck, x, h + 161 + 7.25, 14.5, 14.5);
    place(m_linkXBtn, x + 14.5, h + 161, c - 14.5, 29);
    place(m_linkEQCheck, x, h + 203 + 7.25, 14.5, 14.5);
    place(m_linkEQBtn, x + 14.5, h + 203, c - 14.5, 29);
    m_linkXBtn->setFont(scaledFont(12));
    m_linkEQBtn->setFont(scaledFont(12));
    place(m_delayCaption, x, h + 245, c, 29);
    m_delayCaption->setFont(scaledFont(15));
    place(m_delay, x, h + 287, c, 29);

    m_linkXBtn->setChecked(false);
    m_linkEQBtn->setChecked(false);
    refresh();
}
