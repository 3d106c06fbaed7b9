// Match target on synthetic measurements (known peaking filters plus noise): the time a match
// of all 31 bands takes and the deviation it predicts against the target. Then what real files
// do: an in-car response with cabin gain, room modes, cancellations and reflections' ripple, at
// 1/96 octave and as a full-resolution export of 65536 linear points. (Where two dips overlap
// deeper than the largest boost, seed 9 at 70 Hz, the bands' sum stops at the limit and the
// deviation stays.)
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
        std::printf("match seed %2d: %6.1f ms  max %.2f dB  RMS %.2f dB  %2d bands used%s\n", seed,
                    r.milliseconds, r.maxDeviation, r.rmsDeviation, r.bandsUsed,
                    r.dips.empty() ? "" : ", a cancellation left alone");
    }
    std::printf("match, 31 bands: %.1f ms mean, %.1f ms worst; largest deviation %.2f dB\n",
                totalMs / kRuns, worstMs, worstDev);

    auto peak = [](double f, double at, double g, double q) {
        return magnitudeDb(peakingBiquad(at, g, q), f, peakingRate(at));
    };
    auto inCar = [&](double f) {
        return 84.0 + 9.0 / (1.0 + (f / 50.0) * (f / 50.0)) + peak(f, 45, 10, 6) +
               peak(f, 110, 7, 5) + peak(f, 320, 5, 4) + peak(f, 176, -22, 9) +
               peak(f, 1300, -16, 12) + peak(f, 2500, -4, 1.5);
    };
    std::mt19937 rng(42);
    std::normal_distribution<double> ripple(0.0, 1.0);
    Measurement log, linear;
    for (double f = 15.0; f <= 22000.0; f *= std::exp2(1.0 / 96.0)) {
        log.freq.push_back(f);
        log.db.push_back(inCar(f) + ripple(rng));
    }
    for (int i = 1; i < 65536; ++i) {
        const double f = i * 24000.0 / 65536.0;
        linear.freq.push_back(f);
        linear.db.push_back(inCar(f) + ripple(rng));
    }
    gcsx_chn c = defaultChannel(0);
    for (const auto &run : {std::make_pair("in-car, 1/96 octave", &log),
                            std::make_pair("in-car, 65536 linear points", &linear)}) {
        const MatchResult r = EqMatch::match(*run.second, flat, c, MatchOptions());
        std::printf("match %s: %6.1f ms  RMS %.2f -> %.2f dB  %d bands used, %zu cancellations "
                    "left alone\n",
                    run.first, r.milliseconds, r.rmsBefore, r.rmsDeviation, r.bandsUsed,
                    r.dips.size());
    }
    return 0;
}
