/*
 * Models the sound path as complex gains per frequency: playback is transformed, multiplied bin by
 * bin by the gains of amplifier, speaker and cabin, and transformed back. For takes and steady
 * states, pathsThrough first gathers the speakers that sound, then heardThrough sums them at each
 * bin; outputResponse follows a single output instead and serves as the reference for level and
 * arrival. A take also draws from the generator seeded by the car, first its latency and then its
 * noise, so a result depends on how many takes came before it.
 */
#include "VirtualCar.h"

#include "ChannelResponse.h"
#include "Fft.h"
#include "ImpulseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <samplerate.h>

namespace
{

// Amplitude, not power: 20 dB gives 10, -6 dB about 0.5.
double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Magnitude 1 with a phase that falls as f rises, so multiplying by it moves sound later. At 1000
// Hz, 0.25 ms is a quarter turn back, -90 degrees.
std::complex<double> delay(double f, double seconds)
{
    return std::polar(1.0, -2.0 * kPi * f * seconds);
}

// A digital Butterworth (bilinear transform, pre-warped at the corner) at f: the analog
// prototype evaluated at the warped frequency, which is what the bilinear design gives.
std::complex<double> butterworth(const CarModel::Rolloff &r, bool high, double f, double fs)
{
    // The cap keeps the tangent finite at half the sample rate, the last bin of a spectrum, where
    // it would otherwise blow up.
    const double w = std::tan(kPi * std::min(f, 0.4999 * fs) / fs);
    const double wc = std::tan(kPi * r.hz / fs);
    const std::complex<double> s(0.0, w / wc); // normalised to the corner
    const std::complex<double> x = high ? 1.0 / (s == 0.0 ? std::complex<double>(0, 1e-12) : s) : s;
    std::complex<double> h = 1.0;
    for (int k = 1; k <= r.order; ++k) {
        // The poles sit evenly on the left half of the unit circle: order 2 puts them at 135 and
        // 225 degrees. Each factor below is 1 at x = 0, so the passband keeps unity gain.
        const std::complex<double> pole =
            std::polar(1.0, kPi * (2.0 * k + r.order - 1) / (2.0 * r.order));
        h *= -pole / (x - pole);
    }
    return h;
}

// The cookbook low shelf with slope 1, at the car's sample rate.
std::complex<double> lowShelf(double hz, double db, double f, double fs)
{
    // A is the square root of the shelf's gain, hence 40 and not 20: the coefficients reach A
    // squared at 0 Hz, so 6 dB gives A = 1.41 and a gain of about 2.
    const double A = std::pow(10.0, db / 40.0), w0 = 2 * kPi * hz / fs;
    const double cw = std::cos(w0), alpha = std::sin(w0) / 2.0 * std::sqrt(2.0);
    const double sqA = 2.0 * std::sqrt(A) * alpha;
    const double b0 = A * ((A + 1) - (A - 1) * cw + sqA), b1 = 2 * A * ((A - 1) - (A + 1) * cw),
                 b2 = A * ((A + 1) - (A - 1) * cw - sqA), a0 = (A + 1) + (A - 1) * cw + sqA,
                 a1 = -2 * ((A - 1) + (A + 1) * cw), a2 = (A + 1) + (A - 1) * cw - sqA;
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs), z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

// What a recording device whose clock runs `ppm` fast records of `x`: more samples for the
// same time.
std::vector<float> onRecordingClock(std::vector<float> x, double ppm)
{
    if (ppm == 0 || x.empty())
        return x;
    // At 50 ppm, 480000 samples become about 480024. The 16 spare frames leave room for rounding
    // and are trimmed to what the converter produced.
    const double ratio = 1.0 + ppm * 1e-6;
    std::vector<float> out(size_t(double(x.size()) * ratio) + 16, 0.0f);
    SRC_DATA d{};
    d.data_in = x.data();
    d.input_frames = long(x.size());
    d.data_out = out.data();
    d.output_frames = long(out.size());
    d.src_ratio = ratio;
    // When the converter fails, the take goes on with the samples as they were, without clock
    // drift.
    if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0)
        return x;
    out.resize(size_t(d.output_frames_gen));
    return out;
}

} // namespace

// The seed is read from m_car because `car` has been moved from by then. This relies on m_car
// being declared before m_rng.
VirtualCar::VirtualCar(CarModel car) : m_car(std::move(car)), m_rng(m_car.seed) {}

double VirtualCar::amplifierGain(const gcsx_param &p, int input, int output)
{
    if (output < 1 || output > kChannels || input < 1 || input > kAnalogInputs)
        return 0.0;
    // in_source also indexes the output's input sets below, so this test must stay ahead of that
    // access.
    if (p.in_source != 0 && p.in_source != 1)
        return 0.0; // a digital source: the analog input is not heard
    const gcsx_chn &c = p.chn[output - 1];
    const gcsx_insrc &set = c.in[p.in_source];
    // Written as negated comparisons so that a NaN switch counts as off.
    if (!(set.InEnables[input - 1] >= 0.5f) || !(p.on_input >= 0.5f) || !(c.enable >= 0.5f) ||
        !(p.on_output >= 0.5f))
        return 0.0;
    // The four levels add in dB: -6, 0, -4 and -10 make -20 dB, a gain of 0.1.
    double g = fromDb(set.InLevels[input - 1]) * fromDb(p.vol_input) * fromDb(c.volOut) *
               fromDb(p.vol_output);
    if (std::fabs(c.phase - 180.0f) < 1.0f)
        g = -g;
    // A level that is NaN or overflows counts as silence, so it cannot spread through a whole
    // spectrum.
    return std::isfinite(g) ? g : 0.0;
}

double VirtualCar::amplifierDelay(const gcsx_param &p, int output)
{
    if (output < 1 || output > kChannels)
        return 0.0;
    const float ms = p.chn[output - 1].delay;
    return std::isfinite(ms) ? std::clamp(double(ms), 0.0, 1000.0) / 1000.0 : 0.0;
}

std::complex<double> VirtualCar::amplifierPath(const gcsx_param &p, int input, int output, double f)
{
    const double g = amplifierGain(p, input, output);
    // Besides skipping the filters of a silent output, this keeps an out-of-range output, whose
    // gain is 0, from indexing chn below.
    if (g == 0.0)
        return 0.0;
    return g * delay(f, amplifierDelay(p, output)) * channelResponse(p.chn[output - 1], f);
}

std::complex<double> VirtualCar::speakerPath(const CarModel::Speaker &s, double f) const
{
    std::complex<double> h = fromDb(s.sensitivityDb) * (s.inverted ? -1.0 : 1.0);
    if (s.highpass)
        h *= butterworth(*s.highpass, true, f, m_car.sampleRate);
    if (s.lowpass)
        h *= butterworth(*s.lowpass, false, f, m_car.sampleRate);
    // The direct sound is 1 and reflections are timed relative to it; the distance then delays
    // them all together. A reflection 1 ms late at -6 dB is half a cycle behind at 500 Hz and
    // leaves about 0.5 there.
    std::complex<double> arrivals = 1.0;
    for (const CarModel::Reflection &r : s.reflections)
        arrivals += fromDb(r.db) * delay(f, r.delayMs / 1000.0);
    return h * arrivals * delay(f, s.distanceM / CarModel::kSpeedOfSound);
}

std::complex<double> VirtualCar::roomAndMicrophone(double f) const
{
    std::complex<double> h = 1.0;
    if (m_car.cabinGain)
        h *= lowShelf(m_car.cabinGain->first, m_car.cabinGain->second, f, m_car.sampleRate);
    // The bin at 0 Hz reads the microphone's curve at 1 Hz.
    if (!m_car.microphone.empty())
        h *= fromDb(m_car.microphone.dbAt(std::max(f, 1.0)));
    return h;
}

std::complex<double> VirtualCar::outputResponse(const gcsx_param &held, int output, double f) const
{
    const CarModel::Speaker *s = m_car.speaker(output);
    if (!s)
        return 0.0;
    return amplifierPath(held, m_car.input, output, f) * speakerPath(*s, f) * roomAndMicrophone(f);
}

Measurement VirtualCar::outputMeasurement(const gcsx_param &held, int output) const
{
    Measurement m;
    for (double f = 15; f <= 22000; f *= std::exp2(1.0 / 96)) {
        m.freq.push_back(f);
        // The floor turns a silent output into -180 dB instead of minus infinity.
        m.db.push_back(20 * std::log10(std::max(1e-9, std::abs(outputResponse(held, output, f)))));
    }
    return m;
}

double VirtualCar::outputArrivalSeconds(const gcsx_param &held, int output) const
{
    if (output < 1 || output > kChannels)
        return 0.0;
    const double fs = m_car.sampleRate;
    // Half a second of impulse response is asked for, 24000 samples at 48 kHz. An arrival later
    // than the transform is long would wrap round to its start.
    const RealFft fft(RealFft::fastSize(int(fs / 2)));
    std::vector<std::complex<float>> bins(size_t(fft.size() / 2 + 1));
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = std::complex<float>(outputResponse(held, output, double(k) * fs / fft.size()));
    return ImpulseAnalysis::arrivalSeconds(fft.inverse(bins), fs, passBand(held.chn[output - 1]));
}

VirtualCar::Take VirtualCar::record(const std::vector<float> &playback, const gcsx_param &held,
                                    double tailSeconds)
{
    return record(playback, std::vector<Held>{{0.0, held}}, tailSeconds);
}

VirtualCar::Take VirtualCar::record(const std::vector<float> &playback,
                                    const std::vector<Held> &states, double tailSeconds)
{
    Take take;
    const double fs = m_car.sampleRate;
    std::uniform_real_distribution<double> latency(m_car.latencyMs[0], m_car.latencyMs[1]);
    take.latencySeconds = latency(m_rng) / 1000.0;
    // The latency is added to the tail so that a late start does not eat into it.
    const size_t length =
        playback.size() + size_t(std::ceil((tailSeconds + take.latencySeconds) * fs));
    // Long enough that nothing the car delays (up to 20 m, 100 ms reflections, 10 ms of the
    // amplifier's delay) wraps around into the start.
    const RealFft fft(RealFft::fastSize(int(length + size_t(0.2 * fs))));
    std::vector<std::complex<float>> mic(size_t(fft.size() / 2 + 1)), loop(mic.size());
    const std::vector<std::complex<float>> whole = fft.forward(playback);
    // The loopback gets the same latency as the microphone, so the time between the two channels
    // is that of the amplifier and the car alone.
    for (size_t k = 0; k < whole.size(); ++k)
        loop[k] = std::complex<float>(std::complex<double>(whole[k]) *
                                      delay(double(k) * fs / fft.size(), take.latencySeconds));
    // The amplifier processes each moment of the input with the settings it holds then: each
    // stretch of the playback goes through its own settings, and what they make adds up.
    for (size_t s = 0; s < states.size(); ++s) {
        // States must be in order of time, as each ends where the next begins. With states at 0
        // and 1 s and 2 s of playback at 48 kHz, the stretches are samples 0 to 48000 and 48000 to
        // 96000. Playback before the first state's time never reaches the microphone.
        const size_t from = size_t(std::clamp(states[s].from * fs, 0.0, double(playback.size())));
        const size_t to =
            s + 1 < states.size()
                ? size_t(std::clamp(states[s + 1].from * fs, 0.0, double(playback.size())))
                : playback.size();
        if (to <= from)
            continue;
        // The stretch keeps its place in a silent buffer of full length, so the results line up
        // when added and its sound can ring on past the switch.
        std::vector<float> part(playback.size(), 0.0f);
        std::copy(playback.begin() + long(from), playback.begin() + long(to),
                  part.begin() + long(from));
        const std::vector<Path> paths = pathsThrough(states[s].held);
        if (paths.empty())
            continue;
        const std::vector<std::complex<float>> x = fft.forward(part);
        for (size_t k = 0; k < x.size(); ++k) {
            const double f = double(k) * fs / fft.size();
            mic[k] += std::complex<float>(std::complex<double>(x[k]) * heardThrough(paths, f) *
                                          delay(f, take.latencySeconds));
        }
    }
    take.microphone = onRecordingClock(fft.inverse(mic), m_car.clockPpm);
    take.loopback = onRecordingClock(fft.inverse(loop), m_car.clockPpm);
    take.microphone.resize(length);
    take.loopback.resize(length);
    // Noise comes after the resampling and the cut to length, so it covers the whole take
    // unfiltered. Its RMS is noiseDbfs: -60 gives 0.001.
    std::normal_distribution<double> noise(0.0, fromDb(m_car.noiseDbfs));
    for (float &v : take.microphone)
        v += float(noise(m_rng));
    return take;
}

std::vector<VirtualCar::Path> VirtualCar::pathsThrough(const gcsx_param &held) const
{
    std::vector<Path> paths;
    for (const CarModel::Speaker &sp : m_car.speakers) {
        const double g = amplifierGain(held, m_car.input, sp.output);
        // A gain other than 0 also proves sp.output is in range for chn. The path points into
        // m_car.speakers, so it must not outlive a change to that list.
        if (g != 0.0)
            paths.push_back({&sp, ChannelSections(held.chn[sp.output - 1]), g,
                             amplifierDelay(held, sp.output)});
    }
    return paths;
}

std::complex<double> VirtualCar::heardThrough(const std::vector<Path> &paths, double f) const
{
    std::complex<double> sum = 0.0;
    for (const Path &p : paths)
        sum += p.gain * p.sections.at(f) * delay(f, p.delaySeconds) * speakerPath(*p.speaker, f);
    // Speakers add as complex values, so two equal ones with opposite signs cancel. Cabin and
    // microphone are common to them all and are applied once, to the sum.
    return sum * roomAndMicrophone(f);
}

std::vector<float> VirtualCar::steadyState(const std::vector<float> &period,
                                           const gcsx_param &held) const
{
    const std::vector<Path> paths = pathsThrough(held);
    if (paths.empty() || period.empty())
        return std::vector<float>(period.size(), 0.0f);
    // A periodic input's steady state is periodic too: its spectrum is the input's, bin by bin,
    // through the paths (what they delay past a period wraps round, as it does in the car).
    const RealFft fft(int(period.size()));
    std::vector<std::complex<float>> x = fft.forward(period);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = std::complex<float>(std::complex<double>(x[k]) *
                                   heardThrough(paths, double(k) * m_car.sampleRate / fft.size()));
    return fft.inverse(x);
}
