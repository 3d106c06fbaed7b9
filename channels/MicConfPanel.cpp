/*
 * Edits the microphone levels and mute held in paramStore().subinfo. A slider or field change ends
 * in sliderChanged or fieldChanged, which stores the value, sets the partner control with its
 * signals blocked and calls SendMicConf. In the other direction updateSubInfo runs syncDisplay,
 * which reloads the controls with signals blocked so that showing a value does not send it again.
 * The controls, the table of ranges and the slot lists all share the Setting index.
 */
#include "MicConfPanel.h"

#include "DesignScale.h"
#include "DoubleSpinBox.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "dspctrlservice.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace
{
struct SettingInfo {
    const char *key;
    int sliderMin, sliderMax;
    double fieldMin, fieldMax;
};
// Rows follow the order of MicConfPanel::Setting. Slider limits are twice the field limits, as one
// slider position is half a dB: -48 to 24 is -24.0 to 12.0. The key goes to langText as it stands,
// so its spelling must agree with the translations.
const SettingInfo kInfo[MicConfPanel::kSettings] = {
    {"Mic Volume", -48, 24, -24.0, 12.0},
    {"Echo Volume", -24, 24, -12.0, 12.0},
    {"Terble Volume", -20, 20, -10.0, 10.0},
    {"Bass Volume", -20, 20, -10.0, 10.0},
};
} // namespace

MicConfPanel::MicConfPanel(dspctrlservice *service, QWidget *parent)
    : QFrame(parent), m_mute(new QPushButton(this)), m_service(service)
{
    m_mute->setCheckable(true);
    m_mute->setObjectName(QStringLiteral("muteBtn"));
    auto *column = new QVBoxLayout(this);
    // Entry s is connected to control s, so both lists must keep the order of Setting.
    void (MicConfPanel::*sliderSlots[kSettings])(int) = {
        &MicConfPanel::_onMicVolSliderChanged, &MicConfPanel::_onEchoSliderChanged,
        &MicConfPanel::_onTerbleSliderChanged, &MicConfPanel::_onBassSliderChanged};
    void (MicConfPanel::*fieldSlots[kSettings])(double) = {
        &MicConfPanel::_onMicSpinBoxChanged, &MicConfPanel::_onEchoSpinBoxChanged,
        &MicConfPanel::_onTerbleSpinBoxChanged, &MicConfPanel::_onBassSpinBoxChanged};
    for (int s = 0; s < kSettings; ++s) {
        m_captions[s] = new QLabel(this);
        m_captions[s]->setAlignment(Qt::AlignCenter);
        m_sliders[s] = new QSlider(Qt::Horizontal, this);
        m_sliders[s]->setRange(kInfo[s].sliderMin, kInfo[s].sliderMax);
        // Without tracking, a drag gives valueChanged on release only, so it causes one send
        // rather than one for each position passed.
        m_sliders[s]->setTracking(false);
        m_sliders[s]->setPageStep(1);
        m_fields[s] = new DoubleSpinBox(this);
        m_fields[s]->setKiloMode(false);
        m_fields[s]->setRange(kInfo[s].fieldMin, kInfo[s].fieldMax);
        m_fields[s]->setDecimals(1);
        m_fields[s]->setSuffix(QStringLiteral("dB"));
        m_fields[s]->setSingleStep(0.5);
        m_fields[s]->setAlignment(Qt::AlignCenter);
        // A typed number is reported when editing ends, not after each digit, so half-typed values
        // are neither stored nor sent.
        m_fields[s]->setKeyboardTracking(false);
        auto *row = new QHBoxLayout;
        row->addWidget(m_captions[s]);
        row->addWidget(m_sliders[s]);
        row->addWidget(m_fields[s]);
        column->addLayout(row);
        connect(m_sliders[s], &QSlider::valueChanged, this, sliderSlots[s]);
        connect(m_fields[s], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                fieldSlots[s]);
    }
    column->addWidget(m_mute, 0, Qt::AlignHCenter);
    // The clicked signal comes from the user's action and not from setChecked, so syncDisplay
    // cannot set off a send through the mute button.
    connect(m_mute, &QPushButton::clicked, this, &MicConfPanel::_onMuteBtnClicked);
    connect(service, &dspctrlservice::updateSubInfo, this, &MicConfPanel::syncDisplay);
    retranslate();
    syncDisplay();
}

// Returns a reference into the parameter store, so assigning to the result changes the stored
// setting. MicVolume is handled by the default case, as is an index outside the enum.
float &MicConfPanel::value(int s)
{
    gcsx_subinfo &sub = paramStore().subinfo;
    switch (s) {
    case Echo:
        return sub.mic_echo;
    case Treble:
        return sub.mic_treble;
    case Bass:
        return sub.mic_bass;
    default:
        return sub.mic_vol;
    }
}

void MicConfPanel::retranslate()
{
    for (int s = 0; s < kSettings; ++s)
        m_captions[s]->setText(langText(kInfo[s].key));
}

void MicConfPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QFrame::changeEvent(event);
}

void MicConfPanel::sliderChanged(int s, int a)
{
    // Position 7 stores 3.5 and shows 3.5 in the field.
    value(s) = float(a) * 0.5f;
    {
        const QSignalBlocker block(m_fields[s]);
        m_fields[s]->setValue(a / 2.0);
    }
    m_service->SendMicConf();
}

void MicConfPanel::fieldChanged(int s, double x)
{
    value(s) = float(x);
    {
        // The slider takes the nearest half step while the store keeps the typed value: 3.3 is
        // stored as 3.3 and puts the slider at 7. Unblocked, the slider would answer by storing
        // 3.5.
        const QSignalBlocker block(m_sliders[s]);
        m_sliders[s]->setValue(int(std::lround(x * 2.0)));
    }
    m_service->SendMicConf();
}

void MicConfPanel::_onMuteBtnClicked()
{
    // The button is checked when muted, while the stored flag is 1 when the microphone is on,
    // hence the inversion.
    paramStore().subinfo.mic_on = m_mute->isChecked() ? 0 : 1;
    m_service->SendMicConf();
}

void MicConfPanel::syncDisplay()
{
    qCDebug(lcUi, "MicConfPanel::syncDisplay");
    const QSignalBlocker block(m_mute);
    m_mute->setChecked(paramStore().subinfo.mic_on == 0);
    // Only the display is corrected here; the stored value stays as it was. A value that is not
    // finite is shown as 0, since std::clamp would let a NaN through.
    for (int s = 0; s < kSettings; ++s) {
        // A value from a broken record is shown at the nearest end of its range.
        const float v = std::isfinite(value(s)) ? std::clamp(value(s), float(kInfo[s].fieldMin),
                                                             float(kInfo[s].fieldMax))
                                                : 0.0f;
        const QSignalBlocker a(m_sliders[s]), b(m_fields[s]);
        m_sliders[s]->setValue(int(v * 2.0f));
        m_fields[s]->setValue(double(v));
    }
}

void MicConfPanel::resizeEvent(QResizeEvent *event)
{
    // Sizes are given in design units and scaled again at each resize, so the controls follow the
    // current scale.
    QFont f = scaledFont(18);
    for (int s = 0; s < kSettings; ++s) {
        m_captions[s]->setFixedSize(scaleRect(0, 0, 150, 35).size());
        m_captions[s]->setFont(f);
        m_sliders[s]->setFixedSize(scaleRect(0, 0, 420, 35).size());
        m_fields[s]->setFixedSize(scaleRect(0, 0, 90, 35).size());
        m_fields[s]->setFont(f);
    }
    m_mute->setFixedSize(scaleRect(0, 0, 90, 35).size());
    QFrame::resizeEvent(event);
}
