#include "PairSum.h"

#include "Fft.h"
#include "ImpulseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace PairSum
{

namespace
{

double power(Complex c)
{
    return std::norm(c);
}

// Half the smoothing's width in grid points (the grid is log-spaced).
int halfWidth(const std::vector<double> &freq)
{
    if (freq.size() < 2)
        return 0;
    const double perOctave = 1.0 / std::log2(freq[1] / freq[0]);
    return std::max(1, int(std::lround(0.5 * kSmoothOctaves * perOctave)));
}

std::vector<double> boxMean(const std::vector<double> &x, int w)
{
    const int n = int(x.size());
    std::vector<double> prefix(size_t(n) + 1, 0.0), out(x.size());
    for (int i = 0; i < n; ++i)
        prefix[size_t(i) + 1] = prefix[size_t(i)] + x[size_t(i)];
    for (int i = 0; i < n; ++i) {
        const int lo = std::max(0, i - w), hi = std::min(n - 1, i + w);
        out[size_t(i)] = (prefix[size_t(hi) + 1] - prefix[size_t(lo)]) / double(hi - lo + 1);
    }
    return out;
}

double db(double p)
{
    return 10.0 * std::log10(std::max(p, 1e-30));
}

// Where a pair is judged, from the two magnitudes alone (no delay or polarity changes it).
struct Band {
    std::vector<char> judged; // per grid point
    int first = 0, last = -1; // the points any judged point's smoothing reaches
    int w = 0;
    double centreHz = 0, lo = 0, hi = 0;
    int count = 0;
};

Band band(const Response &a, const Response &b)
{
    Band out;
    const size_t n = std::min(a.h.size(), b.h.size());
    out.w = halfWidth(a.freq);
    std::vector<double> pa(n), pb(n);
    for (size_t i = 0; i < n; ++i) {
        pa[i] = power(a.h[i]);
        pb[i] = power(b.h[i]);
    }
    pa = boxMean(pa, out.w);
    pb = boxMean(pb, out.w);
    double peak = -1e300;
    for (size_t i = 0; i < n; ++i)
        if (a.freq[i] >= kLoHz && a.freq[i] <= kHiHz)
            peak = std::max({peak, db(pa[i]), db(pb[i])});
    out.judged.assign(n, 0);
    double nearest = 1e300;
    for (size_t i = 0; i < n; ++i) {
        const double ma = db(pa[i]), mb = db(pb[i]);
        if (a.freq[i] < kLoHz || a.freq[i] > kHiHz || std::fabs(ma - mb) > kWithinDb ||
            std::max(ma, mb) < peak - kPeakRangeDb)
            continue;
        out.judged[i] = 1;
        if (out.count++ == 0)
            out.lo = a.freq[i];
        out.hi = a.freq[i];
        if (std::fabs(ma - mb) < nearest) {
            nearest = std::fabs(ma - mb);
            out.centreHz = a.freq[i];
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (out.judged[i]) {
            out.first = std::max(0, int(i) - out.w);
            break;
        }
    for (size_t i = n; i-- > 0;)
        if (out.judged[i]) {
            out.last = std::min(int(n) - 1, int(i) + out.w);
            break;
        }
    return out;
}

// The sum's deviation from the ideal over the band; `s` the sum's power, `ideal` (|a|+|b|)^2,
// both on the band's points from `first`.
Loss judge(const Band &bd, const std::vector<double> &s, const std::vector<double> &ideal)
{
    Loss l;
    l.lo = bd.lo;
    l.hi = bd.hi;
    l.centreHz = bd.centreHz;
    if (bd.count < 3)
        return l;
    const std::vector<double> ss = boxMean(s, bd.w), si = boxMean(ideal, bd.w);
    double sum = 0;
    for (int i = bd.first; i <= bd.last; ++i) {
        if (!bd.judged[size_t(i)])
            continue;
        const double d = std::fabs(db(ss[size_t(i - bd.first)]) - db(si[size_t(i - bd.first)]));
        l.worst = std::max(l.worst, d);
        sum += d;
    }
    l.mean = sum / bd.count;
    l.ok = true;
    return l;
}

// One pair judged again and again: its band and ideal, which no delay or switch changes, made
// once.
struct PairJudge {
    const Response *a, *b;
    Band bd;
    std::vector<double> ideal; // (|a|+|b|)^2 on the band

    PairJudge(const Response &ra, const Response &rb) : a(&ra), b(&rb), bd(band(ra, rb))
    {
        for (int i = bd.first; i <= bd.last; ++i) {
            const double m = std::abs(ra.h[size_t(i)]) + std::abs(rb.h[size_t(i)]);
            ideal.push_back(m * m);
        }
    }
    // The loss of a sum whose power over the band's points is `s`.
    Loss judged(const std::vector<double> &s) const { return judge(bd, s, ideal); }
    // a moved by `da` and b by `db` (ms), each turned over or not.
    double cost(double da, bool fa, double dbMs, bool fb) const
    {
        if (bd.count < 3)
            return 0.0;
        std::vector<double> s;
        s.reserve(ideal.size());
        const double sign = fa != fb ? -1.0 : 1.0;
        for (int i = bd.first; i <= bd.last; ++i) {
            const double f = a->freq[size_t(i)];
            const Complex x = a->h[size_t(i)] * std::polar(sign, -2.0 * kPi * f * da / 1000.0);
            const Complex y = b->h[size_t(i)] * std::polar(1.0, -2.0 * kPi * f * dbMs / 1000.0);
            s.push_back(power(x + y));
        }
        return judged(s).cost();
    }
};

// Two bands meet when the higher one's lower edge lies within two octaves of the lower one's
// upper edge: their crossover.
bool meet(const PassBand &higher, const PassBand &lower)
{
    return higher.lo <= 4.0 * lower.hi;
}

double centreOf(const PassBand &b)
{
    return std::sqrt(b.lo * b.hi);
}

} // namespace

std::vector<double> grid(double lo, double hi)
{
    std::vector<double> f;
    for (double x = lo; x <= hi * 1.0000001; x *= std::exp2(1.0 / kPointsPerOctave))
        f.push_back(x);
    return f;
}

Response fromMeasurement(const Measurement &m, double arrivalMs, const std::vector<double> &freq)
{
    Response r;
    if (m.phase.size() != m.freq.size() || m.freq.size() < 2)
        return r;
    // The phase relative to the arrival turns slowly: unwrapped, it interpolates.
    std::vector<double> phase(m.phase);
    for (size_t i = 1; i < phase.size(); ++i)
        phase[i] -= 360.0 * std::round((phase[i] - phase[i - 1]) / 360.0);
    r.freq = freq;
    r.h.assign(freq.size(), Complex(0.0, 0.0));
    for (size_t k = 0; k < freq.size(); ++k) {
        const double f = freq[k];
        if (f < m.freq.front() || f > m.freq.back())
            continue; // outside what was measured: nothing to judge
        const size_t j = size_t(std::upper_bound(m.freq.begin(), m.freq.end(), f) - m.freq.begin());
        const size_t i1 = std::min(j, m.freq.size() - 1), i0 = i1 > 0 ? i1 - 1 : 0;
        const double t =
            i1 == i0 ? 0.0 : std::log(f / m.freq[i0]) / std::log(m.freq[i1] / m.freq[i0]);
        const double d = m.db[i0] + t * (m.db[i1] - m.db[i0]);
        const double p = phase[i0] + t * (phase[i1] - phase[i0]) - 360.0 * f * arrivalMs / 1000.0;
        r.h[k] = std::polar(std::pow(10.0, d / 20.0), p * kPi / 180.0);
    }
    return r;
}

Measurement toMeasurement(const Response &r)
{
    Measurement m;
    m.freq = r.freq;
    for (const Complex &c : r.h) {
        m.db.push_back(20.0 * std::log10(std::max(std::abs(c), 1e-12)));
        m.phase.push_back(std::arg(c) * 180.0 / kPi);
    }
    return m;
}

Response shifted(const Response &r, double ms, double gainDb, bool flip)
{
    Response out = r;
    const double g = std::pow(10.0, gainDb / 20.0) * (flip ? -1.0 : 1.0);
    for (size_t i = 0; i < out.h.size(); ++i)
        out.h[i] *= std::polar(g, -2.0 * kPi * out.freq[i] * ms / 1000.0);
    return out;
}

Response sum(const Response &a, const Response &b)
{
    Response out = a;
    for (size_t i = 0; i < out.h.size() && i < b.h.size(); ++i)
        out.h[i] += b.h[i];
    return out;
}

Loss loss(const Response &a, const Response &b, const Response *together)
{
    const PairJudge j(a, b);
    if (j.bd.count < 3)
        return Loss();
    std::vector<double> s;
    for (int i = j.bd.first; i <= j.bd.last; ++i) {
        const size_t k = size_t(i);
        s.push_back(together ? (k < together->h.size() ? power(together->h[k]) : 0.0)
                             : power(a.h[k] + b.h[k]));
    }
    return j.judged(s);
}

std::vector<Pair> pairs(const gcsx_param &p, const QList<int> &outputs)
{
    std::vector<Pair> out;
    auto bandOf = [&p](int ci) { return passBand(p.chn[ci]); };
    // Left and right of one place.
    for (int a : outputs) {
        const int partner = speakerPartner(p.chn[a].name_type);
        if (speakerSide(p.chn[a].name_type) != SpeakerSide::Left || !partner)
            continue;
        for (int b : outputs)
            if (p.chn[b].name_type == partner)
                out.push_back(Pair{a, b, true});
    }
    // Neighbours in band on one side of one place, highest first.
    std::map<std::pair<int, int>, std::vector<int>> chains;
    std::vector<int> subs;
    for (int ci : outputs) {
        const int code = p.chn[ci].name_type;
        const SpeakerPlace place = speakerPlace(code);
        if (place == SpeakerPlace::Sub)
            subs.push_back(ci);
        else if (place == SpeakerPlace::Front || place == SpeakerPlace::Rear ||
                 place == SpeakerPlace::Centre)
            chains[{int(place), int(speakerSide(code))}].push_back(ci);
    }
    for (auto &[key, chain] : chains) {
        std::sort(chain.begin(), chain.end(),
                  [&](int x, int y) { return centreOf(bandOf(x)) > centreOf(bandOf(y)); });
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            if (meet(bandOf(chain[i]), bandOf(chain[i + 1])))
                out.push_back(Pair{chain[i], chain[i + 1], false});
    }
    // The subwoofers: one with the other, the first with the lowest of each front side (the
    // stage the listener faces; rear fill only where nothing plays in front).
    std::sort(subs.begin(), subs.end());
    for (size_t i = 1; i < subs.size(); ++i)
        out.push_back(Pair{subs[0], subs[i], true});
    const bool front = std::any_of(chains.begin(), chains.end(), [](const auto &c) {
        return c.first.first == int(SpeakerPlace::Front) && !c.second.empty();
    });
    if (!subs.empty())
        for (const auto &[key, chain] : chains)
            if (!chain.empty() && (!front || key.first == int(SpeakerPlace::Front)) &&
                meet(bandOf(chain.back()), bandOf(subs[0])))
                out.push_back(Pair{chain.back(), subs[0], false});
    return out;
}

Choice choose(const std::vector<Response> &h, const std::vector<double> &delayMs,
              const std::vector<double> &start, const std::vector<Pair> &pairs,
              const std::vector<bool> &subs, double maxMs, const std::vector<bool> &looksTurned)
{
    const size_t n = h.size();
    Choice c;
    c.delayMs = start;
    c.flip.assign(n, false);
    c.lateMs.assign(n, 0.0);
    std::vector<PairJudge> judges;
    std::vector<Pair> used;
    for (const Pair &p : pairs) {
        if (size_t(p.a) >= n || size_t(p.b) >= n || h[size_t(p.a)].h.empty() ||
            h[size_t(p.b)].h.empty() || !std::isfinite(start[size_t(p.a)]) ||
            !std::isfinite(start[size_t(p.b)]))
            continue;
        PairJudge j(h[size_t(p.a)], h[size_t(p.b)]);
        if (j.bd.count < 3)
            continue;
        judges.push_back(std::move(j));
        used.push_back(p);
    }
    // The outputs in some pair.
    std::vector<int> active;
    for (const Pair &p : used)
        for (int o : {p.a, p.b})
            if (std::find(active.begin(), active.end(), o) == active.end())
                active.push_back(o);
    if (active.empty())
        return c;
    auto move = [&](int o, double d) { return d - delayMs[size_t(o)]; };
    // Polarity: every combination of switches over the paired outputs (at most twelve); a
    // switch turned costs a little, so only a clearly better sum turns one (and of a
    // combination and its mirror, which sum alike, the one that turns fewer). Each pair is
    // judged at its best within what the delays may still be off by: nothing for two alike
    // (left and right are timed alike), an eighth of a period at a crossover, half a period
    // where a subwoofer meets the rest (its sound's arrival is vague): a turned subwoofer that a
    // delay makes sum as well is not called wired inverted.
    constexpr double kSwitchCost = 0.3;
    auto switchCost = [&](int o) {
        return size_t(o) < looksTurned.size() && looksTurned[size_t(o)] ? kSwitchCost / 2
                                                                        : kSwitchCost;
    };
    auto slack = [&](size_t k) {
        if (used[k].sameBand)
            return 0.0;
        const double period = 1000.0 / std::max(judges[k].bd.centreHz, 20.0);
        auto sub = [&subs](int o) { return size_t(o) < subs.size() && subs[size_t(o)]; };
        return period * (sub(used[k].a) || sub(used[k].b) ? 0.5 : 0.125);
    };
    auto choosePolarity = [&] {
        std::vector<double> same(used.size()), opposite(used.size());
        for (size_t k = 0; k < used.size(); ++k) {
            const Pair &p = used[k];
            const double da = move(p.a, c.delayMs[size_t(p.a)]),
                         db = move(p.b, c.delayMs[size_t(p.b)]);
            const int steps = int(std::lround(slack(k) * 100.0));
            same[k] = opposite[k] = 1e300;
            for (int s = -steps; s <= steps; ++s) {
                same[k] = std::min(same[k], judges[k].cost(da + s * 0.01, false, db, false));
                opposite[k] = std::min(opposite[k], judges[k].cost(da + s * 0.01, true, db, false));
            }
        }
        const size_t m = std::min<size_t>(active.size(), 16);
        double best = 1e300;
        uint32_t bestMask = 0;
        for (uint32_t mask = 0; mask < (1u << m); ++mask) {
            auto flipped = [&](int o) {
                const size_t i =
                    size_t(std::find(active.begin(), active.end(), o) - active.begin());
                return i < m && (mask >> i & 1u);
            };
            double total = 0;
            for (size_t i = 0; i < m; ++i)
                if (mask >> i & 1u)
                    total += switchCost(active[i]);
            for (size_t k = 0; k < used.size(); ++k)
                total += flipped(used[k].a) != flipped(used[k].b) ? opposite[k] : same[k];
            if (total < best - 1e-9) {
                best = total;
                bestMask = mask;
            }
        }
        for (size_t i = 0; i < m; ++i)
            c.flip[size_t(active[i])] = bestMask >> i & 1u;
    };
    // Delays: each output lies at its start (the direct sounds together) plus an offset shared
    // by the outputs that play one band (left and right, two subwoofers: they move as one, so
    // they stay together) plus a fine offset of its own. Band by band from the top, each
    // group's offset is searched over most of a period of its crossover with the band above it
    // (a tweeter, with none above, barely moves); then each output's fine offset over 0.1 ms
    // or more. All in the editor's 0.01 ms steps, every delay within what the amplifier holds
    // of the others.
    std::vector<int> groupOf(n, -1);
    std::vector<std::vector<int>> groups;
    for (int o : active) {
        if (groupOf[size_t(o)] >= 0)
            continue;
        std::vector<int> g{o};
        groupOf[size_t(o)] = int(groups.size());
        for (size_t i = 0; i < g.size(); ++i)
            for (const Pair &p : used)
                for (auto [x, y] : {std::pair{p.a, p.b}, std::pair{p.b, p.a}})
                    if (p.sameBand && x == g[i] && groupOf[size_t(y)] < 0) {
                        groupOf[size_t(y)] = int(groups.size());
                        g.push_back(y);
                    }
        groups.push_back(g);
    }
    std::vector<double> above(groups.size(), 0.0); // the crossover with the band above (Hz)
    for (size_t k = 0; k < used.size(); ++k)
        if (!used[k].sameBand) {
            double &x = above[size_t(groupOf[size_t(used[k].b)])];
            x = std::max(x, judges[k].bd.centreHz);
        }
    std::vector<size_t> order(groups.size());
    for (size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&above](size_t x, size_t y) {
        return (above[x] == 0 ? 1e300 : above[x]) > (above[y] == 0 ? 1e300 : above[y]);
    });
    // Within a group the starts may be off by more where the band is low (a subwoofer's
    // arrival is vague): a quarter period at the top of the band the two share.
    std::vector<double> finest(n, 0.1);
    for (size_t k = 0; k < used.size(); ++k)
        if (used[k].sameBand)
            for (int o : {used[k].a, used[k].b})
                finest[size_t(o)] =
                    std::max(finest[size_t(o)],
                             std::min(2.0, 0.25 / std::max(judges[k].bd.hi, 20.0) * 1000.0));
    std::vector<double> offset(groups.size(), 0.0), fine(n, 0.0);
    auto place = [&](int o) {
        c.delayMs[size_t(o)] =
            start[size_t(o)] + offset[size_t(groupOf[size_t(o)])] + fine[size_t(o)];
    };
    // The best of `value` (an offset of `members`) within `window` of 0; `late`: how far a
    // clearly better sum lay outside what the amplifier can delay.
    auto search = [&](const std::vector<int> &members, double *value, double window, double *late) {
        std::vector<size_t> touching;
        for (size_t k = 0; k < used.size(); ++k)
            if (std::find(members.begin(), members.end(), used[k].a) != members.end() ||
                std::find(members.begin(), members.end(), used[k].b) != members.end())
                touching.push_back(k);
        double othersLo = 1e300, othersHi = -1e300;
        for (size_t i = 0; i < n; ++i)
            if (std::isfinite(c.delayMs[i]) &&
                std::find(members.begin(), members.end(), int(i)) == members.end()) {
                othersLo = std::min(othersLo, c.delayMs[i]);
                othersHi = std::max(othersHi, c.delayMs[i]);
            }
        const double was = *value;
        double bestCost = 1e300, best = was, freeCost = 1e300, freeValue = was;
        const int steps = int(std::lround(window * 100.0));
        for (int s = -steps; s <= steps; ++s) {
            *value = s * 0.01;
            bool fits = true;
            for (int m : members) {
                place(m);
                const double d = c.delayMs[size_t(m)];
                fits = fits && d >= othersHi - maxMs - 1e-9 && d <= othersLo + maxMs + 1e-9;
            }
            // A step away from the start must earn its place.
            double cost = 1e-4 * std::fabs(*value);
            for (size_t k : touching)
                cost += judges[k].cost(
                    move(used[k].a, c.delayMs[size_t(used[k].a)]), c.flip[size_t(used[k].a)],
                    move(used[k].b, c.delayMs[size_t(used[k].b)]), c.flip[size_t(used[k].b)]);
            if (cost < freeCost) {
                freeCost = cost;
                freeValue = *value;
            }
            if (fits && cost < bestCost) {
                bestCost = cost;
                best = *value;
            }
        }
        *value = bestCost < 1e299 ? best : was;
        for (int m : members)
            place(m);
        if (late)
            *late = freeCost < bestCost - 0.3 ? std::fabs(freeValue - *value) : 0.0;
    };
    auto chooseDelays = [&](bool last) {
        for (size_t g : order) {
            const double window =
                above[g] > 0 ? std::clamp(0.75 / above[g] * 1000.0, 0.1, 8.0) : 0.1;
            double late = 0;
            search(groups[g], &offset[g], window, &late);
            if (last)
                for (int m : groups[g])
                    c.lateMs[size_t(m)] = late;
        }
        for (int o : active)
            search({o}, &fine[size_t(o)], finest[size_t(o)], nullptr);
    };
    for (int round = 0; round < 3; ++round) {
        choosePolarity();
        chooseDelays(round == 2);
    }
    return c;
}

} // namespace PairSum
