/*
 * Fits the bands of one channel so that a measurement heard through it follows a target curve. The
 * methods keep no state between calls: range settles the frequency span and level into a
 * MatchRange, and targetDb, deviation and the fit aim by it. match runs the whole path: it
 * smooths, settles the range, finds cancellations, lays out the grid as a Problem, lets a Fit
 * place or adjust bands, then rounds them, holds them under the cap and predicts the outcome.
 * predicted and unprocessed add a channel's response to a measurement or take it out.
 */
#include "EqMatch.h"

#include "ChannelResponse.h"
#include "EqFit.h"
#include "ParamLimits.h"
#include "biquad.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <numeric>

using eqfit::Band;
using eqfit::crossoverOn;
using eqfit::enforceCap;
using eqfit::Fit;
using eqfit::kStep;
using eqfit::Problem;
using eqfit::rounded;
using eqfit::sumAt;

QStringList MatchResult::dipNotes() const
{
    QStringList notes;
    for (double f : dips)
        notes << QStringLiteral("dip at %1 Hz left alone: a cancellation")
                     .arg(f, 0, 'f', f < 100 ? 1 : 0);
    return notes;
}

// Clears *out, then sets bands part by part: "1,4-6" sets indexes 0, 3, 4 and 5. A bad part stops
// the parse with the earlier ones already set, so use *out only on true. Empty text is accepted
// and selects no band.
bool parseBandList(const QString &text, std::array<bool, kEqBands> *out)
{
    out->fill(false);
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int a = ends.value(0).toInt(&ok1);
        // A part without a dash is a range of one: ok2 copies ok1 and b becomes a, so "4" reads as
        // 4-4. "-3" splits into an empty text and "3", and the empty half fails.
        const int b = ends.size() == 2 ? ends[1].toInt(&ok2) : (ok2 = ok1, a);
        if (ends.size() > 2 || !ok1 || !ok2 || a < 1 || b > kEqBands || a > b)
            return false;
        for (int i = a; i <= b; ++i)
            (*out)[size_t(i - 1)] = true;
    }
    return true;
}

Measurement EqMatch::predicted(const Measurement &m, const gcsx_chn &channel)
{
    Measurement r = m;
    // Only levels are adjusted below, so the measured phase would no longer belong to the curve.
    r.phase.clear();
    for (size_t i = 0; i < r.freq.size(); ++i)
        r.db[i] += channelResponseDb(channel, r.freq[i]);
    return r;
}

// Needs two passes, because the floor on what is taken out hangs on the peak gain over the whole
// curve. With a peak of 0 dB, a point the channel holds at -60 dB is raised by 40 dB, not 60. The
// volume is added after that floor, so it comes out in full everywhere.
Measurement EqMatch::unprocessed(const Measurement &m, const gcsx_chn &channel, double volumeDb)
{
    Measurement r = m;
    std::vector<double> gain(r.freq.size());
    double peak = -1e300;
    for (size_t i = 0; i < r.freq.size(); ++i) {
        gain[i] = channelResponseDb(channel, r.freq[i]);
        peak = std::max(peak, gain[i]);
    }
    const bool noise = r.noise.size() == r.freq.size();
    for (size_t i = 0; i < r.freq.size(); ++i) {
        const double out = std::max(gain[i], peak - kUnprocessedDepth) + volumeDb;
        r.db[i] -= out;
        // Taking the processing out lifts the noise under it alike: the floor moves with the
        // reading.
        if (noise)
            r.noise[i] -= out;
    }
    return r;
}

double EqMatch::meanLevel(const Measurement &m, double lo, double hi)
{
    // Averaged in log frequency, so each octave counts the same however densely it was measured.
    double sum = 0;
    int n = 0;
    // The small excess on hi absorbs the rounding of repeated multiplication, so the end point
    // still counts: 100-200 Hz gives 49 points. lo must be above zero, or multiplying would never
    // move f. With lo above hi nothing is summed and the result is 0.
    for (double f = lo; f <= hi * 1.0000001; f *= std::exp2(kStep)) {
        sum += m.dbAt(f);
        ++n;
    }
    return n ? sum / n : 0.0;
}

void EqMatch::bandLimits(const gcsx_chn &c, double *lo, double *hi)
{
    const double fmin = limits::kFrequency.min, fmax = limits::kFrequency.max;
    *lo = fmin;
    *hi = fmax;
    const paramfilter &hp = c.filter[kHpfIndex], &lp = c.filter[kLpfIndex];
    if (crossoverOn(hp))
        *lo = std::clamp(double(hp.freq), fmin, fmax);
    if (crossoverOn(lp))
        *hi = std::clamp(double(lp.freq), fmin, fmax);
    // Corners that cross, such as a high-pass at 3000 Hz and a low-pass at 200 Hz, leave a single
    // frequency, 3000, so callers can rely on lo not exceeding hi.
    if (*hi < *lo)
        *hi = *lo;
}

// With a high-pass at 100 Hz the limit drops to kSkirtBoost below 80 Hz. A maxBoost already
// smaller than that stays as it is.
double EqMatch::boostLimit(const gcsx_chn &c, double maxBoost, double f)
{
    const paramfilter &hp = c.filter[kHpfIndex], &lp = c.filter[kLpfIndex];
    if ((crossoverOn(hp) && f < 0.8 * double(hp.freq)) ||
        (crossoverOn(lp) && f > 1.25 * double(lp.freq)))
        return std::min(maxBoost, kSkirtBoost);
    return maxBoost;
}

double EqMatch::targetDb(const Measurement &target, const gcsx_chn &channel, const MatchRange &r,
                         double f)
{
    return targetDb(target, r, f, crossoverResponseDb(channel, f));
}

// Subtracting the target's mean leaves its shape, which is then set on the level. A target reading
// 78 dB with a mean of 75, a level of 60 and a crossover at -3 dB gives 78 - 75 + 60 - 3 = 60 dB.
double EqMatch::targetDb(const Measurement &target, const MatchRange &r, double f,
                         double crossoverDb)
{
    return target.dbAt(f) - r.targetMean + r.level + crossoverDb;
}

bool EqMatch::deviation(const Measurement &m, const Measurement &target, const gcsx_chn &channel,
                        const MatchRange &r, double *maxDb, double *rmsDb)
{
    double worst = 0, sq = 0;
    int n = 0;
    for (double f = r.lo; f <= r.hi * 1.0000001; f *= std::exp2(kStep)) {
        const double d =
            m.dbAt(f) + channelResponseDb(channel, f) - targetDb(target, channel, r, f);
        worst = std::max(worst, std::fabs(d));
        sq += d * d;
        ++n;
    }
    *maxDb = worst;
    *rmsDb = n ? std::sqrt(sq / n) : 0.0;
    // std::max passes over a NaN difference, so worst alone could look fine; the squared sum
    // carries the NaN into the rms, which is why both are tested. The outputs are written even
    // when this returns false.
    return n > 0 && std::isfinite(worst) && std::isfinite(*rmsDb);
}

// Walks the curve once, opening a dip at the first point more than kDipDepth under the smoothed
// curve and closing it at the first that is not. Against a smoothed 70 dB, 63 counts and 64 does
// not.
std::vector<EqMatch::Dip> EqMatch::dips(const Measurement &m, double lo, double hi)
{
    std::vector<Dip> out;
    if (m.freq.size() < 2)
        return out;
    const Measurement fine = resampledLog(m);
    const Measurement third = smoothed(m, Smoothing{3});
    Dip d{0, 0, 0};
    double deepest = 0;
    bool in = false;
    for (size_t i = 0; i < fine.freq.size(); ++i) {
        const double f = fine.freq[i];
        const double under = third.dbAt(f) - fine.db[i];
        const bool dip = f >= lo && f <= hi && under > kDipDepth;
        if (dip && !in) {
            d = Dip{f, f, f};
            deepest = under;
            in = true;
        } else if (dip) {
            d.hi = f;
            if (under > deepest) {
                deepest = under;
                d.deepest = f;
            }
        } else if (in) {
            out.push_back(d);
            in = false;
        }
    }
    // A dip still open at the last point has no later point to close it.
    if (in)
        out.push_back(d);
    // A little margin either side: the dip's shoulders are part of it.
    for (Dip &x : out) {
        // 1/96 octave is half a step of the fitting grid, so even a dip of one point, where lo
        // equals hi, becomes a full step wide and the grid does not step over it. One at 1000 Hz
        // becomes about 993-1007 Hz.
        x.lo /= std::exp2(1.0 / 96.0);
        x.hi *= std::exp2(1.0 / 96.0);
    }
    return out;
}

// Starts from the data's limits or the given ones, pulls the automatic ends in, then checks level
// and width. *out is written only on success; error may be null.
bool EqMatch::range(const Measurement &m, const Measurement &target, const gcsx_chn &channel,
                    const MatchOptions &o, MatchRange *out, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (m.freq.size() < 2)
        return refuse(QStringLiteral("no measurement"));
    const double dataLo = std::max(double(limits::kFrequency.min), m.freq.front());
    const double dataHi = std::min(double(limits::kFrequency.max), m.freq.back());
    if (!(dataHi > dataLo))
        return refuse(QStringLiteral("the measurement has no data between 20 Hz and 20 kHz"));
    // Written as a negated test so that a negative or NaN limit also counts as automatic.
    const bool autoLo = !(o.lo > 0), autoHi = !(o.hi > 0);
    double lo = autoLo ? dataLo : std::clamp(o.lo, dataLo, dataHi);
    double hi = autoHi ? dataHi : std::clamp(o.hi, dataLo, dataHi);
    // Beyond an octave past a crossover corner nothing the bands do is heard.
    const paramfilter &hp = channel.filter[kHpfIndex], &lp = channel.filter[kLpfIndex];
    // An automatic end starts at the data's edge, so lo does not exceed hi here and both clamps
    // have valid bounds. A high-pass at 80 Hz moves lo to 40 Hz, if the data reaches that far.
    if (autoLo && crossoverOn(hp))
        lo = std::clamp(0.5 * double(hp.freq), lo, hi);
    if (autoHi && crossoverOn(lp))
        hi = std::clamp(2.0 * double(lp.freq), lo, hi);

    const bool autoLevel = !std::isfinite(o.level);
    MatchRange r;
    // Must run after each move of lo or hi: the roll-off test below compares against these means.
    // A level given in the options stays fixed, while the target's mean still follows the range.
    auto settle = [&] {
        r.lo = lo;
        r.hi = hi;
        r.targetMean = meanLevel(target, lo, hi);
        r.level = autoLevel ? meanLevel(m, lo, hi) : o.level;
    };
    settle();
    if (autoLo || autoHi) {
        // Where the speaker itself rolls off 10 dB under the target, the bands cannot follow.
        // The roll-offs pull the mean down, which lets the range take in more roll-off: narrow
        // and take the mean again until the range holds still.
        const double step = std::exp2(kStep);
        // Nor where the measurement is the take's noise (a tweeter's below its high-pass).
        auto inside = [&](double f) {
            return m.dbAt(f) >= target.dbAt(f) - r.targetMean + r.level - 10.0 && m.heard(f);
        };
        // The ends only move inward, and an end that took no step keeps its exact value, so
        // comparing with == is enough to see that the range has settled. Eight rounds bound the
        // work if it has not.
        for (int round = 0; round < 8; ++round) {
            const double lo0 = lo, hi0 = hi;
            if (autoLo)
                while (lo * step < hi && !inside(lo))
                    lo *= step;
            if (autoHi)
                while (hi / step > lo && !inside(hi))
                    hi /= step;
            settle();
            if (lo == lo0 && hi == hi0)
                break;
        }
    }
    if (!std::isfinite(r.level) || !std::isfinite(r.targetMean) || !std::isfinite(lo) ||
        !std::isfinite(hi))
        return refuse(QStringLiteral("the measurement gives no usable level over the match range"));
    // The tolerance lets exactly one octave, such as 100-200 Hz, pass despite rounding. Limits
    // given backwards end here too: 2000 to 500 Hz gives log2 of -2.
    if (std::log2(hi / lo) < kMinOctaves - 1e-9)
        return refuse(QStringLiteral("the match range %1-%2 Hz is under one octave")
                          .arg(lo, 0, 'f', 0)
                          .arg(hi, 0, 'f', 0));
    *out = r;
    return true;
}

// result.bands starts as the channel's own bands, so an early refusal hands those back. Later
// failures can return altered bands, so check ok, which is set only at the very end.
MatchResult EqMatch::match(const Measurement &measurement, const Measurement &target,
                           const gcsx_chn &channel, const MatchOptions &o)
{
    QElapsedTimer clock;
    clock.start();
    MatchResult result;
    for (int b = 0; b < kEqBands; ++b)
        result.bands[size_t(b)] = channel.filter[b];
    if (measurement.freq.size() < 2) {
        result.error = QStringLiteral("no measurement");
        return result;
    }
    if (channel.eq_bypass > 0.0f) {
        result.error = QStringLiteral("the channel's EQ is bypassed");
        return result;
    }
    const Measurement m = smoothed(measurement, o.smoothing);
    const Measurement flat = target.empty() ? Measurement{{20, 20000}, {0, 0}, {}, {}} : target;
    MatchRange r;
    if (!range(m, flat, channel, o, &r, &result.error))
        return result;
    result.lo = r.lo;
    result.hi = r.hi;
    result.level = r.level;
    result.range = r;
    if (!deviation(m, flat, channel, r, &result.maxBefore, &result.rmsBefore)) {
        result.error = QStringLiteral("the measurement gives no usable level over the match range");
        return result;
    }

    Problem p;
    bandLimits(channel, &p.fLo, &p.fHi);
    // A band must lie both inside the crossover corners and inside the match range. If the two do
    // not meet, the limits collapse to one frequency and stay in order.
    p.fLo = std::max(p.fLo, r.lo);
    p.fHi = std::min(p.fHi, r.hi);
    if (p.fHi < p.fLo)
        p.fHi = p.fLo;
    p.maxBoost = std::clamp(o.maxBoost, 0.0, double(limits::kGain.max));
    p.graphic = o.graphic;

    // What stays: the crossovers and the protected bands.
    std::vector<int> free;
    std::array<paramfilter, kEqBands> fixedBands{};
    for (int b = 0; b < kEqBands; ++b) {
        fixedBands[size_t(b)] = channel.filter[b];
        if (o.protect[size_t(b)])
            continue;
        // A free band's present gain must not count in fixedSum, because the fit chooses its whole
        // gain anew and the old one would be counted twice.
        fixedBands[size_t(b)].G = 0.0f;
        if (int(free.size()) < std::clamp(o.maxBands, 0, kEqBands))
            free.push_back(b);
    }
    // Taken from the measurement as it came: the smoothing applied to m could fill in the narrow
    // dips being looked for.
    const std::vector<Dip> cancellations = dips(measurement, r.lo, r.hi);
    for (double f = limits::kFrequency.min; f <= limits::kFrequency.max * 1.0000001;
         f *= std::exp2(kStep)) {
        bool inDip = false;
        for (const Dip &d : cancellations)
            inDip |= f >= d.lo && f <= d.hi;
        const double fixed = sumAt(fixedBands, f);
        p.freq.push_back(f);
        p.fixedSum.push_back(fixed);
        // The error before any free band acts, positive where the measurement is too loud: 73 dB
        // against a target of 70 gives +3, which calls for a cut. The crossovers are left out
        // because they shape measurement and target alike.
        p.base.push_back(m.dbAt(f) + fixed - (flat.dbAt(f) - r.targetMean + r.level));
        p.weight.push_back(f >= r.lo && f <= r.hi && !inDip ? 1.0 : 0.0);
        p.cap.push_back(inDip ? std::min(kDipBoost, boostLimit(channel, p.maxBoost, f))
                              : boostLimit(channel, p.maxBoost, f));
    }
    for (double v : p.base)
        if (!std::isfinite(v)) {
            result.error =
                QStringLiteral("the measurement gives no usable level over the match range");
            return result;
        }

    // Fit keeps a reference to p and sizes its total from the grid, so the grid must be finished
    // before this and p must outlive the fit.
    Fit fit(p);
    if (o.graphic) {
        // The bands stay where they are; only their gains move.
        for (int b : free)
            fit.add({double(limits::kFrequency.clamp(channel.filter[b].freq)), 0.0,
                     double(limits::kQ.clamp(channel.filter[b].Q))});
        // Each band is refined with the others held still, so overlapping bands need several turns
        // to settle against each other.
        for (int s = 0; s < 6; ++s)
            fit.sweep(4);
    } else {
        std::vector<bool> tried(p.freq.size(), false);
        // Marks a sixth of an octave either side, about 891-1122 Hz around 1000. The centre itself
        // is always marked, so each failed attempt shrinks what worstLobe may pick and the placing
        // loop comes to an end.
        auto markTried = [&](size_t centre) {
            for (size_t i = 0; i < p.freq.size(); ++i)
                if (std::fabs(std::log2(p.freq[i] / p.freq[centre])) < 1.0 / 6.0)
                    tried[i] = true;
        };
        // Bands go where the error is largest, then the set is tidied (small ones freed, close
        // ones merged), which may leave room for more.
        for (int round = 0; round < 3; ++round) {
            const size_t before = fit.bands.size();
            while (fit.bands.size() < free.size()) {
                Band b;
                size_t centre = 0;
                if (!fit.worstLobe(tried, &b, &centre))
                    break;
                b.f = fit.uncrowded(b.f);
                const double cost = fit.cost();
                fit.add(b);
                fit.refine(fit.bands.size() - 1, 10);
                // The new band must lower the cost by at least 0.1%: from 200, a cost of 199.9 is
                // refused and 199.7 is kept. The gain must also reach kMinBandDb, or tidy would
                // free the band again.
                if (fit.cost() > cost * 0.999 || std::fabs(fit.bands.back().g) < kMinBandDb) {
                    // Nothing a band can do there: leave that part alone from now on.
                    fit.remove(fit.bands.size() - 1);
                    // Marks the lobe's own centre, not b.f, which uncrowded or refine may have
                    // moved away from it.
                    markTried(centre);
                    continue;
                }
                if (fit.bands.size() % 4 == 0)
                    fit.sweep(2);
            }
            fit.sweep(4);
            // A freed or merged band leaves its share of the error to the others, so they are
            // refined again after each change; that can make another band small or close, hence
            // the repeat.
            for (int tidy = 0; tidy < 4 && fit.tidy(); ++tidy)
                fit.sweep(3);
            // Without a net gain in bands, another round has no progress to build on.
            if (fit.bands.size() <= before)
                break;
        }
        // The last sweep may have shrunk a band or moved two together since the previous check.
        fit.tidy();
    }
    std::vector<Band> bands = fit.bands;
    std::sort(bands.begin(), bands.end(), [](const Band &a, const Band &b) { return a.f < b.f; });

    // Into the free bands, in frequency order, at the precision the editors show; the rest flat.
    // In graphic mode each band keeps its own slot.
    for (size_t k = 0; k < free.size(); ++k) {
        paramfilter &f = result.bands[size_t(free[k])];
        // Graphic mode reads the unsorted fit.bands, where entry k was added for free[k]; the
        // sorted copy could give a gain to the wrong slot.
        const Band *b = o.graphic ? &fit.bands[k] : k < bands.size() ? &bands[k] : nullptr;
        if (!b) {
            f.G = 0.0f;
            continue;
        }
        if (!o.graphic) {
            f.freq = b->f < 100.0 ? rounded(b->f, 0.1) : rounded(b->f, 1.0);
            f.Q = rounded(b->q, 0.01);
        }
        // Rounding to the nearest tenth can pass the limit: with maxBoost 2.57, a gain of 2.57
        // rounds to 2.6, so it is held to 2.5, the limit rounded down.
        f.G = std::min(rounded(b->g, 0.1), float(std::floor(p.maxBoost * 10.0) / 10.0));
        f.enable = 1.0f;
        f.type = 0.0f;
    }
    // Has to follow the rounding, which can lift the sum over the cap even when the fitted bands
    // kept to it.
    enforceCap(result.bands, free, channel, p.maxBoost, cancellations);
    gcsx_chn after = channel;
    for (int b = 0; b < kEqBands; ++b) {
        paramfilter &f = result.bands[size_t(b)];
        // enforceCap may have worn a boost down to almost nothing; a band left at 0.1 dB is made
        // flat, while protected bands keep even small gains.
        if (!o.protect[size_t(b)] && std::fabs(double(f.G)) < kMinBandDb)
            f.G = 0.0f;
        if (!std::isfinite(f.freq) || !std::isfinite(f.G) || !std::isfinite(f.Q)) {
            result.error = QStringLiteral("the match gave no usable bands");
            return result;
        }
        after.filter[b] = f;
        if (std::memcmp(&after.filter[b], &channel.filter[b], sizeof(paramfilter)) != 0)
            result.changed.push_back(b);
        if (f.enable != 0.0f && f.G != 0.0f)
            ++result.bandsUsed;
    }
    // Uses the same m and range as the figures taken before the match, so the two pairs can be
    // compared directly.
    if (!deviation(m, flat, after, r, &result.maxDeviation, &result.rmsDeviation)) {
        result.error = QStringLiteral("the match gave no usable prediction");
        return result;
    }
    // A dip is reported only if its deepest point still lies under the target with the bands
    // applied: 58 dB plus 2 against 70 is listed, 71 plus 0 is not. The crossovers are left out on
    // both sides.
    for (const Dip &d : cancellations)
        if (measurement.dbAt(d.deepest) + sumAt(result.bands, d.deepest) <
            flat.dbAt(d.deepest) - r.targetMean + r.level)
            result.dips.push_back(d.deepest);
    result.ok = true;
    result.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return result;
}
