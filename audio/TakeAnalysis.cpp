#include "TakeAnalysis.h"

#include "LanguageManager.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <samplerate.h>

namespace
{

double peakDbfs(const std::vector<float> &x)
{
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak > 0 ? 20.0 * std::log10(double(peak)) : -300.0;
}

// How a recording answers the sweep as a wire would: its impulse response's signal-to-noise
// ratio over the whole sweep, how far its 1/3-octave response strays from flat between 100 Hz
// and 10 kHz, and where it arrives (s).
struct WireLike {
    double snrDb = 0, strayDb = 1e9, arrival = 0;
    bool ok() const
    {
        return snrDb >= TakeAnalysis::kLoopbackSnrDb && strayDb <= TakeAnalysis::kLoopbackFlatDb;
    }
};

WireLike wireLike(const Sweep &sweep, const std::vector<float> &x)
{
    WireLike w;
    const double fs = sweep.settings.sampleRate;
    // The lags the recording holds whole.
    const size_t tail = x.size() > sweep.signal.size() ? x.size() - sweep.signal.size() : 0;
    const int length = int(std::min(x.size(), std::max(tail, size_t(fs * 0.1))));
    if (length < 64)
        return w;
    const std::vector<float> ir = impulseResponse(sweep, x, length);
    const PassBand whole{sweep.settings.f1, sweep.settings.f2};
    w.arrival = ImpulseAnalysis::arrivalSeconds(ir, fs, whole);
    w.snrDb = ImpulseAnalysis::snrDb(ir, fs, w.arrival * fs, whole);
    Smoothing third;
    third.n = 3;
    const Measurement m =
        smoothed(ImpulseAnalysis::response(ir, fs, w.arrival * fs, 100.0, 10000.0, 12), third);
    if (m.empty())
        return w;
    const auto [lo, hi] = std::minmax_element(m.db.begin(), m.db.end());
    w.strayDb = (*hi - *lo) / 2.0;
    return w;
}

// Where a loopback arrives when that is later than the take recorded whole (s), else -1: a
// device this slow shows only in lags the recording holds in part, as one peak standing far
// above the rest.
double lateLoopback(const Sweep &sweep, const std::vector<float> &x)
{
    const double fs = sweep.settings.sampleRate;
    const size_t tail = x.size() > sweep.signal.size() ? x.size() - sweep.signal.size() : 0;
    const size_t lags = std::min(x.size(), size_t(fs * TakeAnalysis::kLongestLagSeconds));
    if (lags <= tail + 16)
        return -1;
    const std::vector<float> ir = impulseResponse(sweep, x, int(lags));
    std::vector<float> magnitude(ir.size());
    for (size_t i = 0; i < ir.size(); ++i)
        magnitude[i] = std::fabs(ir[i]);
    const size_t peak =
        size_t(std::max_element(magnitude.begin(), magnitude.end()) - magnitude.begin());
    std::nth_element(magnitude.begin(), magnitude.begin() + long(magnitude.size() / 2),
                     magnitude.end());
    const double median = magnitude[magnitude.size() / 2];
    const double lag = double(peak) / fs;
    const bool standsOut = std::fabs(ir[peak]) > 1000.0 * median;
    return standsOut && lag + TakeAnalysis::kAfterReferenceSeconds > double(tail) / fs ? lag : -1;
}

} // namespace

QString TakeAnalysis::loopbackProblem(const Sweep &sweep, const std::vector<float> &microphone,
                                      const std::vector<float> &loopback, int loopbackChannel,
                                      int micChannel)
{
    // Every channel silent is a muted or wrong recording device, not a missing wire.
    if (peakDbfs(loopback) < kSilenceDbfs)
        return peakDbfs(microphone) < kSilenceDbfs
                   ? sharedText("norva.take.silent")
                   : sharedText("norva.take.loopbackSilent").arg(loopbackChannel);
    // Later than the take recorded: the analysis asks for a longer one.
    if (lateLoopback(sweep, loopback) >= 0)
        return QString();
    const WireLike wire = wireLike(sweep, loopback);
    if (!wire.ok()) {
        // Channels the other way round: the microphone's answers as a wire does.
        if (peakDbfs(microphone) >= kSilenceDbfs && wireLike(sweep, microphone).ok())
            return sharedText("norva.take.loopbackSwapped").arg(loopbackChannel).arg(micChannel);
        if (sameSound(microphone, loopback))
            return sharedText("norva.take.channelsMixed")
                .arg(std::min(loopbackChannel, micChannel))
                .arg(std::max(loopbackChannel, micChannel));
        return sharedText("norva.take.noLoopback").arg(loopbackChannel);
    }
    return QString();
}

bool TakeAnalysis::sameSound(const std::vector<float> &a, const std::vector<float> &b)
{
    const size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // One sound at two gains (or turned over) correlates fully; a microphone and a wire, or two
    // capsules, do not come near.
    constexpr double kSame = 0.99;
    return aa > 0 && bb > 0 && std::fabs(ab) / std::sqrt(aa * bb) >= kSame;
}

double TakeAnalysis::clockPpm(const Sweep &sweep, const std::vector<float> &loopback)
{
    const SweepSettings &s = sweep.settings;
    const double fs = s.sampleRate;
    // Two bands well inside the sweep's ends, its fades left out.
    const PassBand low{s.f1 * 2, s.f1 * 8}, high{s.f2 / 8, s.f2 / 2};
    const size_t tail =
        loopback.size() > sweep.signal.size() ? loopback.size() - sweep.signal.size() : 0;
    const std::vector<float> ir = impulseResponse(
        sweep, loopback, int(std::min(loopback.size(), std::max(tail, size_t(fs * 0.1)))));
    const double lowAt = ImpulseAnalysis::arrivalSeconds(ir, fs, low);
    const double highAt = ImpulseAnalysis::arrivalSeconds(ir, fs, high);
    // When in the sweep a band's middle plays: an exponential sweep's time goes with log f.
    auto played = [&s](PassBand b) {
        return s.seconds * std::log(std::sqrt(b.lo * b.hi) / s.f1) / std::log(s.f2 / s.f1);
    };
    return (highAt - lowAt) / (played(high) - played(low)) * 1e6;
}

std::vector<float> TakeAnalysis::onPlaybackClock(const std::vector<float> &recording, double ppm)
{
    const double ratio = 1.0 / (1.0 + ppm * 1e-6);
    std::vector<float> out(size_t(double(recording.size()) * ratio) + 16, 0.0f);
    SRC_DATA d{};
    d.data_in = recording.data();
    d.input_frames = long(recording.size());
    d.data_out = out.data();
    d.output_frames = long(out.size());
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0)
        return recording;
    out.resize(recording.size(), 0.0f);
    return out;
}

TakeResult TakeAnalysis::analyse(const Sweep &sweep, const std::vector<float> &microphoneTake,
                                 const std::vector<float> &referenceTake, double referenceSeconds,
                                 PassBand band, int outputNumber, const Microphone *mic)
{
    TakeResult r;
    const double fs = sweep.settings.sampleRate;
    r.sampleRate = fs;
    for (float v : microphoneTake)
        if (!std::isfinite(v) || std::fabs(v) >= kClip) {
            r.error = sharedText("norva.take.clipped").arg(outputNumber);
            r.clipped = true;
            return r;
        }
    // Digital silence is no measurement, however clean it looks.
    if (peakDbfs(microphoneTake) < kSilenceDbfs) {
        r.error = sharedText("norva.take.silent");
        return r;
    }
    // After the devices' latency, room for the car's sound and a stretch of quiet to tell the
    // noise by: a take that recorded less is played again with the tail it needs.
    if (!referenceTake.empty())
        if (const double late = lateLoopback(sweep, referenceTake); late >= 0) {
            r.error = sharedText("norva.take.latency").arg(late, 0, 'f', 2);
            r.lagSeconds = late;
            r.tooShort = true;
            return r;
        }
    // Two devices, two clocks: the loopback tells how far apart they ran, and both channels
    // are brought back to the playback's clock (a subwoofer's arrival would move by tenths of a
    // millisecond on a long sweep).
    std::vector<float> mine, theirs;
    const std::vector<float> *recorded = &microphoneTake, *wire = &referenceTake;
    if (!referenceTake.empty()) {
        const double ppm = clockPpm(sweep, referenceTake);
        r.clockPpm = ppm;
        if (std::abs(ppm) >= kDriftPpm && std::abs(ppm) <= kMostDriftPpm) {
            mine = onPlaybackClock(microphoneTake, ppm);
            theirs = onPlaybackClock(referenceTake, ppm);
            recorded = &mine;
            wire = &theirs;
        }
    }
    const std::vector<float> &microphone = *recorded, &reference = *wire;
    // Lags the recording holds whole, as far as it ran on past the sweep: later ones would lack
    // the sweep's top.
    const size_t recordedTail =
        microphone.size() > sweep.signal.size() ? microphone.size() - sweep.signal.size() : 0;
    const size_t whole = std::max(recordedTail, size_t(fs * 0.1));
    // Untimed, the response is counted from the recording's start, as long as it holds.
    const bool untimed = reference.empty() && std::isnan(referenceSeconds);
    double start = untimed ? 0.0 : referenceSeconds;
    if (!reference.empty())
        start = ImpulseAnalysis::arrivalSeconds(
            impulseResponse(sweep, reference, int(std::min(reference.size(), whole))), fs,
            PassBand{sweep.settings.f1, sweep.settings.f2});
    // Half a second of response from the reference on is room for the car's reflections.
    const int length =
        int(untimed ? std::min(microphone.size(), whole)
                    : std::min({microphone.size(),
                                size_t(fs * (std::max(0.0, start) + kResponseSeconds)), whole}));
    const std::vector<float> ir = impulseResponse(sweep, microphone, length);
    const double arrival = ImpulseAnalysis::arrivalSeconds(ir, fs, band);
    r.snrDb = ImpulseAnalysis::snrDb(ir, fs, arrival * fs, band);
    if (r.snrDb < kMinSnrDb) {
        r.error = sharedText("norva.take.notHeard").arg(outputNumber).arg(r.snrDb, 0, 'f', 1);
        return r;
    }
    r.arrivalMs = untimed ? std::nan("") : (arrival - start) * 1000.0;
    r.arrivalUnknown = untimed;
    // Sound cannot arrive before the reference that started it, nor long after: either is a
    // timing reference that is not one.
    const double earliest = reference.empty() ? -kLatestArrivalMs : -1000.0 / fs;
    if (!untimed && !(r.arrivalMs >= earliest && r.arrivalMs <= kLatestArrivalMs)) {
        r.error =
            sharedText("norva.take.implausible").arg(outputNumber).arg(r.arrivalMs, 0, 'f', 2);
        return r;
    }
    r.lagSeconds = arrival;
    // The noise floor from where the car has died away, 0.2 s after the sound to the end: long
    // enough that the deconvolved noise far below the sweep does not leak into the bass.
    const long latest = std::max(0L, long(ir.size()) - long(0.1 * fs));
    const long quiet = std::clamp(long((arrival + kDiedAwaySeconds) * fs), 0L, latest);
    // Each frequency's window opens before the output's sound begins, not only before its
    // envelope's peak: a subwoofer's upper octaves arrive well ahead of that peak.
    r.response = ImpulseAnalysis::response(ir, fs, arrival * fs, sweep.settings.f1,
                                           sweep.settings.f2, kPointsPerOctave, 15.0,
                                           ImpulseAnalysis::leadSeconds(ir, fs, band), quiet);
    if (mic) {
        const bool spl = std::isfinite(mic->sensitivityDbfs);
        const bool noise = r.response.noise.size() == r.response.freq.size();
        for (size_t i = 0; i < r.response.freq.size(); ++i) {
            double offset = 0;
            if (!mic->calibration.empty())
                offset -= mic->calibration.dbAt(r.response.freq[i]);
            if (spl)
                offset += 94.0 - mic->sensitivityDbfs;
            r.response.db[i] += offset;
            if (noise)
                r.response.noise[i] += offset;
        }
    }
    // The impulse response from the reference on, for a view of it.
    const size_t from = size_t(std::clamp(start * fs, 0.0, double(ir.size())));
    r.impulse.assign(ir.begin() + long(from), ir.end());
    r.ok = true;
    return r;
}

AcousticPlan AcousticPlan::make(const Sweep &sweep)
{
    AcousticPlan plan;
    SweepSettings settings = sweep.settings;
    settings.seconds = kReferenceSeconds;
    plan.reference = Sweep::make(settings);
    plan.sweepStart = size_t(std::lround(kSweepAtSeconds * settings.sampleRate));
    plan.signal.assign(plan.sweepStart, 0.0f);
    // The reference must fit in the silence before sweepStart: at 48 kHz it fills 12000 of 36000
    // samples.
    std::copy(plan.reference.signal.begin(), plan.reference.signal.end(), plan.signal.begin());
    plan.signal.insert(plan.signal.end(), sweep.signal.begin(), sweep.signal.end());
    return plan;
}

TakeResult TakeAnalysis::analyseAcoustic(const Sweep &sweep, const AcousticPlan &plan,
                                         const std::vector<float> &microphone, PassBand band,
                                         PassBand referenceBand, int outputNumber,
                                         const Microphone *mic)
{
    if (microphone.size() <= plan.sweepStart) {
        TakeResult r;
        r.error = sharedText("norva.take.tooShort").arg(outputNumber);
        return r;
    }
    const double fs = sweep.settings.sampleRate;
    for (size_t i = 0; i < plan.sweepStart; ++i)
        if (!std::isfinite(microphone[i]) || std::fabs(microphone[i]) >= kClip) {
            TakeResult r;
            r.error = sharedText("norva.take.clipped").arg(outputNumber);
            r.clipped = true;
            return r;
        }
    // The reference's sound and its decay lie wholly before the sweep begins.
    const std::vector<float> first(microphone.begin(), microphone.begin() + long(plan.sweepStart));
    const std::vector<float> ir =
        impulseResponse(plan.reference, first, int(std::min<size_t>(first.size(), size_t(fs / 2))));
    const double referenceSeconds = ImpulseAnalysis::arrivalSeconds(ir, fs, referenceBand);
    // Heard: the reference sweep's level in the recording against the quiet after it has died
    // away, before the sweep (nothing plays there).
    auto rms = [&first](size_t from, size_t to) {
        double e = 0;
        to = std::min(to, first.size());
        for (size_t i = from; i < to; ++i)
            e += double(first[i]) * double(first[i]);
        return to > from ? std::sqrt(e / double(to - from)) : 0.0;
    };
    const size_t heardFrom = size_t(std::max(0.0, referenceSeconds * fs));
    const double level = rms(heardFrom, heardFrom + size_t(AcousticPlan::kReferenceSeconds * fs));
    const double quiet = rms(size_t((AcousticPlan::kSweepAtSeconds - 0.2) * fs), plan.sweepStart);
    if (const double snr = quiet > 0 ? 20.0 * std::log10(std::max(level, 1e-30) / quiet) : 140.0;
        snr < kReferenceSnrDb) {
        TakeResult r;
        r.error = sharedText("norva.take.referenceNotHeard").arg(snr, 0, 'f', 1);
        return r;
    }
    const std::vector<float> rest(microphone.begin() + long(plan.sweepStart), microphone.end());
    return analyse(sweep, rest, {}, referenceSeconds, band, outputNumber, mic);
}
