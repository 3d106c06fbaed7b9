/*
 * Smooths curves as power on a log-frequency grid, and averages or compares several takes.
 * smoothed() resamples through resampledLog(), then averages over windows whose width comes from
 * widthOctaves(). spreadDb() smooths its takes that way before comparing them, while
 * powerAverage() works on the takes as given. Resampling drops phase, so a smoothed curve has none
 * unless the input came back untouched.
 */
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

double Smoothing::widthOctaves(double f) const
{
    if (n > 0)
        return 1.0 / n;
    if (n != kVariable)
        return 0.0;
    // Interpolated in log frequency between the fixed points.
    if (f <= 100.0)
        return 1.0 / 48.0;
    if (f <= 1000.0) {
        // At 316 Hz t is about 0.5, so the width is halfway between 1/48 and 1/6, some 0.094
        // octave.
        const double t = std::log10(f / 100.0);
        return 1.0 / 48.0 + t * (1.0 / 6.0 - 1.0 / 48.0);
    }
    if (f <= 10000.0) {
        const double t = std::log10(f / 1000.0);
        return 1.0 / 6.0 + t * (1.0 / 3.0 - 1.0 / 6.0);
    }
    return 1.0 / 3.0;
}

bool Smoothing::parse(const QString &text, Smoothing *out)
{
    if (text == QLatin1String("var") || text == QLatin1String("variable")) {
        out->n = kVariable;
        return true;
    }
    if (text == QLatin1String("none") || text == QLatin1String("0")) {
        out->n = 0;
        return true;
    }
    // Other fractions, such as 1/4, are refused and leave `out` as it was.
    for (int n : {1, 2, 3, 6, 12, 24, 48}) {
        if (text == QStringLiteral("1/%1").arg(n)) {
            out->n = n;
            return true;
        }
    }
    return false;
}

QString Smoothing::name() const
{
    if (n == kVariable)
        return QStringLiteral("var");
    if (n <= 0)
        return QStringLiteral("none");
    return QStringLiteral("1/%1").arg(n);
}

Measurement resampledLog(const Measurement &m, int pointsPerOctave)
{
    Measurement r;
    if (m.freq.size() < 2)
        return m;
    const double lo = m.freq.front(), hi = m.freq.back();
    const double octaves = std::log2(hi / lo);
    // The extra point closes the last interval: exactly one octave at 96 points gives 97.
    const int count = std::max(2, int(std::ceil(octaves * pointsPerOctave)) + 1);
    r.freq.reserve(size_t(count));
    r.db.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // The last point is pinned to the measured end, so the final step may be shorter than the
        // rest.
        const double f = i == count - 1 ? hi : lo * std::exp2(double(i) / pointsPerOctave);
        r.freq.push_back(f);
        r.db.push_back(m.dbAt(f));
        if (m.noise.size() == m.freq.size())
            r.noise.push_back(m.noiseAt(f));
    }
    return r;
}

Measurement smoothed(const Measurement &m, Smoothing s)
{
    if (s.n == 0 || m.freq.size() < 2)
        return m;
    constexpr int kPerOctave = 96;
    Measurement r = resampledLog(m, kPerOctave);
    const size_t count = r.freq.size();
    // Prefix sums of power for O(1) window means; the noise floor, where there is one, is
    // smoothed alike.
    auto smooth = [&](const std::vector<double> &db) {
        // sum[i] holds the power of the points before i, so a window a..b totals sum[b + 1] -
        // sum[a].
        std::vector<double> sum(count + 1, 0.0);
        for (size_t i = 0; i < count; ++i)
            sum[i + 1] = sum[i] + std::pow(10.0, db[i] / 10.0);
        std::vector<double> out(count);
        for (size_t i = 0; i < count; ++i) {
            // 1/6 octave gives 8 points either side, 17 in all.
            const int half = int(std::lround(s.widthOctaves(r.freq[i]) * kPerOctave / 2.0));
            // Signed arithmetic, as i - half would wrap below zero in size_t. Windows cut short at
            // the ends divide by the points they really hold.
            const size_t a = size_t(std::max<long>(0, long(i) - half));
            const size_t b = std::min(count - 1, i + size_t(half));
            const double mean = (sum[b + 1] - sum[a]) / double(b - a + 1);
            // The floor of 1e-30 (-300 dB) keeps log10 away from zero.
            out[i] = 10.0 * std::log10(std::max(mean, 1e-30));
        }
        return out;
    };
    r.db = smooth(r.db);
    if (r.noise.size() == count)
        r.noise = smooth(r.noise);
    return r;
}

Measurement powerAverage(const std::vector<Measurement> &takes)
{
    if (takes.empty())
        return Measurement();
    Measurement mean = takes.front();
    for (size_t i = 0; i < mean.freq.size(); ++i) {
        double sum = 0;
        // Takes on other frequencies are interpolated to the first's. Takes at 0 and 6 dB average
        // to about 3.96 dB, not 3.
        for (const Measurement &m : takes)
            sum += std::pow(10.0, m.dbAt(mean.freq[i]) / 10.0);
        mean.db[i] = 10.0 * std::log10(std::max(sum / double(takes.size()), 1e-30));
    }
    return mean;
}

double spreadDb(const std::vector<Measurement> &takes, double lo, double hi)
{
    std::vector<Measurement> heard;
    for (const Measurement &m : takes)
        heard.push_back(smoothed(m, Smoothing{6}));
    double spread = 0;
    // Steps of 1/24 octave multiply f, so lo must be above 0. Fewer than two takes give a spread
    // of 0.
    for (double f = lo; f <= hi && heard.size() > 1; f *= std::exp2(1.0 / 24.0)) {
        double least = 1e300, most = -1e300;
        for (const Measurement &m : heard) {
            least = std::min(least, m.dbAt(f));
            most = std::max(most, m.dbAt(f));
        }
        spread = std::max(spread, most - least);
    }
    return spread;
}
