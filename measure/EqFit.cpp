/*
 * Shapes peaking bands so that a sampled error curve comes close to zero while the summed boost
 * stays under a cap. Problem supplies the curves, the weights and the limits; Fit holds the bands,
 * one sampled response per band and their running total, and these three must change together.
 * worstLobe proposes a starting band from what the total leaves over, refine improves one band
 * with the others held still, and tidy drops weak bands and merges close ones. enforceCap works
 * apart from Fit, on bands already in the amplifier's own form, and only lowers gains.
 */
#include "EqFit.h"

#include "ChannelResponse.h"
#include "ParamLimits.h"
#include "biquad.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace eqfit
{

bool crossoverOn(const paramfilter &x)
{
    return x.enable >= 1.0f && x.G != 0.0f && std::isfinite(x.freq);
}

std::vector<double> Problem::response(const Band &b) const
{
    // A band of exactly 0 dB returns here as a flat curve, without designing a filter. Below, a
    // value that is not finite counts as 0 dB, because one NaN added to Fit's total could never be
    // subtracted out again.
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

void Problem::clamp(Band &b) const
{
    // Graphic bands keep their frequency and Q, so only the gain is limited. std::clamp needs fLo
    // <= fHi, and maxBoost no lower than the smallest gain.
    if (!graphic) {
        b.f = std::clamp(b.f, fLo, fHi);
        b.q = std::clamp(b.q, double(limits::kQ.min), double(limits::kQ.max));
    }
    b.g = std::clamp(b.g, double(limits::kGain.min), maxBoost);
}

void Fit::add(const Band &b)
{
    bands.push_back(b);
    responses.push_back(p.response(b));
    for (size_t i = 0; i < total.size(); ++i)
        total[i] += responses.back()[i];
}

void Fit::set(size_t k, const Band &b)
{
    // Only the difference goes into the total, so the old response must still be in responses[k]
    // when the loop runs.
    std::vector<double> r = p.response(b);
    for (size_t i = 0; i < total.size(); ++i)
        total[i] += r[i] - responses[k][i];
    bands[k] = b;
    responses[k] = std::move(r);
}

void Fit::remove(size_t k)
{
    for (size_t i = 0; i < total.size(); ++i)
        total[i] -= responses[k][i];
    // Bands after k move down by one, so indexes above k held by a caller are stale after this.
    bands.erase(bands.begin() + long(k));
    responses.erase(responses.begin() + long(k));
}

double Fit::cost() const
{
    double c = 0;
    for (size_t i = 0; i < total.size(); ++i) {
        const double e = p.base[i] + total[i];
        const double over = p.fixedSum[i] + total[i] - p.cap[i];
        // The overshoot is not weighted, so the cap also counts where the weight is 0. With base
        // 3, total -1 and weight 1 the error adds 4; with fixedSum 5 and cap 3 the overshoot is 5
        // - 1 - 3 = 1 and adds kPenalty.
        c += p.weight[i] * e * e + (over > 0 ? kPenalty * over * over : 0.0);
    }
    return c;
}

// Band k is left out of the comparison; passing bands.size() compares against every band, as for
// one not yet added. Neighbours weaker than kMinBandDb do not count.
bool Fit::crowded(double f, size_t k) const
{
    if (p.graphic)
        return false;
    for (size_t j = 0; j < bands.size(); ++j)
        if (j != k && std::fabs(bands[j].g) >= EqMatch::kMinBandDb &&
            std::fabs(std::log2(f / bands[j].f)) < EqMatch::kMergeOctaves)
            return true;
    return false;
}

double Fit::uncrowded(double f) const
{
    if (!crowded(f, bands.size()))
        return f;
    // The search moves out in eighths of the merge distance, trying above before below, so the
    // nearest free step wins. If none is free within the limits, f comes back unchanged and still
    // crowded.
    const double step = std::exp2(EqMatch::kMergeOctaves / 8.0);
    for (int i = 1; i < 200; ++i)
        for (double c : {f * std::pow(step, i), f / std::pow(step, i)})
            if (c >= p.fLo && c <= p.fHi && !crowded(c, bands.size()))
                return c;
    return f;
}

// Damped least squares (Levenberg-Marquardt) on band k alone. The other bands are folded into
// restErr and restSum once, and the Fit itself is not written until the end.
void Fit::refine(size_t k, int iterations)
{
    const size_t n = p.freq.size();
    std::vector<double> restErr(n), restSum(n);
    for (size_t i = 0; i < n; ++i) {
        restErr[i] = p.base[i] + total[i] - responses[k][i];
        restSum[i] = p.fixedSum[i] + total[i] - responses[k][i];
    }
    const double sqrtP = std::sqrt(kPenalty);
    auto residual = [&](const std::vector<double> &r) {
        // The first half holds the weighted errors and the second the overshoots, so the sum of
        // squares equals what cost() would give with this response in place.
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
    // Gain moves by 0.05 dB; frequency and Q move in logarithms, by about 1% and 2%, which keeps
    // both positive. The solved steps are in the same units and go through the same apply.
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
            g[r] = std::inner_product(jac[size_t(r)].begin(), jac[size_t(r)].end(), e.begin(), 0.0);
            for (int c = 0; c < params; ++c)
                a[r][c] = std::inner_product(jac[size_t(r)].begin(), jac[size_t(r)].end(),
                                             jac[size_t(c)].begin(), 0.0);
        }
        bool improved = false;
        for (int tries = 0; tries < 6 && !improved; ++tries) {
            double m[3][4];
            for (int r = 0; r < params; ++r) {
                // The damping grows with the diagonal, and 1e-9 covers a parameter with no effect:
                // at the starting lambda its diagonal is still 1e-11, above the pivot limit of
                // 1e-12.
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
                // Rows above the pivot are cleared as well as those below, so each unknown is
                // later a single division with no back substitution.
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
            // Limits are applied before scoring, so the cost compared below belongs to the band
            // that would really be kept.
            p.clamp(next);
            if (!std::isfinite(next.f) || !std::isfinite(next.g) || !std::isfinite(next.q))
                break;
            // A step that brings the band within merging distance of another is retried shorter,
            // by raising lambda. A band that is already crowded may still move.
            if (crowded(next.f, k) && !crowded(b.f, k)) {
                lambda *= 8.0;
                continue;
            }
            std::vector<double> nr = p.response(next);
            const std::vector<double> en = residual(nr);
            const double nc = sumSq(en);
            // Only a strictly lower cost is accepted, so a refinement never ends worse than it
            // began. Six refused tries in a row end it.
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
    // responses[k] still holds the curve from before the refinement, so it has to be replaced
    // after this loop.
    for (size_t i = 0; i < n; ++i)
        total[i] += resp[i] - responses[k][i];
    bands[k] = b;
    responses[k] = std::move(resp);
}

void Fit::sweep(int iterations)
{
    for (size_t k = 0; k < bands.size(); ++k)
        refine(k, iterations);
}

bool Fit::worstLobe(const std::vector<bool> &tried, Band *out, size_t *centre) const
{
    const size_t n = p.freq.size();
    std::vector<double> v(n, 0.0); // positive: too loud, to cut; negative: to boost
    for (size_t i = 0; i < n; ++i) {
        if (p.weight[i] <= 0 || tried[i] || p.freq[i] < p.fLo || p.freq[i] > p.fHi)
            continue;
        const double e = p.base[i] + total[i];
        const double room = std::max(0.0, p.cap[i] - (p.fixedSum[i] + total[i]));
        // A boost counts only as far as the headroom allows: an error of -6 dB with 4 dB of room
        // gives -4, and later a first gain of +4 dB.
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
        // A lobe is an unbroken run of one sign, at least 0.05 dB deep. The largest area wins
        // rather than the highest peak, so a narrow spike can lose to a broad, shallow error.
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
    // At least two steps of width, since a single point would give a ratio of 1 and a division by
    // zero in the Q. One octave gives ratio 2 and a Q of about 1.41.
    const double bw = std::max(std::log2(p.freq[r] / p.freq[l]), 2 * kStep);
    const double ratio = std::exp2(bw);
    out->f = p.freq[peak];
    out->g = -v[peak];
    out->q = std::sqrt(ratio) / (ratio - 1.0);
    p.clamp(*out);
    *centre = peak;
    return true;
}

bool Fit::tidy()
{
    bool changed = false;
    // Runs from the back, because remove shifts the later bands down.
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
        // One merge per pass: removing a band makes the sorted indexes stale, so the order is
        // built again. Each merge leaves one band fewer, which ends the outer loop.
        for (size_t j = 0; j + 1 < order.size() && !merged; ++j) {
            const Band &a = bands[order[j]], &b = bands[order[j + 1]];
            if (std::log2(b.f / a.f) >= EqMatch::kMergeOctaves)
                continue;
            const double wa = std::fabs(a.g), wb = std::fabs(b.g);
            Band m;
            // The louder band pulls the centre its way on a logarithmic scale: 3 dB at 1000 Hz and
            // 1 dB at 1100 Hz merge to 4 dB at about 1024 Hz.
            m.f = std::exp((wa * std::log(a.f) + wb * std::log(b.f)) / std::max(wa + wb, 1e-9));
            m.g = a.g + b.g;
            m.q = wa >= wb ? a.q : b.q;
            p.clamp(m);
            // Dropping the higher index leaves the lower one valid. The references a and b must
            // not be used after the removal.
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
    // The small factor on the upper limit keeps rounding in the repeated multiplication from
    // losing the last point.
    for (double f = limits::kFrequency.min; f <= limits::kFrequency.max * 1.0000001;
         f *= std::exp2(1.0 / 96.0))
        check.push_back(f);
    // A narrow boost can peak between two grid points, so the centres of boosting bands are
    // checked too.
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
            // Points where no free band still boosts are passed over; otherwise an excess caused
            // by the fixed bands could be picked as worst and hide one that can be lowered.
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
        // Rounding again keeps the gain on the 0.1 dB grid, 3.0 to 2.9, without drift, and the
        // floor at 0 stops a boost from turning into a cut.
        f.G = std::max(0.0f, rounded(double(f.G) - 0.1, 0.1));
    }
}

} // namespace eqfit
