// What a run may take, where a tuned output stays off its target, the dips it keeps, and the
// band its level is taken over.
#include "CarTune.h"
#include "ChannelResponse.h"
#include "LanguageManager.h"
#include "ProductModel.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

// Chooses the outputs a run may work on and judges measured curves for the report.
// assignedOutputs() keeps the channels that have a speaker position, and problem() checks such a
// list before anything plays. levelBand() gives the range over which residual() averages an
// output's own level, so that only the shape of the curve is judged; averagePositions() takes its
// spread over the same range. The dips handed to residual() are left out of its stretches, and
// dipText() puts dips into words. All are static and work from their arguments alone.
QList<int> CarTune::assignedOutputs(const gcsx_param &p, int outputs)
{
    QList<int> out;
    for (int ci = 0; ci < std::min(outputs, kChannels); ++ci)
        if (speakerKind(p.chn[ci].name_type) != SpeakerKind::NotUsed)
            out << ci;
    return out;
}

// Outputs without a speaker position are dropped first, so an unused channel in the list is no
// error. Each number indexes p.chn directly and must be a valid channel from 0.
QString CarTune::problem(const gcsx_param &p, const QList<int> &outputs)
{
    QList<int> used;
    for (int ci : outputs)
        if (speakerKind(p.chn[ci].name_type) != SpeakerKind::NotUsed)
            used << ci;
    if (used.isEmpty())
        return sharedText("norva.tune.noPositions");
    for (int a = 0; a < used.size(); ++a)
        for (int b = a + 1; b < used.size(); ++b)
            if (p.chn[used[a]].name_type == p.chn[used[b]].name_type)
                return sharedText("norva.tune.samePosition")
                    .arg(used[a] + 1)
                    .arg(used[b] + 1)
                    .arg(speakerPositionName(p.chn[used[a]].name_type));
    return MeasureRun::unsafe(p, kChannels, used, -1);
}

std::vector<CarTune::Limit> CarTune::residual(const Measurement &response, const gcsx_chn &channel,
                                              const Measurement &target,
                                              const std::vector<double> &dips)
{
    Smoothing sixth;
    sixth.n = 6;
    const Measurement m = smoothed(response, sixth);
    const PassBand band = levelBand(channel);
    // Taking out the target's own mean leaves only its shape, so a target drawn 10 dB higher gives
    // the same deviations.
    const double targetMean = EqMatch::meanLevel(target, band.lo, band.hi);
    // Off the target shaped by the crossovers, around the output's own level over its band.
    auto off = [&](double f) {
        // Example: measured -17 dB, crossover -1 dB and target 3 dB above its mean give -17 + 1 -
        // 3 = -19; with an output level of -20 the deviation is +1 dB.
        return m.dbAt(f) - crossoverResponseDb(channel, f) - (target.dbAt(f) - targetMean);
    };
    double level = 0;
    int n = 0;
    // Steps of 1/48 octave weigh every octave alike in the mean.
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
        // The limit is 1.5 - 0.3 = 1.2 dB, so a deviation of 1.3 dB is named and one of 1.1 dB is
        // not. A point that is not finite never counts as off.
        const bool bad = crossoverResponseDb(channel, f) > -6.0 && !named &&
                         std::fabs(dev) > kToleranceDb - kMeasureMarginDb && std::isfinite(dev);
        // A stretch opens with all its frequencies at the same point, so one bad point alone gives
        // lo equal to hi. Any good point closes it, and so does a named dip, which can split one
        // stretch in two.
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
    // A pass band wholly outside the limits comes back with lo above hi: 18000-20000 Hz gives
    // 18000-16000. residual() then averages no points and takes the level as 0.
    return PassBand{std::max(b.lo, kLevelLoHz), std::min(b.hi, kLevelHiHz)};
}

QString CarTune::dipText(const Measurement &m, const std::vector<double> &hz,
                         const std::function<QList<int>(double)> &playing)
{
    // Fine enough to see a reflection's notch, not its ripple.
    Smoothing twelfth;
    twelfth.n = 12;
    const Measurement s = smoothed(m, twelfth);
    struct Dip {
        double hz, depth;
    };
    std::vector<Dip> dips;
    for (double f : hz) {
        // Depth counts from the higher shoulder: with -10 dB below, -14 dB above and -19.2 dB at
        // the dip it is 9.2 dB. It is negative where the point stands above both shoulders, hence
        // the floor at 0 when it is printed.
        const double depth =
            std::max(s.dbAt(f * std::exp2(-1.0 / 3.0)), s.dbAt(f * std::exp2(1.0 / 3.0))) -
            s.dbAt(f);
        // Speakers cancel each other only where two of them play, and not by a ripple.
        if (playing && (depth < kCancelDb || playing(f).size() < 2))
            continue;
        dips.push_back({f, depth});
    }
    // The deepest matter most; named in the order of frequency.
    std::sort(dips.begin(), dips.end(),
              [](const Dip &a, const Dip &b) { return a.depth > b.depth; });
    // Only the first `named` entries are sorted again by frequency; the rest stay behind them and
    // are merely counted.
    const size_t named = std::min(dips.size(), size_t(kDipsNamed));
    std::sort(dips.begin(), dips.begin() + long(named),
              [](const Dip &a, const Dip &b) { return a.hz < b.hz; });
    QStringList parts;
    for (size_t i = 0; i < named; ++i) {
        const QString where = QString::number(dips[i].hz, 'f', 0);
        const QString depth = QString::number(std::max(0.0, dips[i].depth), 'f', 1);
        QStringList who;
        for (int out : playing ? playing(dips[i].hz) : QList<int>())
            who << QString::number(out);
        parts << (who.isEmpty() ? sharedText("norva.tune.dipAt").arg(where, depth)
                                : sharedText("norva.tune.dipAtPlaying")
                                      .arg(where, depth, who.join(QStringLiteral(", "))));
    }
    if (dips.size() > named)
        parts << sharedText("norva.tune.dipsMore").arg(dips.size() - named);
    return parts.join(QStringLiteral("; "));
}
