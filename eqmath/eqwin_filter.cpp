#include "eqwin_filter.h"

#include <algorithm>
#include <cmath>

namespace
{
// A value that is no number at all (a broken record) is taken as the low end.
float clampFinite(float v, float lo, float hi)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}
} // namespace

void eqwin_filter::setFreq(float f)
{
    if (!pf)
        return;
    pf->freq = clampFinite(f, 20.0f, 20000.0f);
    x = m_axis->freqToX(pf->freq);
    if (sections)
        sections->setFreq(pf->freq);
    computeResponse();
}

void eqwin_filter::setGain(float g)
{
    if (!pf)
        return;
    // Type 3 or 4 as an integer: a crossover, whose point stays on the -3 dB line.
    const bool crossover = pf->type >= 3.0f && pf->type < 5.0f;
    pf->G = crossover ? -3.0f : clampFinite(g, -12.0f, 12.0f);
    y = m_axis->dbToY(pf->G);
    computeResponse();
}

void eqwin_filter::setQ(float q)
{
    if (!pf)
        return;
    pf->Q = q;
    if (sections)
        sections->setType(crossoverType(q));
    computeResponse();
}

float eqwin_filter::wheelStep(int notches)
{
    if (!pf || notches == 0)
        return 0.0f;
    if (!sections) {
        const float old = pf->Q;
        float q = pf->Q + 0.1f * float(notches);
        if (!(q >= 0.1f))
            q = 0.1f;
        else if (q > 8.0f)
            q = 8.0f;
        pf->Q = q;
        computeResponse();
        return std::isfinite(old) ? q - old : 0.0f;
    }
    const float slope = std::isfinite(pf->enable) ? std::round(pf->enable) : 0.0f;
    // Scrolling down lowers a slope but never switches an OFF crossover on.
    if (slope < 1.0f && notches < 0)
        return 0.0f;
    const float next = std::clamp(slope + float(notches), 1.0f, 8.0f);
    pf->enable = next;
    sections->setSlope(pf->enable);
    computeResponse();
    return next - slope;
}

void eqwin_filter::layoutPoint()
{
    if (!pf)
        return;
    if (index == kHpfIndex) {
        pf->G = -3.0f;
        pf->type = 3.0f;
    } else if (index == kLpfIndex) {
        pf->G = -3.0f;
        pf->type = 4.0f;
    }
    x = m_axis->freqToX(pf->freq);
    y = m_axis->dbToY(std::isfinite(pf->G) ? pf->G : 0.0f);
    if (sections) {
        sections->setType(crossoverType(pf->Q));
        sections->setSlope(pf->enable);
        sections->setFreq(pf->freq);
    }
    computeResponse();
}

void eqwin_filter::computeResponse()
{
    if (!pf)
        return;
    if (!sections && pf->type == 0.0f)
        peak = peakingBiquad(double(pf->freq), double(pf->G), double(pf->Q));
    const bool contributes = pf->G != 0.0f && pf->enable != 0.0f;
    const double fs = peakingRate(double(pf->freq));
    for (size_t i = 0; i < response.size(); ++i) {
        if (!contributes) {
            response[i] = 0.0f;
            continue;
        }
        const double f = m_axis->xToFreq(float(i));
        const double db = sections ? sections->responseDb(f) : magnitudeDb(peak, f, fs);
        const float px = m_axis->dbToY(float(db));
        response[i] = std::isfinite(px) ? px : 0.0f;
    }
}
