/*
 * Turns type, slope and corner frequency into a chain of biquads and adds up their responses. Each
 * setter stores its value and rebuilds all four sections, so the setters may be called in any
 * order and responseDb only reads finished coefficients.
 */
#include "hlpf_sections.h"

#include "gcsx_param.h"

#include <algorithm>
#include <cmath>

// Odd slopes and the Bessel shapes are display approximations, not exact prototypes.
const double hlpf_sections::kTable[kTypes][kSlopes][5] = {
    {
        // Butterworth
        {0.4, 0, 0, 0, 0.465},
        {0.673624308, 0, 0, 0, 1},
        {0.707, 0.707, 0, 0, 0.8333},
        {1.309999998, 0.539999967, 0, 0, 1},
        {1.414, 0.707, 0.56666, 0, 0.915},
        {0.52, 0.71, 1.93, 0, 1},
        {0.653333, 0.53, 2.199, 0, 1.03},
        {0.509999478, 0.6, 0.899999993, 2.56, 1},
    },
    {
        // Bessel
        {0.526, 0, 0, 0, 0.695},
        {0.56666667, 0, 0, 0, 1},
        {0.526, 0.56666667, 0, 0, 0.725},
        {0.5399999568, 0.666666667, 0, 0, 0.945},
        {0.666666667, 0.666666667, 0.5, 0, 0.87},
        {0.5299999568, 0.666666667, 0.6666666777, 0, 0.92},
        {0.5399999568, 0.6666666777, 0.7100000021, 0, 1},
        {0.5099999984, 0.5600000018, 0.7100000021, 0.99999, 1},
    },
    {
        // Linkwitz-Riley
        {0.3333333333, 0, 0, 0, 0.65},
        {0.5, 0, 0, 0, 1},
        {0.5, 0.71, 0, 0, 0.83},
        {0.71, 0.71, 0, 0, 1},
        {0.56, 0.71, 1, 0, 0.91},
        {0.5, 1, 1, 0, 1},
        {0.633333, 1, 0.54, 1.34, 0.965},
        {0.54, 1.34, 0.54, 1.34, 1},
    },
};

// A type or slope beyond the table (only a device can send one) is drawn with the last row.
void hlpf_sections::setType(int t)
{
    m_type = std::clamp(t, 0, kTypes - 1);
    recompute();
}

void hlpf_sections::setSlope(float s)
{
    // NaN, infinity and slopes below 1 leave the previous slope in place.
    if (!std::isfinite(s) || s - 1.0f < 0.0f)
        return;
    // Slopes count from 1 and table rows from 0, so 3.0 picks row 2 and 12.0 the last row, 7. The
    // comparison is made in float first because converting a huge value to int would be undefined.
    m_slope = s - 1.0f >= float(kSlopes - 1) ? kSlopes - 1 : int(s - 1.0f);
    recompute();
}

void hlpf_sections::setFreq(float f)
{
    m_freq = f;
    recompute();
}

void hlpf_sections::recompute()
{
    const double *row = kTable[m_type][m_slope];
    const double k = row[4];
    // Butterworth slope 3 has two sections and k = 0.8333: a corner of 100 Hz is designed at 83.33
    // Hz for the high-pass and at about 120 Hz for the low-pass.
    for (int i = 0; i < 4; ++i) {
        const double q = row[i];
        if (q == 0.0)
            m_sections[i] = biquad();
        else if (m_filterIndex == kHpfIndex)
            m_sections[i] = highpassSection(double(m_freq) * k, q);
        else
            m_sections[i] = lowpassSection(double(m_freq) / k, q);
    }
}

double hlpf_sections::responseDb(double f) const
{
    const double fs = m_filterIndex == kHpfIndex ? kRateLow : kRateHigh;
    double total = 0.0;
    // The sections are in series, so their gains multiply and their dB values add.
    for (const biquad &b : m_sections)
        total += magnitudeDb(b, f, fs);
    return total;
}
