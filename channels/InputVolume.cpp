/*
 * Shows one volume on a slider and in a number field and reports each edit through volumeChanged.
 * An edit of either control reaches its slot, which sets the other control with that control's
 * signals blocked, so one edit gives one volumeChanged. setValue is the quiet way in for values
 * from the program: it blocks both controls and emits nothing.
 */
#include "InputVolume.h"

#include "ParamLimits.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

InputVolume::InputVolume(QWidget *parent)
    : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)),
      m_field(new QDoubleSpinBox(this))
{
    m_slider->setRange(int(limits::kMasterVolume.min * 10), int(limits::kMasterVolume.max * 10));
    m_field->setRange(limits::kMasterVolume.min, limits::kMasterVolume.max);
    // One decimal gives the field the same step as the slider.
    m_field->setDecimals(1);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_slider);
    row->addWidget(m_field);
    connect(m_slider, &QSlider::valueChanged, this, &InputVolume::doSliderChanged);
    connect(m_field, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &InputVolume::doSpinBoxChanged);
}

void InputVolume::setValue(float v)
{
    // Clamping comes first so that both controls are set from the same value.
    v = limits::kMasterVolume.clamp(v);
    const QSignalBlocker a(m_slider), b(m_field);
    m_slider->setValue(int(v * 10.0f));
    m_field->setValue(double(v));
}

void InputVolume::doSliderChanged(int a)
{
    // Position -15 becomes -1.5.
    const float v = float(a) / 10.0f;
    {
        const QSignalBlocker block(m_field);
        m_field->setValue(double(v));
    }
    emit volumeChanged(v);
}

void InputVolume::doSpinBoxChanged(double x)
{
    {
        const QSignalBlocker block(m_slider);
        m_slider->setValue(int(x * 10.0));
    }
    emit volumeChanged(float(x));
}

// The layout places both by hand: the slider over the left half, the field to the right.
void InputVolume::resizeEvent(QResizeEvent *)
{
    const int w = width(), h = height();
    m_slider->setGeometry(0, 0, w / 2, h);
    // The field runs from 60% to 98% of the width: at 200 pixels the slider ends at 100 and the
    // field takes 76 pixels from 120.
    m_field->setGeometry(int(0.6 * w), 0, int(0.38 * w), h);
    QFont f = m_field->font();
    f.setPixelSize(10);
    m_field->setFont(f);
}
