/*
 * Converts between widget pixels, plot coordinates, frequency and dB; resize() must run first, as
 * it sets the sizes the conversions use.
 */
#include "eqwin_axis.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kLog2 = std::log10(2.0f);
} // namespace

void eqwin_axis::resize(int w, int h)
{
    plotH = float(0.8 * h);
    // The 0 dB line lies three of the seven divisions below the plot's top: h = 280 gives plotH
    // 224, div 32 and zeroY 28 + 96 = 124.
    zeroY = (float(h) - plotH) * 0.5f + plotH * (3.0f / 7.0f);
    leftMargin = float(w * 0.04000002);
    plotW = float(w) - 2.0f * leftMargin;
    div = plotH / 7.0f;
}

float eqwin_axis::freqToX(float f) const
{
    // A frequency that is no number at all is drawn at the low end.
    const float fc = std::isfinite(f) ? std::clamp(f, 2.0f, 24000.0f) : 2.0f;
    // From x20 to the right edge lie 28/9 decades, so 200 Hz sits 9/28 of the way.
    return float(x20 + (plotW - x20) * (std::log10(fc) - 1.0f - kLog2) * 9.0f / 28.0f);
}

float eqwin_axis::xToFreq(float x) const
{
    if (plotW <= x20)
        return 20.0f;
    return float(std::pow(10.0, double(x - x20) * 28.0 / 9.0 / double(plotW - x20) + kLog2 + 1.0));
}

QPoint eqwin_axis::widgetToPlot(int x, int y) const
{
    return QPoint(int(float(x) - leftMargin), int(-(float(y) - zeroY)));
}
