#include "EqMatch.h"

#include "ChannelResponse.h"
#include "ParamLimits.h"
#include "biquad.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace
{

// The boost cap is a soft constraint while fitting (a large weight on any excess) and a hard
// one on the rounded result.
constexpr double kPenalty = 100.0;
// A part of the error smaller than this (dB x octaves) is not worth a band.
constexpr double kMinLobeArea = 0.04;
constexpr double kStep = 1.0 / EqMatch::kGridPerOctave;

struct Band {
    double f, g, q;
};

bool crossoverOn(const paramfilter &x)
{
    return x.enable >= 1.0f && x.G != 0.0f && std::isfinite(x.freq);
}

// The log grid over 20 Hz - 20 kHz: what the error counts over (weight 1 inside the range,
// 0 outside and in cancellations) and where the boost cap is checked.
struct Problem {
    std::vector<double> freq, weight, base, cap, fixedSum;
    double fLo = 0, fHi = 0, maxBoost = 0;
    bool graphic = false;

    std::vector<double> response(const Band &b) const
    {
        std::vector<double> r(freq.size(), 0.0);
        if (b.g == 0.0)
            return r;
        const biquad q = peakingBiquad(b.f, b.g, b.q);
        const double fs = peakingRate(b.f);
        for (size_t i = 0; i < freq.size(); ++i) {
            const double v = magnitudeDb(q, freq[i], fs);
            r[i] = std::isfinite(v) ? v : 0.0;
        }
        return r;
    }

    void clamp(Band &b) const
    {
        if (!graphic) {
            b.f = std::clamp(b.f, fLo, fHi);
            b.q = std::clamp(b.q, double(limits::kQ.min), double(limits::kQ.max));
        }
        b.g = std::clamp(b.g, double(limits::kGain.min), maxBoost);
    }
};

// The bands being fitted, with their responses on the grid and the sum of them.
struct Fit {
    const Problem &p;
    std::vector<Band> bands;
    std::vector<std::vector<double>> responses;
    std::vector<double> total;

    explicit Fit(const Problem &problem) : p(problem), total(problem.freq.size(), 0.0) {}

    void add(const Band &b)
    {
        bands.push_back(b);
        responses.push_back(p.response(b));
        for (size_t i = 0; i < total.size(); ++i)
            total[i] += responses.back()[i];
    }
    void set(size_t k, const Band &b)
    {
        std::vector<double> r = p.response(b);
        for (size_t i = 0; i < total.size(); ++i)
            total[i] += r[i] - responses[k][i];
        bands[k] = b;
        responses[k] = std::move(r);
    }
    void remove(size_t k)
    {
        for (size_t i = 0; i < total.size(); ++i)
            total[i] -= responses[k][i];
        bands.erase(bands.begin() + long(k));
        responses.erase(responses.begin() + long(k));
    }
    double cost() const
    {
        double c = 0;
        for (size_t i = 0; i < total.size(); ++i) {
            const double e = p.base[i] + total[i];
            const double over = p.fixedSum[i] + total[i] - p.cap[i];
            c += p.weight[i] * e * e + (over > 0 ? kPenalty * over * over : 0.0);
        }
        return c;
    }

    // Whether a band at f would sit closer than kMergeOctaves to another active band than k.
    bool crowded(double f, size_t k) const
    {
        if (p.graphic)
            return false;
        for (size_t j = 0; j < bands.size(); ++j)
            if (j != k && std::fabs(bands[j].g) >= EqMatch::kMinBandDb &&
                std::fabs(std::log2(f / bands[j].f)) < EqMatch::kMergeOctaves)
                return true;
        return false;
    }

    // The nearest frequency to f that no other band crowds, within the band limits (f itself
    // when it is free).
    double uncrowded(double f) const
    {
        if (!crowded(f, bands.size()))
            return f;
        const double step = std::exp2(EqMatch::kMergeOctaves / 8.0);
        for (int i = 1; i < 200; ++i)
            for (double c : {f * std::pow(step, i), f / std::pow(step, i)})
                if (c >= p.fLo && c <= p.fHi && !crowded(c, bands.size()))
                    return c;
        return f;
    }

    // Levenberg-Marquardt on band k (gain, log f, log Q; gain only in graphic mode), the others
    // fixed. A step that would crowd another band is not taken.
    void refine(size_t k, int iterations)
    {
        const size_t n = p.freq.size();
        std::vector<double> restErr(n), restSum(n);
        for (size_t i = 0; i < n; ++i) {
            restErr[i] = p.base[i] + total[i] - responses[k][i];
            restSum[i] = p.fixedSum[i] + total[i] - responses[k][i];
        }
        const double sqrtP = std::sqrt(kPenalty);
        auto residual = [&](const std::vector<double> &r) {
            std::vector<double> out(2 * n);
            for (size_t i = 0; i < n; ++i) {
                out[i] = std::sqrt(p.weight[i]) * (restErr[i] + r[i]);
                const double over = restSum[i] + r[i] - p.cap[i];
                out[n + i] = over > 0 ? sqrtP * over : 0.0;
            }
            return out;
        };
        auto apply = [](const Band &x, int which, double d) {
            Band y = x;
            if (which == 0)
                y.g += d;
            else if (which == 1)
                y.f *= std::exp(d);
            else
                y.q *= std::exp(d);
            return y;
        };
        const int params = p.graphic ? 1 : 3;
        Band b = bands[k];
        std::vector<double> resp = responses[k];
        std::vector<double> e = residual(resp);
        auto sumSq = [](const std::vector<double> &v) {
            return std::inner_product(v.begin(), v.end(), v.begin(), 0.0);
        };
        double cost = sumSq(e);
        double lambda = 1e-2;
        const double step[3] = {0.05, 0.01, 0.02};
        for (int it = 0; it < iterations; ++it) {
            std::vector<std::vector<double>> jac{size_t(params)};
            for (int j = 0; j < params; ++j) {
                Band y = apply(b, j, step[j]);
                if (y.g == 0.0)
                    y.g = 1e-9;
                const std::vector<double> e2 = residual(p.response(y));
                jac[size_t(j)].resize(e.size());
                for (size_t i = 0; i < e.size(); ++i)
                    jac[size_t(j)][i] = (e2[i] - e[i]) / step[j];
            }
            double a[3][3] = {}, g[3] = {};
            for (int r = 0; r < params; ++r) {
                g[r] = std::inner_product(jac[size_t(r)].begin(), jac[size_t(r)].end(), e.begin(),
                                          0.0);
                for (int c = 0; c < params; ++c)
                    a[r][c] = std::inner_product(jac[size_t(r)].begin(), jac[size_t(r)].end(),
                                                 jac[size_t(c)].begin(), 0.0);
            }
            bool improved = false;
            for (int tries = 0; tries < 6 && !improved; ++tries) {
                double m[3][4];
                for (int r = 0; r < params; ++r) {
                    for (int c = 0; c < params; ++c)
                        m[r][c] = a[r][c] + (r == c ? lambda * (a[r][r] + 1e-9) : 0.0);
                    m[r][3] = -g[r];
                }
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
                    for (int j = 0; j < 4; ++j)
                        std::swap(m[c][j], m[pivot][j]);
                    for (int r = 0; r < params; ++r) {
                        if (r == c)
                            continue;
                        const double f = m[r][c] / m[c][c];
                        for (int j = c; j < 4; ++j)
                            m[r][j] -= f * m[c][j];
                    }
                }
                if (singular)
                    break;
                Band next = b;
                for (int j = 0; j < params; ++j)
                    next = apply(next, j, m[j][3] / m[j][j]);
                p.clamp(next);
                if (!std::isfinite(next.f) || !std::isfinite(next.g) || !std::isfinite(next.q))
                    break;
                if (crowded(next.f, k) && !crowded(b.f, k)) {
                    lambda *= 8.0;
                    continue;
                }
                std::vector<double> nr = p.response(next);
                const std::vector<double> en = residual(nr);
                const double nc = sumSq(en);
                if (nc < cost) {
                    b = next;
                    resp = std::move(nr);
                    e = en;
                    cost = nc;
                    lambda = std::max(lambda / 4.0, 1e-6);
                    improved = true;
                } else {
                    lambda *= 8.0;
                }
            }
            if (!improved)
                break;
        }
        for (size_t i = 0; i < n; ++i)
            total[i] += resp[i] - responses[k][i];
        bands[k] = b;
        responses[k] = std::move(resp);
    }

    void sweep(int iterations)
    {
        for (size_t k = 0; k < bands.size(); ++k)
            refine(k, iterations);
    }

    // The largest part of the error a band can still correct, weighted over log frequency:
    // a run of one sign, its size the area of dB x octaves that the cap leaves correctable.
    // Points in `tried` are left out (a band placed there did not help).
    bool worstLobe(const std::vector<bool> &tried, Band *out, size_t *centre) const
    {
        const size_t n = p.freq.size();
        std::vector<double> v(n, 0.0); // positive: too loud, to cut; negative: to boost
        for (size_t i = 0; i < n; ++i) {
            if (p.weight[i] <= 0 || tried[i] || p.freq[i] < p.fLo || p.freq[i] > p.fHi)
                continue;
            const double e = p.base[i] + total[i];
            const double room = std::max(0.0, p.cap[i] - (p.fixedSum[i] + total[i]));
            v[i] = e > 0 ? e : -std::min(-e, room);
        }
        double bestArea = 0;
        size_t bestA = 0, bestB = 0;
        for (size_t a = 0; a < n;) {
            if (std::fabs(v[a]) < 0.05) {
                ++a;
                continue;
            }
            size_t b = a;
            double area = 0;
            while (b < n && std::fabs(v[b]) >= 0.05 && (v[b] > 0) == (v[a] > 0))
                area += std::fabs(v[b++]) * kStep;
            if (area > bestArea) {
                bestArea = area;
                bestA = a;
                bestB = b;
            }
            a = b;
        }
        if (bestArea < kMinLobeArea)
            return false;
        size_t peak = bestA;
        for (size_t i = bestA; i < bestB; ++i)
            if (std::fabs(v[i]) > std::fabs(v[peak]))
                peak = i;
        // The width at half height around the peak gives the first Q.
        size_t l = peak, r = peak;
        while (l > bestA && std::fabs(v[l - 1]) > std::fabs(v[peak]) / 2)
            --l;
        while (r + 1 < bestB && std::fabs(v[r + 1]) > std::fabs(v[peak]) / 2)
            ++r;
        const double bw = std::max(std::log2(p.freq[r] / p.freq[l]), 2 * kStep);
        const double ratio = std::exp2(bw);
        out->f = p.freq[peak];
        out->g = -v[peak];
        out->q = std::sqrt(ratio) / (ratio - 1.0);
        p.clamp(*out);
        *centre = peak;
        return true;
    }

    // Frees bands under kMinBandDb and merges active ones closer than kMergeOctaves. True when
    // anything changed.
    bool tidy()
    {
        bool changed = false;
        for (size_t k = bands.size(); k-- > 0;)
            if (std::fabs(bands[k].g) < EqMatch::kMinBandDb) {
                remove(k);
                changed = true;
            }
        if (p.graphic)
            return changed;
        for (bool merged = true; merged;) {
            merged = false;
            std::vector<size_t> order(bands.size());
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(),
                      [&](size_t a, size_t b) { return bands[a].f < bands[b].f; });
            for (size_t j = 0; j + 1 < order.size() && !merged; ++j) {
                const Band &a = bands[order[j]], &b = bands[order[j + 1]];
                if (std::log2(b.f / a.f) >= EqMatch::kMergeOctaves)
                    continue;
                const double wa = std::fabs(a.g), wb = std::fabs(b.g);
                Band m;
                m.f = std::exp((wa * std::log(a.f) + wb * std::log(b.f)) / std::max(wa + wb, 1e-9));
                m.g = a.g + b.g;
                m.q = wa >= wb ? a.q : b.q;
                p.clamp(m);
                const size_t keep = std::min(order[j], order[j + 1]);
                const size_t drop = std::max(order[j], order[j + 1]);
                remove(drop);
                set(keep, m);
                refine(keep, 6);
                merged = changed = true;
            }
        }
        return changed;
    }
};

float rounded(double v, double step)
{
    return float(std::round(v / step) * step);
}

double sumAt(const std::array<paramfilter, kEqBands> &bands, double f)
{
    double s = 0;
    for (const paramfilter &b : bands)
        s += bandResponseDb(b, f);
    return s;
}

// The rounded bands kept under the cap everywhere: where the sum is over, the free bands that
// boost there give up their share, a tenth of a dB at a time.
void enforceCap(std::array<paramfilter, kEqBands> &bands, const std::vector<int> &free,
                const gcsx_chn &channel, double maxBoost,
                const std::vector<EqMatch::Dip> &cancellations)
{
    std::vector<double> check;
    for (double f = limits::kFrequency.min; f <= limits::kFrequency.max * 1.0000001;
         f *= std::exp2(1.0 / 96.0))
        check.push_back(f);
    for (const paramfilter &b : bands)
        if (b.G > 0.0f)
            check.push_back(double(b.freq));
    std::vector<double> cap(check.size());
    for (size_t i = 0; i < check.size(); ++i) {
        cap[i] = EqMatch::boostLimit(channel, maxBoost, check[i]);
        for (const EqMatch::Dip &d : cancellations)
            if (check[i] >= d.lo && check[i] <= d.hi)
                cap[i] = std::min(cap[i], EqMatch::kDipBoost);
    }
    for (int round = 0; round < 2000; ++round) {
        double worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < check.size(); ++i) {
            const double over = sumAt(bands, check[i]) - cap[i];
            bool reducible = false;
            for (int b : free)
                reducible |=
                    bands[size_t(b)].G > 0.0f && bandResponseDb(bands[size_t(b)], check[i]) > 0.01;
            if (reducible && over > worst + 1e-9) {
                worst = over;
                at = i;
            }
        }
        if (worst <= 0)
            return;
        // The free band that adds most at that point gives 0.1 dB.
        int biggest = -1;
        double most = 0;
        for (int b : free) {
            const double r = bandResponseDb(bands[size_t(b)], check[at]);
            if (bands[size_t(b)].G > 0.0f && r > most) {
                most = r;
                biggest = b;
            }
        }
        if (biggest < 0)
            return;
        paramfilter &f = bands[size_t(biggest)];
        f.G = std::max(0.0f, rounded(double(f.G) - 0.1, 0.1));
    }
}

} // namespace

QStringList MatchResult::dipNotes() const
{
    QStringList notes;
    for (double f : dips)
        notes << QStringLiteral("dip at %1 Hz left alone: a cancellation")
                     .arg(f, 0, 'f', f < 100 ? 1 : 0);
    return notes;
}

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
    if (*hi < *lo)
        *hi = *lo;
}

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
    return n > 0 && std::isfinite(worst) && std::isfinite(*rmsDb);
}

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
    if (in)
        out.push_back(d);
    // A little margin either side: the dip's shoulders are part of it.
    for (Dip &x : out) {
        x.lo /= std::exp2(1.0 / 96.0);
        x.hi *= std::exp2(1.0 / 96.0);
    }
    return out;
}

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
    const bool autoLo = !(o.lo > 0), autoHi = !(o.hi > 0);
    double lo = autoLo ? dataLo : std::clamp(o.lo, dataLo, dataHi);
    double hi = autoHi ? dataHi : std::clamp(o.hi, dataLo, dataHi);
    // Beyond an octave past a crossover corner nothing the bands do is heard.
    const paramfilter &hp = channel.filter[kHpfIndex], &lp = channel.filter[kLpfIndex];
    if (autoLo && crossoverOn(hp))
        lo = std::clamp(0.5 * double(hp.freq), lo, hi);
    if (autoHi && crossoverOn(lp))
        hi = std::clamp(2.0 * double(lp.freq), lo, hi);

    const bool autoLevel = !std::isfinite(o.level);
    MatchRange r;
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
    if (std::log2(hi / lo) < kMinOctaves - 1e-9)
        return refuse(QStringLiteral("the match range %1-%2 Hz is under one octave")
                          .arg(lo, 0, 'f', 0)
                          .arg(hi, 0, 'f', 0));
    *out = r;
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
        fixedBands[size_t(b)].G = 0.0f;
        if (int(free.size()) < std::clamp(o.maxBands, 0, kEqBands))
            free.push_back(b);
    }
    const std::vector<Dip> cancellations = dips(measurement, r.lo, r.hi);
    for (double f = limits::kFrequency.min; f <= limits::kFrequency.max * 1.0000001;
         f *= std::exp2(kStep)) {
        bool inDip = false;
        for (const Dip &d : cancellations)
            inDip |= f >= d.lo && f <= d.hi;
        const double fixed = sumAt(fixedBands, f);
        p.freq.push_back(f);
        p.fixedSum.push_back(fixed);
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

    Fit fit(p);
    if (o.graphic) {
        // The bands stay where they are; only their gains move.
        for (int b : free)
            fit.add({double(limits::kFrequency.clamp(channel.filter[b].freq)), 0.0,
                     double(limits::kQ.clamp(channel.filter[b].Q))});
        for (int s = 0; s < 6; ++s)
            fit.sweep(4);
    } else {
        std::vector<bool> tried(p.freq.size(), false);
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
                if (fit.cost() > cost * 0.999 || std::fabs(fit.bands.back().g) < kMinBandDb) {
                    // Nothing a band can do there: leave that part alone from now on.
                    fit.remove(fit.bands.size() - 1);
                    markTried(centre);
                    continue;
                }
                if (fit.bands.size() % 4 == 0)
                    fit.sweep(2);
            }
            fit.sweep(4);
            for (int tidy = 0; tidy < 4 && fit.tidy(); ++tidy)
                fit.sweep(3);
            if (fit.bands.size() <= before)
                break;
        }
        fit.tidy();
    }
    std::vector<Band> bands = fit.bands;
    std::sort(bands.begin(), bands.end(), [](const Band &a, const Band &b) { return a.f < b.f; });

    // Into the free bands, in frequency order, at the precision the editors show; the rest flat.
    // In graphic mode each band keeps its own slot.
    for (size_t k = 0; k < free.size(); ++k) {
        paramfilter &f = result.bands[size_t(free[k])];
        const Band *b = o.graphic ? &fit.bands[k] : k < bands.size() ? &bands[k] : nullptr;
        if (!b) {
            f.G = 0.0f;
            continue;
        }
        if (!o.graphic) {
            f.freq = b->f < 100.0 ? rounded(b->f, 0.1) : rounded(b->f, 1.0);
            f.Q = rounded(b->q, 0.01);
        }
        f.G = std::min(rounded(b->g, 0.1), float(std::floor(p.maxBoost * 10.0) / 10.0));
        f.enable = 1.0f;
        f.type = 0.0f;
    }
    enforceCap(result.bands, free, channel, p.maxBoost, cancellations);
    gcsx_chn after = channel;
    for (int b = 0; b < kEqBands; ++b) {
        paramfilter &f = result.bands[size_t(b)];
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
    if (!deviation(m, flat, after, r, &result.maxDeviation, &result.rmsDeviation)) {
        result.error = QStringLiteral("the match gave no usable prediction");
        return result;
    }
    for (const Dip &d : cancellations)
        if (measurement.dbAt(d.deepest) + sumAt(result.bands, d.deepest) <
            flat.dbAt(d.deepest) - r.targetMean + r.level)
            result.dips.push_back(d.deepest);
    result.ok = true;
    result.milliseconds = double(clock.nsecsElapsed()) / 1e6;
    return result;
}
