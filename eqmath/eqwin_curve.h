// The EQ curve of one output channel: its 33 filters, their hit areas on the graph and the
// summed response drawn as one line.
#pragma once

#include "eqwin_axis.h"
#include "eqwin_filter.h"

#include <QPoint>
#include <QRect>
#include <QVector>

class eqwin_curve
{
public:
    eqwin_curve(int channel, const eqwin_axis *axis);

    eqwin_filter filters[kFilters];
    QRect hitRects[kFilters];
    QVector<QPoint> curve;
    bool fixedFreq = false;
    int selected = -1;
    int channel = 0;
    bool bypass = false;
    paramfilter *attached = nullptr;

    void attachFilters(paramfilter *first);
    void layout();
    void resizeArrays(float plotW);
    void sum();
    // The summed response at a plot column in dB, unrounded (the drawn curve is whole pixels).
    double dbAt(int column) const;
    void setBypass(bool b);
    void setFixedFreq(bool on);
    void resetBands();
    // Centres the hit area of filter i on its point (plot coordinates).
    void centreHitRect(int i);

private:
    float totalAt(int column) const; // in pixels
    const eqwin_axis *m_axis;
};
