// The EQ graph's axes: a logarithmic frequency axis from below 20 Hz to about 25.8 kHz and a
// linear dB axis of seven 5 dB divisions (+15 at the top, -20 at the bottom), or of 10 dB
// divisions (+30 to -40) while a measurement shown needs the room. Plot coordinates
// start at the plot's left edge on the 0 dB line, x to the right and y upward.
#pragma once

#include <QPoint>

struct eqwin_axis {
    float zeroY = 0.0f;
    float plotW = 0.0f;
    float plotH = 0.0f;
    float leftMargin = 0.0f;
    float x20 = 9.0f;      // plot x of 20 Hz
    float div = 0.0f;      // pixels per division
    float dbPerDiv = 5.0f; // 5, or 10 for a measurement's room modes

    void resize(int w, int h);
    float freqToX(float f) const;
    float xToFreq(float x) const;
    float dbToY(float dB) const { return dB * div / dbPerDiv; }
    float yToDb(float y) const { return div > 0.0f ? y * dbPerDiv / div : 0.0f; }
    float topDb() const { return 3.0f * dbPerDiv; }
    float bottomDb() const { return -4.0f * dbPerDiv; }
    QPoint widgetToPlot(int x, int y) const;
    // Columns of the plot, one response entry each.
    int columns() const { return plotW > 0.0f ? int(plotW) : 0; }
};
