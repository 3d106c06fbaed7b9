/*
 * Couples a text field and a slider on one level and passes edits on through a single-shot timer.
 * The slider is the hub: a wheel step in the field moves it, and its change signal updates the
 * field and the pending level. It counts in tenths of a dB, so -12.5 is position -125.
 */
#include "outchn_router_out_inlevel.h"

#include "DesignScale.h"
#include "filterinput_lineedit.h"

#include <QDoubleValidator>
#include <QSlider>
#include <algorithm>
#include <cmath>

outchn_router_out_inlevel::outchn_router_out_inlevel(QWidget *parent)
    : QWidget(parent), m_field(new filterinput_lineedit(this)),
      m_slider(new QSlider(Qt::Horizontal, this))
{
    m_field->setStep(0.5f);
    m_field->setAlignment(Qt::AlignCenter);
    auto *validator = new QDoubleValidator(-1000.0, 1000.0, 1, m_field);
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_field->setValidator(validator);
    setRange(-40.0f, 0.0f);
    setCursor(Qt::PointingHandCursor);
    m_wait.setSingleShot(true);
    m_wait.setInterval(kDebounceMs);
    connect(&m_wait, &QTimer::timeout, this,
            [this] { emit valueChanged(m_index, m_pending, m_pendingSource); });
    connect(m_slider, &QSlider::valueChanged, this,
            &outchn_router_out_inlevel::slot_valuechanged_slider);
    connect(m_field, &filterinput_lineedit::valuechanged_wheel, this,
            &outchn_router_out_inlevel::slot_valuechanged_wheel);
}

void outchn_router_out_inlevel::setRange(float min, float max)
{
    m_min = min;
    m_max = max;
    m_field->setRange(min, max);
    m_slider->setRange(int(min * 10.0f), int(max * 10.0f));
}

void outchn_router_out_inlevel::setValue(float x)
{
    // Without the flag, showing a loaded level would move the slider, start the timer and send the
    // level back as an edit.
    m_updating = true;
    m_value = x;
    // A level from a broken record puts the slider at the nearest end.
    const float shown = std::isfinite(x) ? std::clamp(x, m_min, m_max) : m_min;
    m_slider->setValue(int(shown * 10.0f));
    // The field shows the level as stored, even where the slider had to be clamped.
    m_field->setText(QString::number(double(x), 'f', 1));
    m_updating = false;
}

void outchn_router_out_inlevel::slot_valuechanged_wheel()
{
    const float v = m_field->value();
    // A position the slider already has emits nothing, so no level is sent then.
    if (std::isfinite(v))
        m_slider->setValue(int(v * 10.0f));
}

void outchn_router_out_inlevel::slot_valuechanged_slider(int v)
{
    if (m_updating)
        return;
    const float level = float(v) * 0.1f;
    m_value = level;
    m_field->setText(QString::number(double(level), 'f', 1));
    // The amplifier takes whole dB: -12.5 goes as -12, -0.5 as 0.
    m_pending = std::trunc(level) + 0.0f;
    // The source is fixed together with the level, so a later setSource can't relabel an edit that
    // is still waiting.
    m_pendingSource = m_source;
    // A running timer is not restarted: edits at 0, 100 and 200 ms go out once at 300 ms, with the
    // last level. Restarting would hold everything back until the drag pauses.
    if (!m_wait.isActive())
        m_wait.start();
}

void outchn_router_out_inlevel::resizeEvent(QResizeEvent *)
{
    const double h = toDesignY(height());
    m_field->setGeometry(scaleRect(2, (h - 23) / 2 + 2, 43, 23));
    QFont f = scaledFont(16);
    m_field->setFont(f);
    const int left = int(scaleX(49));
    m_slider->setGeometry(left, 0, std::max(0, width() - int(scaleX(9)) - left), height());
}
