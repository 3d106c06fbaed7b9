// Where a tuned output stays off its target, and the band its level is taken over.
#include "CarTune.h"
#include "ChannelResponse.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

std::vector<CarTune::Limit> CarTune::residual(const Measurement &response, const gcsx_chn &channel,
                                              const Measurement &target,
                                              const std::vector<double> &dips)
{
    Smoothing sixth;
    sixth.n = 6;
    const Measurement m = smoothed(response, sixth);
    const PassBand band = levelBand(channel);
    const double targetMean = EqMatch::meanLevel(target, band.lo, band.hi);
    // Off the target shaped by the crossovers, around the output's own level over its band.
    auto off = [&](double f) {
        return m.dbAt(f) - crossoverResponseDb(channel, f) - (target.dbAt(f) - targetMean);
    };
    double level = 0;
    int n = 0;
    for (double f = band.lo; f <= band.hi; f *= std::exp2(1.0 / 48), ++n)
        level += off(f);
    level = n ? level / n : 0;
    std::vector<Limit> out;
    bool in = false;
    for (double f = kLevelLoHz; f <= kLevelHiHz; f *= std::exp2(1.0 / 48)) {
        const bool named = std::any_of(dips.begin(), dips.end(), [f](double d) {
            return std::fabs(std::log2(f / d)) < kDipOctaves;
        });
        const double dev = off(f) - level;
        const bool bad = crossoverResponseDb(channel, f) > -6.0 && !named &&
                         std::fabs(dev) > kToleranceDb - kMeasureMarginDb && std::isfinite(dev);
        if (bad && !in) {
            out.push_back(Limit{f, f, f, dev});
            in = true;
        } else if (bad) {
            out.back().hi = f;
            if (std::fabs(dev) > std::fabs(out.back().worstDb)) {
                out.back().worstDb = dev;
                out.back().worstHz = f;
            }
        } else {
            in = false;
        }
    }
    return out;
}

PassBand CarTune::levelBand(const gcsx_chn &channel)
{
    const PassBand b = passBand(channel, kLevelBandDb);
    return PassBand{std::max(b.lo, kLevelLoHz), std::min(b.hi, kLevelHiHz)};
}
