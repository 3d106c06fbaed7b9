/*
 * Adds the responses of one channel's filters into a line with one point per plot column. The
 * curve only points to the records and the axis, so both must outlive its use of them. layout()
 * and resizeArrays() finish with sum(), which takes each column from totalAt(). Responses and
 * totals are plot pixels; dbAt() converts them to dB.
 */
#include "eqwin_curve.h"

#include <algorithm>
#include <cmath>

eqwin_curve::eqwin_curve(int ch, const eqwin_axis *axis) : channel(ch), m_axis(axis)
{
    for (int i = 0; i < kFilters; ++i) {
        filters[i].index = i;
        filters[i].setAxis(axis);
    }
}

void eqwin_curve::attachFilters(paramfilter *first)
{
    attached = first;
    for (int i = 0; i < kFilters; ++i) {
        eqwin_filter &f = filters[i];
        f.pf = first + i;
        // Written into the caller's record: bands get 0, the high-pass 3 and the low-pass 4.
        f.pf->type = i < kEqBands ? 0.0f : i == kHpfIndex ? 3.0f : 4.0f;
        if (f.isCrossover() && !f.sections)
            f.sections = std::make_unique<hlpf_sections>(i);
    }
}

void eqwin_curve::centreHitRect(int i)
{
    // Edges count: a band's area is the point +-6 px (13 x 13), a crossover's +-4 px (9 x 9).
    const eqwin_filter &f = filters[i];
    const int half = f.isCrossover() ? 4 : 6;
    // A gain from a broken record may put the point far off the plot, but never out of int.
    const int x = std::isfinite(f.x) ? int(std::clamp(f.x, -1.0e6f, 1.0e6f)) : 0;
    const int y = std::isfinite(f.y) ? int(std::clamp(f.y, -1.0e6f, 1.0e6f)) : 0;
    hitRects[i] = QRect(QPoint(x - half, y - half), QPoint(x + half, y + half));
}

void eqwin_curve::layout()
{
    for (int i = 0; i < kFilters; ++i) {
        filters[i].layoutPoint();
        centreHitRect(i);
    }
    if (attached)
        sum();
}

void eqwin_curve::resizeArrays(float plotW)
{
    // Truncates as the axis does in columns(), so both agree on the count: a width of 700.8 gives
    // 700.
    const size_t n = plotW > 0.0f ? size_t(plotW) : 0;
    curve = QVector<QPoint>(int(n));
    for (int i = 0; i < kFilters; ++i) {
        filters[i].response.assign(n, 0.0f);
        centreHitRect(i);
    }
    if (attached)
        sum();
}

// The column is checked against each response's size; a negative one turns into a huge size_t,
// fails the same test and yields 0. Bypass drops the bands only.
float eqwin_curve::totalAt(int column) const
{
    const size_t i = size_t(column);
    float total = 0.0f;
    if (!bypass) {
        for (int b = 0; b < kEqBands; ++b)
            if (filters[b].pf && filters[b].pf->enable > 0.0f && i < filters[b].response.size())
                total += filters[b].response[i];
    }
    for (int x : {kHpfIndex, kLpfIndex}) {
        const eqwin_filter &f = filters[x];
        if (f.pf && f.pf->enable > 0.0f && i < f.response.size())
            total += f.response[i];
    }
    return total;
}

double eqwin_curve::dbAt(int column) const
{
    const float total = totalAt(column);
    // Not clamped, unlike the drawn points: 64 px at 32 px per 5 dB division is 10 dB.
    return std::isfinite(total) ? double(m_axis->yToDb(total)) : 0.0;
}

void eqwin_curve::sum()
{
    for (int i = 0; i < curve.size(); ++i) {
        const float total = totalAt(i);
        // A deep cut at the far end of a steep crossover stays far off the plot, not undefined.
        const float y = std::isfinite(total) ? std::clamp(total, -1.0e6f, 1.0e6f) : 0.0f;
        curve[i] = QPoint(i, int(y));
    }
}

// Clears the selection but does not sum again, so the drawn points follow at the next layout() or
// resizeArrays().
void eqwin_curve::setBypass(bool b)
{
    bypass = b;
    selected = -1;
}

void eqwin_curve::setFixedFreq(bool on)
{
    fixedFreq = on;
    for (int b = 0; b < kEqBands; ++b) {
        filters[b].setFreq(kEqDefaultFreqs[b]);
        filters[b].setQ(2.0f);
    }
}

// Resets the attached records only; the points and the curve need a layout() afterwards.
void eqwin_curve::resetBands()
{
    if (attached)
        resetPeq(attached);
}
