/*
 * Both functions build a new curve from the phase alone and return it empty when phase and
 * frequency counts differ.
 */
#include "Phase.h"

#include <cmath>

namespace phase
{

Measurement wrapped(const Measurement &m)
{
    Measurement out;
    if (m.phase.size() != m.freq.size())
        return out;
    out.freq = m.freq;
    for (double p : m.phase) {
        double w = std::remainder(p, 360.0);
        // std::remainder can give exactly -180, as for 540; that becomes 180, so one angle has one
        // value.
        if (w <= -180.0)
            w += 360.0;
        out.db.push_back(w);
    }
    return out;
}

Measurement groupDelayMs(const Measurement &m)
{
    Measurement out;
    if (m.phase.size() != m.freq.size() || m.freq.size() < 3)
        return out;
    // A file's phase may come wrapped: turned whole again before it is differentiated.
    std::vector<double> unwrapped(m.phase.size());
    unwrapped[0] = m.phase[0];
    // Each step is taken as the shorter way round: 170 to -170 counts as +20, giving 190.
    for (size_t i = 1; i < m.phase.size(); ++i)
        unwrapped[i] = unwrapped[i - 1] + std::remainder(m.phase[i] - m.phase[i - 1], 360.0);
    for (size_t i = 0; i < m.freq.size(); ++i) {
        const size_t lo = i ? i - 1 : 0, hi = i + 1 < m.freq.size() ? i + 1 : i;
        const double df = m.freq[hi] - m.freq[lo];
        if (!(df > 0))
            continue;
        out.freq.push_back(m.freq[i]);
        // Turns per Hz are seconds: -36 degrees across 100 Hz is 1 ms.
        out.db.push_back(-(unwrapped[hi] - unwrapped[lo]) / 360.0 / df * 1000.0);
    }
    return out;
}

} // namespace phase
