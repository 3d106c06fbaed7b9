#include "ImpulseAnalysis.h"

#include "ChannelResponse.h"
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double kMinWindowSeconds = 0.010;
constexpr double kPreSeconds = 0.005;
constexpr double kPreShare = 0.25;        // of the window after the arrival
constexpr double kMaxPreSeconds = 0.05;   // short of a 1 s sweep's distortion, 100 ms earlier
constexpr double kSnrWindowSeconds = 0.1; // long enough to resolve a subwoofer's band
constexpr double kMaxLeadSeconds = 0.06;
} // namespace

PassBand passBand(const gcsx_chn &channel, double withinDb)
{
    std::vector<double> f, db;
    for (double x = 20.0; x <= 20000.0 * 1.0000001; x *= std::exp2(1.0 / 96.0)) {
        f.push_back(x);
        db.push_back(crossoverResponseDb(channel, x));
    }
    const double peak = *std::max_element(db.begin(), db.end());
    PassBand b;
    size_t i = 0;
    while (i + 1 < f.size() && db[i] < peak - withinDb)
        ++i;
    b.lo = f[i];
    size_t j = f.size() - 1;
    while (j > i && db[j] < peak - withinDb)
        --j;
    b.hi = f[j];
    return b;
}

namespace
{

// The envelope of `ir` band-limited to `band` without phase shift (a raised-cosine taper over a
// third of an octave outside each edge).
std::vector<float> bandEnvelope(const std::vector<float> &ir, double sampleRate, PassBand band)
{
    const RealFft fft(RealFft::fastSize(int(ir.size())));
    std::vector<std::complex<float>> bins = fft.forward(ir);
    const double taper = std::exp2(1.0 / 3.0);
    for (size_t k = 0; k < bins.size(); ++k) {
        const double f = double(k) * sampleRate / fft.size();
        double w = 0.0;
        if (f >= band.lo && f <= band.hi)
            w = 1.0;
        else if (f < band.lo && f > band.lo / taper)
            w = 0.5 - 0.5 * std::cos(kPi * std::log(f * taper / band.lo) / std::log(taper));
        else if (f > band.hi && f < band.hi * taper)
            w = 0.5 + 0.5 * std::cos(kPi * std::log(f / band.hi) / std::log(taper));
        bins[k] *= float(w);
    }
    std::vector<float> env = fft.envelope(bins);
    env.resize(ir.size());
    return env;
}

} // namespace

double ImpulseAnalysis::leadSeconds(const std::vector<float> &ir, double sampleRate, PassBand band,
                                    double belowDb)
{
    if (ir.size() < 4 || !(sampleRate > 0))
        return 0.0;
    const std::vector<float> env = bandEnvelope(ir, sampleRate, band);
    const size_t peak = size_t(std::max_element(env.begin(), env.end()) - env.begin());
    const float floor = env[peak] * float(std::pow(10.0, -belowDb / 20.0));
    // No further back than a speaker's band-pass can lead its peak: a take barely above its
    // noise would otherwise open the window on the noise before the sound.
    const size_t most = size_t(kMaxLeadSeconds * sampleRate);
    size_t at = peak;
    while (at > 0 && peak - at < most && env[at - 1] > floor)
        --at;
    return double(peak - at) / sampleRate;
}

std::vector<float> ImpulseAnalysis::envelope(const std::vector<float> &ir)
{
    if (ir.size() < 2)
        return ir;
    const RealFft fft(RealFft::fastSize(int(ir.size())));
    std::vector<float> env = fft.envelope(fft.forward(ir));
    env.resize(ir.size());
    return env;
}

double ImpulseAnalysis::arrivalSeconds(const std::vector<float> &ir, double sampleRate,
                                       PassBand band)
{
    if (ir.size() < 4 || !(sampleRate > 0))
        return 0.0;
    const std::vector<float> env = bandEnvelope(ir, sampleRate, band);
    const size_t peak = size_t(std::max_element(env.begin(), env.end()) - env.begin());
    double offset = 0.0;
    if (peak > 0 && peak + 1 < env.size()) {
        const double a = env[peak - 1], b = env[peak], c = env[peak + 1];
        const double d = a - 2.0 * b + c;
        if (d < 0)
            offset = std::clamp(0.5 * (a - c) / d, -0.5, 0.5);
    }
    return (double(peak) + offset) / sampleRate;
}

namespace
{

// The power per sample of the noise in `x` at each frequency (a Hann window over it, then a
// third of an octave's mean), as a function of frequency.
struct NoiseSpectrum {
    std::vector<double> power; // per FFT bin
    double binHz = 0;
    NoiseSpectrum(const std::vector<float> &x, double sampleRate)
    {
        if (x.size() < 16)
            return;
        const RealFft fft(RealFft::fastSize(int(x.size())));
        std::vector<float> part(size_t(fft.size()), 0.0f);
        double energy = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(n) / double(x.size()));
            part[n] = float(w * x[n]);
            energy += w * w;
        }
        const std::vector<std::complex<float>> bins = fft.forward(part);
        power.resize(bins.size());
        for (size_t k = 0; k < bins.size(); ++k)
            power[k] = std::norm(std::complex<double>(bins[k])) / energy;
        binHz = sampleRate / fft.size();
    }
    double at(double f) const
    {
        if (power.empty())
            return 0.0;
        const double lo = f * std::exp2(-1.0 / 6.0), hi = f * std::exp2(1.0 / 6.0);
        size_t a = size_t(std::max(1.0, std::floor(lo / binHz)));
        size_t b = std::min(power.size() - 1, size_t(std::ceil(hi / binHz)));
        a = std::min(a, b);
        double sum = 0;
        for (size_t k = a; k <= b; ++k)
            sum += power[k];
        return sum / double(b - a + 1);
    }
};

} // namespace

Measurement ImpulseAnalysis::response(const std::vector<float> &ir, double sampleRate,
                                      double centre, double f1, double f2, int perOctave,
                                      double cycles, double lead, long noiseFrom)
{
    Measurement m;
    if (ir.empty() || !(sampleRate > 0) || !(f2 > f1) || f1 <= 0)
        return m;
    const bool withNoise = noiseFrom >= 0 && size_t(noiseFrom) + 16 <= ir.size();
    const NoiseSpectrum noise(withNoise ? std::vector<float>(ir.begin() + noiseFrom, ir.end())
                                        : std::vector<float>(),
                              sampleRate);
    for (double f = f1; f <= f2 * 1.0000001; f *= std::exp2(1.0 / perOctave)) {
        // A band-passed speaker's envelope peaks well after its sound begins (a subwoofer's by
        // tens of milliseconds): the window opens early enough that the leading edge counts
        // whole. Before the arrival there is only noise; the distortion lies far earlier.
        // Flat from where the sound begins (`lead` before the centre), then a half Hann
        // rising over `pre` before that.
        const double flat = std::max(0.0, lead) * sampleRate;
        const double pre = std::clamp(kPreShare * std::max(cycles / f, kMinWindowSeconds),
                                      kPreSeconds, kMaxPreSeconds) *
                           sampleRate;
        const long first = std::max(0L, long(std::floor(centre - flat - pre)));
        const double length = std::max(cycles / f, kMinWindowSeconds) * sampleRate;
        const long last = std::min(long(ir.size()) - 1, long(std::ceil(centre + length)));
        // A half Hann rising over `pre` and another falling after the centre: smooth at both
        // ends, so a subwoofer's bass does not leak into the octaves above it, and long enough
        // (10 ms at least) that the earliest reflections, heard with the speaker, count.
        const double omega = 2.0 * kPi * f / sampleRate;
        const std::complex<double> step = std::polar(1.0, -omega);
        std::complex<double> phasor = std::polar(1.0, -omega * (double(first) - centre));
        std::complex<double> sum = 0.0;
        double energy = 0.0; // of the window: what it gathers of noise of unit power
        for (long n = first; n <= last; ++n) {
            const double t = double(n) - centre;
            double w;
            if (t < -flat)
                w = 0.5 + 0.5 * std::cos(kPi * (t + flat) / pre);
            else if (t > 0)
                w = 0.5 + 0.5 * std::cos(kPi * t / length);
            else
                w = 1.0;
            sum += w * double(ir[size_t(n)]) * phasor;
            energy += w * w;
            phasor *= step;
        }
        m.freq.push_back(f);
        m.db.push_back(20.0 * std::log10(std::max(std::abs(sum), 1e-12)));
        m.phase.push_back(std::arg(sum) * 180.0 / kPi);
        if (withNoise)
            m.noise.push_back(10.0 * std::log10(std::max(noise.at(f) * energy, 1e-24)));
    }
    return m;
}

double ImpulseAnalysis::snrDb(const std::vector<float> &ir, double sampleRate, double centre,
                              PassBand band)
{
    if (ir.size() < 16 || !(sampleRate > 0))
        return 0.0;
    // The energy in the pass band, measured on two stretches of equal length: from just before
    // the arrival (the direct sound and what follows it) and the response's end (noise). In the
    // band because noise the output does not play in cannot spoil its measurement: a subwoofer
    // heard loud and clear is not taken again louder for the hiss above it.
    const size_t length =
        std::min(size_t(kSnrWindowSeconds * sampleRate), std::max<size_t>(ir.size() / 4, 8));
    const RealFft fft(RealFft::fastSize(int(length)));
    auto bandEnergy = [&](size_t from) {
        std::vector<float> part(size_t(fft.size()), 0.0f);
        const size_t taper = std::max<size_t>(1, length / 10);
        for (size_t n = 0; n < length && from + n < ir.size(); ++n) {
            // A Tukey window: flat but for a tenth at each end.
            const size_t edge = std::min(n, length - 1 - n);
            const double w =
                edge >= taper ? 1.0 : 0.5 - 0.5 * std::cos(kPi * double(edge) / double(taper));
            part[n] = float(w * ir[from + n]);
        }
        double e = 0.0;
        const std::vector<std::complex<float>> bins = fft.forward(part);
        for (size_t k = 0; k < bins.size(); ++k) {
            const double f = double(k) * sampleRate / fft.size();
            if (f >= band.lo && f <= band.hi)
                e += std::norm(std::complex<double>(bins[k]));
        }
        return e;
    };
    const size_t from =
        size_t(std::clamp(centre - double(length) / 5.0, 0.0, double(ir.size() - length)));
    const double signal = bandEnergy(from), noise = bandEnergy(ir.size() - length);
    if (noise <= 0)
        return 140.0;
    return std::min(140.0, 10.0 * std::log10(std::max(signal, 1e-300) / noise));
}
