/*
 * Builds one period of pink noise from its spectrum, then compares the microphone's periods with
 * it band by band. The noise's bin powers are summed per band when the averager is built; each
 * period added goes through a transform of the same length into a running sum per band. The result
 * is that sum's mean over the noise's power, in dB, so the transform's own scaling cancels out.
 */
#include "Rta.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <random>

PinkNoise PinkNoise::make(double sampleRate, double levelDbfs, double lo, double hi, unsigned seed)
{
    PinkNoise n;
    n.sampleRate = sampleRate;
    const int bins = kPeriod / 2 + 1;
    std::vector<std::complex<float>> spectrum(static_cast<size_t>(bins));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
    // Bin 0 stays empty, where 1/f has no value, and so does the last bin, at half the sample
    // rate.
    for (int k = 1; k < bins - 1; ++k) {
        const double f = k * sampleRate / kPeriod;
        if (f < lo || f > hi)
            continue;
        // Power falling as 1/f: the same in every octave.
        spectrum[size_t(k)] = std::polar(float(1.0 / std::sqrt(f)), float(phase(random)));
    }
    const RealFft fft(kPeriod);
    n.period = fft.inverse(spectrum);
    float peak = 0;
    for (float v : n.period)
        peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0 ? std::pow(10.0, levelDbfs / 20.0) / peak : 0.0;
    for (float &v : n.period)
        v = float(v * scale);
    // Measured after scaling, so the reference is the noise as played.
    const std::vector<std::complex<float>> heard = fft.forward(n.period);
    n.binPower.resize(heard.size());
    for (size_t k = 0; k < heard.size(); ++k)
        n.binPower[k] = std::norm(std::complex<double>(heard[k]));
    return n;
}

std::vector<float> PinkNoise::repeated(double seconds) const
{
    const size_t periods = size_t(std::ceil(std::max(0.0, seconds) * sampleRate / kPeriod)) + 1;
    std::vector<float> out;
    out.reserve(periods * period.size());
    for (size_t p = 0; p < periods; ++p)
        out.insert(out.end(), period.begin(), period.end());
    return out;
}

RtaAverage::RtaAverage(const PinkNoise &noise, int fraction, int averages)
    : m_fft(std::make_unique<RealFft>(PinkNoise::kPeriod)), m_averages(std::max(0, averages))
{
    const double binHz = noise.sampleRate / PinkNoise::kPeriod;
    const int bins = int(noise.binPower.size());
    // Centres on the base-two series through 1 kHz, as analysers draw them.
    for (int i = -10 * fraction; i <= 5 * fraction; ++i) {
        const double centre = 1000.0 * std::exp2(double(i) / fraction);
        if (centre < 20.0 || centre > 20000.0 || centre > noise.sampleRate / 2)
            continue;
        const double half = std::exp2(0.5 / fraction);
        // A bin on an upper edge belongs to the next band, so none counts twice. At 48 kHz the
        // 1/3-octave band at 1 kHz spans 890.9 to 1122.5 Hz: bins 305 to 383, and the next starts
        // at 384.
        Band b{centre, int(std::ceil(centre / half / binHz)),
               int(std::ceil(centre * half / binHz)) - 1, 0.0};
        b.last = std::min(b.last, bins - 1);
        if (b.first > b.last)
            continue;
        for (int k = b.first; k <= b.last; ++k)
            b.noise += noise.binPower[size_t(k)];
        // A band without noise would divide by zero in spectrum().
        if (b.noise > 0)
            m_bands.push_back(b);
    }
    m_sum.assign(m_bands.size(), 0.0);
}

RtaAverage::~RtaAverage() = default;

void RtaAverage::add(const float *window)
{
    // Starting elsewhere in the cycle turns only the phases; the powers summed below stay the
    // same.
    const std::vector<std::complex<float>> bins =
        m_fft->forward(std::vector<float>(window, window + PinkNoise::kPeriod));
    std::vector<double> power(m_bands.size(), 0.0);
    for (size_t b = 0; b < m_bands.size(); ++b)
        for (int k = m_bands[b].first; k <= m_bands[b].last; ++k)
            power[b] += std::norm(std::complex<double>(bins[size_t(k)]));
    for (size_t b = 0; b < power.size(); ++b)
        m_sum[b] += power[b];
    ++m_count;
    if (m_averages != kInfinite) {
        m_last.push_back(std::move(power));
        if (int(m_last.size()) > m_averages) {
            for (size_t b = 0; b < m_sum.size(); ++b)
                m_sum[b] -= m_last.front()[b];
            m_last.pop_front();
        }
    }
}

Measurement RtaAverage::spectrum() const
{
    Measurement m;
    // m_count goes on growing past a finite average: after 10 periods with 4 averaged, the divisor
    // is 4.
    const double n = m_averages == kInfinite ? m_count : double(m_last.size());
    if (n <= 0)
        return m;
    for (size_t b = 0; b < m_bands.size(); ++b) {
        m.freq.push_back(m_bands[b].centre);
        m.db.push_back(10.0 * std::log10(std::max(m_sum[b] / n, 1e-30) / m_bands[b].noise));
    }
    return m;
}
