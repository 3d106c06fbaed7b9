/*
 * Each setter writes its value into the attached record, hands it to the crossover sections where
 * they exist, and rebuilds the whole response, one pixel offset per plot column. For a crossover
 * the record's Q field carries the type and its enable field the slope. Without a record nothing
 * happens, and the axis must be set before a record is used, since it converts between values and
 * pixels.
 */
#include "eqwin_filter.h"

#include "ParamLimits.h"

#include <algorithm>
#include <cmath>

void eqwin_filter::setFreq(float f)
{
    if (!pf)
        return;
    pf->freq = limits::kFrequency.clamp(f);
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
    pf->G = crossover ? limits::kCrossoverGain : limits::kGain.clamp(g);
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
        const float q = limits::kQ.clamp(pf->Q + limits::kQStep * float(notches));
        pf->Q = q;
        computeResponse();
        // The change is measured after clamping, so a notch up from the upper limit of Q returns
        // 0.
        return std::isfinite(old) ? q - old : 0.0f;
    }
    const float slope = std::isfinite(pf->enable) ? std::round(pf->enable) : 0.0f;
    // Scrolling down lowers a slope but never switches an OFF crossover on.
    if (slope < 1.0f && notches < 0)
        return 0.0f;
    // An OFF crossover (0) goes to slope 1 on one notch up; slope 7 with three notches up stops at
    // 8 and returns 1.
    const float next = std::clamp(slope + float(notches), 1.0f, float(limits::kSlopes));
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
        // The sections ignore a slope below 1, so an OFF crossover keeps its previous table row
        // and is flattened by the enable test in computeResponse.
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
        // A non-finite pixel is stored as 0 so that it cannot spread into the summed curve.
        response[i] = std::isfinite(px) ? px : 0.0f;
    }
}
