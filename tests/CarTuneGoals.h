// What a car tune achieved, judged by the virtual car itself (not by the tune's own
// measurements): each output's response as the car renders it from what the amplifier holds,
// each output hearing the measurement's input alone at 0 dB as a solo makes it; levels as a mono
// programme reaches each output through its router; and how the pairs sum as music plays them.
#pragma once

#include "CarTune.h"
#include "ChannelResponse.h"
#include "ImpulseAnalysis.h"
#include "Smoothing.h"
#include "VirtualCar.h"

#include <algorithm>
#include <cmath>

struct CarTuneGoals {
    double pairLevel = 0;   // dB, left against right of one place
    double levelSpread = 0; // dB, all outputs
    double response = 0;    // dB, worst deviation from the crossover-shaped target
    int responseOutput = 0; // where (from 1)
    double responseHz = 0;
    struct Output {
        int output;
        double level, worst, worstHz;
    };
    std::vector<Output> outputs;
    // Each crossover and left/right pair the tune names, summed by the car itself as music
    // plays them, against |Ha| + |Hb| (1/6 octave, where the two lie within 6 dB of each other
    // and within 30 dB of the louder's peak).
    struct Sum {
        int a, b; // from 1
        double worst, mean, worstHz;
    };
    std::vector<Sum> sums;
    double sumWorst = 0, sumMean = 0; // the worst pair's

    static CarTuneGoals judge(const VirtualCar &car, const gcsx_param &held,
                              const CarTuneReport &report)
    {
        CarTuneGoals g;
        const int input = car.model().input;
        gcsx_param solo = held;
        for (gcsx_chn &c : solo.chn) {
            gcsx_insrc &in = c.in[solo.in_source];
            for (int i = 0; i < kAnalogInputs; ++i)
                in.InEnables[i] = i == input - 1 ? 1.0f : 0.0f;
            in.InLevels[input - 1] = 0.0f;
        }
        std::vector<double> level(kChannels, std::nan(""));
        for (const OutputTune &o : report.outputs) {
            const gcsx_chn &c = solo.chn[o.ci];
            Measurement m = smoothed(car.outputMeasurement(solo, o.ci + 1), Smoothing{6});
            const PassBand band = CarTune::levelBand(c);
            // As the car plays a mono programme: through the output's own router levels.
            level[size_t(o.ci)] =
                meanDb(m, band.lo, band.hi) + mixDb(held.chn[o.ci].in[held.in_source]);
            Output row{o.ci + 1, level[size_t(o.ci)], 0, 0};
            // The target shaped by this output's crossovers, at its level, wherever they pass
            // more than -6 dB; the dips the report names are left out.
            double around = 0;
            int n = 0;
            for (double f = band.lo; f <= band.hi; f *= std::exp2(1.0 / 48), ++n)
                around += m.dbAt(f) - crossoverResponseDb(c, f);
            around = n ? around / n : 0;
            for (double f = 30.0; f <= 16000.0; f *= std::exp2(1.0 / 48)) {
                const double x = crossoverResponseDb(c, f);
                if (x < -6.0 || named(o, f))
                    continue;
                const double d = std::fabs(m.dbAt(f) - around - x);
                if (d > row.worst) {
                    row.worst = d;
                    row.worstHz = f;
                }
                if (d > g.response) {
                    g.response = d;
                    g.responseOutput = o.ci + 1;
                    g.responseHz = f;
                }
            }
            g.outputs.push_back(row);
        }
        std::vector<double> levels;
        for (const OutputTune &o : report.outputs) {
            levels.push_back(level[size_t(o.ci)]);
            const int partner = speakerPartner(held.chn[o.ci].name_type);
            for (const OutputTune &p : report.outputs)
                if (partner && held.chn[p.ci].name_type == partner)
                    g.pairLevel =
                        std::max(g.pairLevel, std::fabs(level[size_t(o.ci)] - level[size_t(p.ci)]));
        }
        g.levelSpread = spread(levels);
        for (const PairTune &p : report.pairs) {
            const Sum x = sumOf(car, solo, held, p.a, p.b);
            g.sums.push_back(x);
            g.sumWorst = std::max(g.sumWorst, x.worst);
            g.sumMean = std::max(g.sumMean, x.mean);
        }
        return g;
    }

    // How outputs a and b (from 0) sum at the microphone, each at the gain music reaches it
    // with (as a take of the two together plays them).
    static Sum sumOf(const VirtualCar &car, const gcsx_param &solo, const gcsx_param &held, int a,
                     int b)
    {
        auto gain = [&held](int ci) {
            const double mix = mixDb(held.chn[ci].in[held.in_source]);
            return std::pow(10.0, std::min(0.0, std::round(mix * 10.0) / 10.0) / 20.0);
        };
        Measurement ma, mb, together, ideal;
        for (double f = 20.0; f <= 20000.0; f *= std::exp2(1.0 / 96)) {
            const std::complex<double> x = car.outputResponse(solo, a + 1, f) * gain(a);
            const std::complex<double> y = car.outputResponse(solo, b + 1, f) * gain(b);
            for (Measurement *m : {&ma, &mb, &together, &ideal})
                m->freq.push_back(f);
            auto db = [](double v) { return 20.0 * std::log10(std::max(v, 1e-9)); };
            ma.db.push_back(db(std::abs(x)));
            mb.db.push_back(db(std::abs(y)));
            together.db.push_back(db(std::abs(x + y)));
            ideal.db.push_back(db(std::abs(x) + std::abs(y)));
        }
        const Smoothing sixth{6};
        ma = smoothed(ma, sixth);
        mb = smoothed(mb, sixth);
        together = smoothed(together, sixth);
        ideal = smoothed(ideal, sixth);
        double peak = -1e300;
        for (double f = 30.0; f <= 16000.0; f *= std::exp2(1.0 / 48))
            peak = std::max({peak, ma.dbAt(f), mb.dbAt(f)});
        Sum s{a + 1, b + 1, 0, 0, 0};
        int n = 0;
        for (double f = 30.0; f <= 16000.0; f *= std::exp2(1.0 / 48)) {
            const double x = ma.dbAt(f), y = mb.dbAt(f);
            if (std::fabs(x - y) > 6.0 || std::max(x, y) < peak - 30.0)
                continue;
            const double d = std::fabs(together.dbAt(f) - ideal.dbAt(f));
            if (d > s.worst) {
                s.worst = d;
                s.worstHz = f;
            }
            s.mean += d;
            ++n;
        }
        s.mean = n ? s.mean / n : 0;
        return s;
    }

private:
    static double mixDb(const gcsx_insrc &in)
    {
        double sum = 0;
        for (int i = 0; i < kAnalogInputs; ++i)
            if (in.InEnables[i] != 0.0f)
                sum += std::pow(10.0, double(in.InLevels[i]) / 20.0);
        return 20.0 * std::log10(sum);
    }
    static double spread(const std::vector<double> &v)
    {
        if (v.empty())
            return 0;
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return *hi - *lo;
    }
    static double meanDb(const Measurement &m, double lo, double hi)
    {
        double sum = 0;
        int n = 0;
        for (double f = lo; f <= hi; f *= std::exp2(1.0 / 48), ++n)
            sum += m.dbAt(f);
        return n ? sum / n : 0;
    }
    // Within a dip or a limit the report names for this output.
    static bool named(const OutputTune &o, double f)
    {
        return std::any_of(
                   o.dips.begin(), o.dips.end(),
                   [f](double x) { return std::fabs(std::log2(f / x)) < CarTune::kDipOctaves; }) ||
               std::any_of(o.limits.begin(), o.limits.end(), [f](const OutputTune::Limit &l) {
                   return f >= l.lo / std::exp2(1.0 / 24) && f <= l.hi * std::exp2(1.0 / 24);
               });
    }
};
