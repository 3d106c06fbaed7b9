// Match target on synthetic measurements (known peaking filters plus noise): the time a match
// of all 31 bands takes and the deviation it predicts (1/6 octave, against the target).
#include "EqMatch.h"
#include "TargetCurve.h"
#include "biquad.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <random>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Measurement flat;
    TargetCurve::builtIn(QStringLiteral("flat"), &flat);
    double worstMs = 0, totalMs = 0, worstDev = 0;
    constexpr int kRuns = 10;
    for (int seed = 1; seed <= kRuns; ++seed) {
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_real_distribution<double> lf(std::log(30.0), std::log(15000.0)), q(0.7, 4.0),
            gain(-5.5, 10.0), noise(-0.2, 0.2);
        std::vector<std::array<double, 3>> peaks(8);
        for (auto &p : peaks)
            p = {std::exp(lf(rng)), gain(rng), q(rng)};
        Measurement m;
        for (double f = 15.0; f <= 22000.0; f *= std::exp2(1.0 / 48.0)) {
            double db = 80.0 + noise(rng);
            for (const auto &p : peaks)
                db += magnitudeDb(peakingBiquad(p[0], p[1], p[2]), f, peakingRate(p[0]));
            m.freq.push_back(f);
            m.db.push_back(db);
        }
        gcsx_chn c = defaultChannel(0);
        c.filter[kHpfIndex].enable = 0;
        c.filter[kLpfIndex].enable = 0;
        MatchOptions o;
        o.lo = 25;
        o.hi = 18000;
        const MatchResult r = EqMatch::match(m, flat, c, o);
        worstMs = std::max(worstMs, r.milliseconds);
        totalMs += r.milliseconds;
        worstDev = std::max(worstDev, r.maxDeviation);
        std::printf("match seed %2d: %6.1f ms  max %.2f dB  RMS %.2f dB  %2zu bands\n", seed,
                    r.milliseconds, r.maxDeviation, r.rmsDeviation, r.changed.size());
    }
    std::printf("match, 31 bands: %.1f ms mean, %.1f ms worst; largest deviation %.2f dB\n",
                totalMs / kRuns, worstMs, worstDev);
    return 0;
}
