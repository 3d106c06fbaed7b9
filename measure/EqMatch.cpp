#include "EqMatch.h"

#include "ChannelResponse.h"
#include "ParamLimits.h"
#include "biquad.h"

#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{

constexpr int kGridPerOctave = 24;
constexpr double kMinQ = 0.1, kMaxQ = 8.0, kMinGain = -12.0;

struct Band {
    double f, g, q;
};

struct Problem {
    std::vector<double> freq;
    std::vector<double> base; // error with no free band: measurement + fixed response - target
    double fLo, fHi, maxBoost;
    bool graphic;

    std::vector<double> response(const Band &b) const
    {
        std::vector<double> r(freq.size());
        const biquad q = peakingBiquad(b.f, b.g, b.q);
        const double fs = peakingRate(b.f);
        for (size_t i = 0; i < freq.size(); ++i)
            r[i] = b.g == 0.0 ? 0.0 : magnitudeDb(q, freq[i], fs);
        return r;
    }

    void clamp(Band &b) const
    {
        if (!graphic) {
            b.f = std::clamp(b.f, fLo, fHi);
            b.q = std::clamp(b.q, kMinQ, kMaxQ);
        }
        b.g = std::clamp(b.g, kMinGain, maxBoost);
    }
};

double sumSquares(const std::vector<double> &e)
{
    double s = 0;
    for (double v : e)
        s += v * v;
    return s;
}

// Levenberg-Marquardt on one band (log f, gain, log Q; gain only in graphic mode), the other
// bands fixed in `rest` (the error without this band).
void refine(const Problem &p, const std::vector<double> &rest, Band &b, int iterations)
{
    const int params = p.graphic ? 1 : 3;
    auto errorWith = [&](const Band &x) {
        std::vector<double> r = p.response(x);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] += rest[i];
        return r;
    };
    auto apply = [&](const Band &x, int k, double d) {
        Band y = x;
        if (k == 0)
            y.g += d;
        else if (k == 1)
            y.f *= std::exp(d);
        else
            y.q *= std::exp(d);
        return y;
    };
    std::vector<double> e = errorWith(b);
    double cost = sumSquares(e);
    double lambda = 1e-2;
    const double step[3] = {0.05, 0.01, 0.02};
    for (int it = 0; it < iterations; ++it) {
        std::vector<std::vector<double>> jac(static_cast<size_t>(params));
        for (int k = 0; k < params; ++k) {
            const std::vector<double> e2 = errorWith(apply(b, k, step[k]));
            jac[size_t(k)].resize(e.size());
            for (size_t i = 0; i < e.size(); ++i)
                jac[size_t(k)][i] = (e2[i] - e[i]) / step[k];
        }
        double a[3][3] = {}, g[3] = {};
        for (int r = 0; r < params; ++r) {
            for (size_t i = 0; i < e.size(); ++i)
                g[r] += jac[size_t(r)][i] * e[i];
            for (int c = 0; c < params; ++c)
                for (size_t i = 0; i < e.size(); ++i)
                    a[r][c] += jac[size_t(r)][i] * jac[size_t(c)][i];
        }
        bool improved = false;
        for (int tries = 0; tries < 6 && !improved; ++tries) {
            double m[3][4];
            for (int r = 0; r < params; ++r) {
                for (int c = 0; c < params; ++c)
                    m[r][c] = a[r][c] + (r == c ? lambda * (a[r][r] + 1e-9) : 0.0);
                m[r][3] = -g[r];
            }
            // Gaussian elimination on the small system.
            bool singular = false;
            for (int c = 0; c < params && !singular; ++c) {
                int pivot = c;
                for (int r = c + 1; r < params; ++r)
                    if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                        pivot = r;
                if (std::fabs(m[pivot][c]) < 1e-12) {
                    singular = true;
                    break;
                }
                for (int k = 0; k < 4; ++k)
                    std::swap(m[c][k], m[pivot][k]);
                for (int r = 0; r < params; ++r) {
                    if (r == c)
                        continue;
                    const double f = m[r][c] / m[c][c];
                    for (int k = c; k < 4; ++k)
                        m[r][k] -= f * m[c][k];
                }
            }
            if (singular)
                return;
            Band next = b;
            for (int k = 0; k < params; ++k)
                next = apply(next, k, m[k][3] / m[k][k]);
            p.clamp(next);
            const std::vector<double> en = errorWith(next);
            const double nc = sumSquares(en);
            if (nc < cost) {
                b = next;
                e = en;
                cost = nc;
                lambda = std::max(lambda / 4.0, 1e-6);
                improved = true;
            } else {
                lambda *= 8.0;
            }
        }
        if (!improved)
            return;
    }
}

// Where the error is largest (with the sign a band can correct), and how wide that part is.
bool worstSpot(const Problem &p, const std::vector<double> &e, Band *b)
{
    size_t best = 0;
    double bestErr = 0;
    for (size_t i = 0; i < e.size(); ++i) {
        if (p.freq[i] < p.fLo || p.freq[i] > p.fHi)
            continue;
        // A dip can be filled only as far as the boost limit allows.
        const double fixable = e[i] > 0 ? e[i] : std::min(-e[i], p.maxBoost);
        if (fixable > bestErr) {
            bestErr = fixable;
            best = i;
        }
    }
    if (bestErr < 0.15)
        return false;
    const double peak = e[best];
    size_t l = best, r = best;
    while (l > 0 && std::fabs(e[l - 1]) > std::fabs(peak) / 2 && (e[l - 1] > 0) == (peak > 0))
        --l;
    while (r + 1 < e.size() && std::fabs(e[r + 1]) > std::fabs(peak) / 2 &&
           (e[r + 1] > 0) == (peak > 0))
        ++r;
    const double bw = std::max(std::log2(p.freq[r] / p.freq[l]), 1.0 / kGridPerOctave);
    const double ratio = std::exp2(bw);
    b->f = p.freq[best];
    b->g = -peak;
    b->q = std::sqrt(ratio) / (ratio - 1.0);
    p.clamp(*b);
    return true;
}

float rounded(double v, double step)
{
    return float(std::round(v / step) * step);
}

} // namespace

bool parseBandList(const QString &text, std::array<bool, kEqBands> *out)
{
    out->fill(false);
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        const int a = ends.value(0).toInt(&ok1);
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
    r.phase.clear();
    for (size_t i = 0; i < r.freq.size(); ++i)
        r.db[i] += channelResponseDb(channel, r.freq[i]);
    return r;
}

double EqMatch::meanLevel(const Measurement &m, double lo, double hi)
{
    // Averaged in log frequency, so each octave counts the same however densely it was measured.
    double sum = 0;
    int n = 0;
    for (double f = lo; f <= hi * 1.0000001; f *= std::exp2(1.0 / kGridPerOctave)) {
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
    if (hp.enable >= 1.0f && std::isfinite(hp.freq))
        *lo = std::clamp(double(hp.freq), fmin, fmax);
    if (lp.enable >= 1.0f && std::isfinite(lp.freq))
        *hi = std::clamp(double(lp.freq), fmin, fmax);
    if (*hi < *lo)
        *hi = *lo;
}

void EqMatch::deviation(const Measurement &m, const Measurement &target, const gcsx_chn &channel,
                        double lo, double hi, double level, double *maxDb, double *rmsDb)
{
    const Measurement p = smoothed(predicted(m, channel), Smoothing{6});
    double worst = 0, sq = 0;
    int n = 0;
    for (size_t i = 0; i < p.freq.size(); ++i) {
        const double f = p.freq[i];
        if (f < lo || f > hi)
            continue;
        const double d = p.db[i] - (target.dbAt(f) + level);
        worst = std::max(worst, std::fabs(d));
        sq += d * d;
        ++n;
    }
    *maxDb = worst;
    *rmsDb = n ? std::sqrt(sq / n) : 0.0;
}

bool EqMatch::range(const Measurement &m, const Measurement &flat, const gcsx_chn &channel,
                    const MatchOptions &o, double *loOut, double *hiOut, double *levelOut)
{
    if (m.freq.size() < 2)
        return false;
    // The range: what the measurement covers, narrowed where it rolls off 10 dB below the target.
    double lo = o.lo > 0 ? o.lo : std::max(double(limits::kFrequency.min), m.freq.front());
    double hi = o.hi > 0 ? o.hi : std::min(double(limits::kFrequency.max), m.freq.back());
    if (!(hi > lo)) {
        return false;
    }
    // The level and the roll-offs are those of what is heard: the measurement through the
    // channel's crossovers, which the match never changes.
    Measurement heard = m;
    for (size_t i = 0; i < heard.freq.size(); ++i)
        heard.db[i] += crossoverResponseDb(channel, heard.freq[i]);
    const bool autoLevel = !std::isfinite(o.level);
    double level = autoLevel ? meanLevel(heard, lo, hi) : o.level;
    if (o.lo <= 0 || o.hi <= 0) {
        // The roll-offs pull the mean down, which lets the range take in more roll-off: narrow
        // and take the mean again until the range holds still.
        const double step = std::exp2(1.0 / kGridPerOctave);
        for (int round = 0; round < 8; ++round) {
            const double level0 = autoLevel ? meanLevel(heard, lo, hi) : o.level;
            auto inside = [&](double f) { return heard.dbAt(f) >= level0 + flat.dbAt(f) - 10.0; };
            const double lo0 = lo, hi0 = hi;
            if (o.lo <= 0)
                while (lo * step < hi && !inside(lo))
                    lo *= step;
            if (o.hi <= 0)
                while (hi / step > lo && !inside(hi))
                    hi /= step;
            level = level0;
            if (lo == lo0 && hi == hi0)
                break;
        }
        if (autoLevel)
            level = meanLevel(heard, lo, hi);
    }
    *loOut = lo;
    *hiOut = hi;
    *levelOut = level;
    return true;
}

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
    const Measurement flat = target.empty() ? Measurement{{20, 20000}, {0, 0}, {}} : target;

    double lo = 0, hi = 0, level = 0;
    if (!range(m, flat, channel, o, &lo, &hi, &level)) {
        result.error = QStringLiteral("the match range is empty");
        return result;
    }
    // Whatever the files held, a level that is no number makes no bands: the channel keeps
    // what it has.
    if (!std::isfinite(level) || !std::isfinite(lo) || !std::isfinite(hi)) {
        result.error = QStringLiteral("the measurement gives no usable level over the match range");
        return result;
    }
    result.lo = lo;
    result.hi = hi;
    result.level = level;

    Problem p;
    bandLimits(channel, &p.fLo, &p.fHi);
    p.fLo = std::max(p.fLo, lo);
    p.fHi = std::min(p.fHi, hi);
    p.maxBoost = std::max(0.0, o.maxBoost);
    p.graphic = o.graphic;
    if (p.fHi < p.fLo)
        p.fHi = p.fLo;

    // What stays fixed: the crossovers, the protected bands, and (in graphic mode) nothing else.
    gcsx_chn fixed = channel;
    std::vector<int> free;
    for (int b = 0; b < kEqBands; ++b) {
        if (o.protect[size_t(b)])
            continue;
        fixed.filter[b].G = 0.0f;
        if (int(free.size()) < std::clamp(o.maxBands, 0, kEqBands))
            free.push_back(b);
    }
    for (double f = lo; f <= hi * 1.0000001; f *= std::exp2(1.0 / kGridPerOctave)) {
        p.freq.push_back(f);
        p.base.push_back(m.dbAt(f) + channelResponseDb(fixed, f) - (flat.dbAt(f) + level));
    }

    std::vector<Band> bands;
    auto errorExcept = [&](int skip) {
        std::vector<double> e = p.base;
        for (int k = 0; k < int(bands.size()); ++k) {
            if (k == skip)
                continue;
            const std::vector<double> r = p.response(bands[size_t(k)]);
            for (size_t i = 0; i < e.size(); ++i)
                e[i] += r[i];
        }
        return e;
    };
    auto sweep = [&](int iterations) {
        for (int k = 0; k < int(bands.size()); ++k)
            refine(p, errorExcept(k), bands[size_t(k)], iterations);
    };

    if (o.graphic) {
        // The bands stay where they are; only their gains move.
        for (int b : free)
            bands.push_back({double(limits::kFrequency.clamp(channel.filter[b].freq)), 0.0,
                             std::clamp(double(channel.filter[b].Q), kMinQ, kMaxQ)});
        for (int s = 0; s < 6; ++s)
            sweep(4);
    } else {
        for (size_t placed = 0; placed < free.size(); ++placed) {
            const std::vector<double> e = errorExcept(-1);
            Band b;
            if (!worstSpot(p, e, &b))
                break;
            bands.push_back(b);
            refine(p, e, bands.back(), 10);
            if (placed % 6 == 5)
                sweep(3);
        }
        for (int s = 0; s < 3; ++s)
            sweep(5);
        std::sort(bands.begin(), bands.end(),
                  [](const Band &a, const Band &b) { return a.f < b.f; });
    }

    // Into the free bands, in frequency order, at the precision the editors show; the rest flat.
    for (size_t k = 0; k < free.size(); ++k) {
        paramfilter &f = result.bands[size_t(free[k])];
        if (k < bands.size()) {
            const Band &b = bands[k];
            if (!o.graphic) {
                f.freq = b.f < 100.0 ? rounded(b.f, 0.1) : rounded(b.f, 1.0);
                f.Q = rounded(b.q, 0.01);
            }
            f.G = rounded(b.g, 0.1);
            if (f.G > 0.0f && double(f.G) > p.maxBoost)
                f.G = rounded(p.maxBoost - 0.05, 0.1);
            f.enable = 1.0f;
            f.type = 0.0f;
        } else {
            f.G = 0.0f;
        }
    }
    gcsx_chn after = channel;
    for (int b = 0; b < kEqBands; ++b) {
        after.filter[b] = result.bands[size_t(b)];
        if (std::memcmp(&after.filter[b], &channel.filter[b], sizeof(paramfilter)) != 0)
            result.changed.push_back(b);
    }
    deviation(measurement, flat, after, lo, hi, level, &result.maxDeviation, &result.rmsDeviation);
    result.ok = true;
    result.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return result;
}
