/*
 * Runs a vertical slider in tenths of a dB and reports its moves as a gain in dB. setGain() and
 * setBypass() move the same slider, and QSlider emits valueChanged inside setValue(), so both
 * raise m_updating around the call to keep their own changes from being reported.
 */
#include "filterGain.h"

#include <QPainter>
#include <QSlider>
#include <algorithm>
#include <cmath>

filterGain::filterGain(QWidget *parent) : QWidget(parent), m_slider(new QSlider(Qt::Vertical, this))
{
    m_slider->setRange(-120, 120);
    setCursor(Qt::PointingHandCursor);
    connect(m_slider, &QSlider::valueChanged, this, &filterGain::valueChanged);
}

void filterGain::setGain(float g, bool enabled)
{
    m_updating = true;
    // Truncated in double precision: 1.3 (1.29999995 as a float) shows as 12.
    m_slider->setValue(
        m_bypass || !std::isfinite(g) ? 0 : int(std::clamp(double(g), -12.0, 12.0) * 10.0));
    m_slider->setEnabled(enabled && !m_bypass);
    m_updating = false;
}

void filterGain::setBypass(bool on)
{
    m_bypass = on;
    setCursor(on ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_updating = true;
    m_slider->setValue(0);
    // Leaving bypass does not enable the slider or bring a gain back; the next setGain() does
    // both.
    if (on)
        m_slider->setEnabled(false);
    m_updating = false;
}

void filterGain::valueChanged(int value)
{
    if (!m_updating && !m_bypass)
        emit gainchanged(m_index, float(value) * 0.1f);
}

void filterGain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(0, height() / 2);
    p.setPen(QColor(217, 217, 217));
    // The 12 dB marks sit at 93% of the half height: 93 px from the centre in a 200 px widget.
    const int y = int(0.93 * height() / 2);
    for (int line : {0, y, -y})
        p.drawLine(0, line, width(), line);
}

void filterGain::resizeEvent(QResizeEvent *)
{
    m_slider->setGeometry(rect());
}
