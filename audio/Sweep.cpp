#include "Sweep.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{

// Half a Hann window over n samples: rising (0 to 1) or falling.
double halfHann(int i, int n, bool rising)
{
    if (n <= 0)
        return 1.0;
    const double t = double(i) / double(n);
    const double w = 0.5 - 0.5 * std::cos(kPi * t);
    return rising ? w : 1.0 - w;
}

} // namespace

const char *SweepSettings::problem() const
{
    if (!(sampleRate >= 8000.0 && sampleRate <= 384000.0))
        return "a sample rate of 8 to 384 kHz";
    if (!(seconds >= kMinSeconds && seconds <= kMaxSeconds))
        return "a sweep of 1 to 8 s";
    if (!(f1 >= 1.0 && f2 > 2.0 * f1 && f2 < sampleRate / 2.0))
        return "a range of at least an octave below half the sample rate";
    if (!(levelDbfs <= kMaxLevelDbfs && levelDbfs >= -90.0))
        return "a level of -90 to 0 dBFS";
    return "";
}

Sweep Sweep::make(const SweepSettings &settings)
{
    Sweep s;
    s.settings = settings;
    const int n = int(std::lround(settings.seconds * settings.sampleRate));
    const double T = double(n) / settings.sampleRate;
    const double rate = std::log(settings.f2 / settings.f1);
    const double amplitude = std::pow(10.0, settings.levelDbfs / 20.0);
    // Fades: a few cycles of the lowest frequency in, a few milliseconds out, so neither end
    // clicks (a click would spread over every frequency).
    const int fadeIn = std::min(n / 4, int(std::lround(settings.sampleRate * 3.0 / settings.f1)));
    const int fadeOut = std::min(n / 8, int(std::lround(settings.sampleRate * 0.005)));
    s.signal.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / settings.sampleRate;
        double v = std::sin(2.0 * kPi * settings.f1 * T / rate * (std::exp(t * rate / T) - 1.0));
        if (i < fadeIn)
            v *= halfHann(i, fadeIn, true);
        if (i >= n - fadeOut)
            v *= halfHann(i - (n - fadeOut), fadeOut, false);
        s.signal[size_t(i)] = float(amplitude * v);
    }
    // The inverse is matched to the sweep as played, fades included: its spectrum is the
    // sweep's own inverted (regularised where the sweep has no energy, below f1 and above f2),
    // placed so the pair gives a unit impulse at n - 1. The analytic inverse (the sweep
    // reversed, falling 6 dB per octave) would be off by tenths of a dB where the fades are.
    const RealFft fft(RealFft::fastSize(2 * n));
    const std::vector<std::complex<float>> a = fft.forward(s.signal);
    double most = 0.0;
    for (const std::complex<float> &v : a)
        most = std::max(most, double(std::norm(v)));
    const double epsilon = 1e-6 * most;
    std::vector<std::complex<float>> b(a.size());
    for (size_t k = 0; k < a.size(); ++k) {
        const std::complex<double> x(a[k]);
        const std::complex<double> shift =
            std::polar(1.0, -2.0 * kPi * double(k) * double(n - 1) / fft.size());
        b[k] = std::complex<float>(std::conj(x) / (std::norm(x) + epsilon) * shift);
    }
    s.inverse = fft.inverse(b);
    return s;
}

std::vector<float> impulseResponse(const Sweep &sweep, const std::vector<float> &recording,
                                   int length)
{
    std::vector<float> ir(size_t(std::max(0, length)), 0.0f);
    if (recording.empty() || sweep.inverse.empty())
        return ir;
    // A circular convolution only as long as the lags wanted need: what wraps around past its
    // end lands before the sweep's own lag, where nothing is read. A full linear convolution
    // would take half as long again.
    const size_t start = sweep.signal.size() - 1;
    const size_t wraps = recording.size() + sweep.inverse.size() - sweep.signal.size();
    const RealFft fft(RealFft::fastSize(int(std::max(wraps, start + ir.size()))));
    std::vector<std::complex<float>> x = fft.forward(recording);
    const std::vector<std::complex<float>> y = fft.forward(sweep.inverse);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] *= y[k];
    const std::vector<float> full = fft.inverse(x);
    for (size_t i = 0; i < ir.size() && start + i < full.size(); ++i)
        ir[i] = full[start + i];
    return ir;
}
