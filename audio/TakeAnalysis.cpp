/*
 * Turns a recorded sweep into a response, an arrival time and a signal-to-noise ratio, or into an
 * error that ends the work early. AcousticPlan::make lays out a playback with a short reference
 * sweep ahead of the main one, and analyseAcoustic splits its recording at the same sample. It
 * takes the reference's arrival from the first part and passes the rest to analyse, which also
 * serves takes with a loopback channel. `ok` is set as the last step, so each early return leaves
 * it false.
 */
#include "TakeAnalysis.h"

#include "LanguageManager.h"

#include <algorithm>
#include <cmath>

TakeResult TakeAnalysis::analyse(const Sweep &sweep, const std::vector<float> &microphone,
                                 const std::vector<float> &reference, double referenceSeconds,
                                 PassBand band, int outputNumber, const Microphone *mic)
{
    TakeResult r;
    const double fs = sweep.settings.sampleRate;
    r.sampleRate = fs;
    // A NaN or infinite sample counts as clipping too, so none reaches the transforms.
    for (float v : microphone)
        if (!std::isfinite(v) || std::fabs(v) >= kClip) {
            r.error = sharedText("norva.take.clipped").arg(outputNumber);
            r.clipped = true;
            return r;
        }
    // Half a second of response is room for the car's reflections and any device latency, as
    // far as the recording ran on past the sweep: later lags would lack the sweep's top.
    const size_t recordedTail =
        microphone.size() > sweep.signal.size() ? microphone.size() - sweep.signal.size() : 0;
    // At 48 kHz, a 2 s sweep recorded for 2.3 s leaves a tail of 14400 samples, and that is the
    // length. With no tail the floor of 0.1 s gives 4800, and kResponseSeconds caps it at 24000.
    const int length = int(std::min({microphone.size(), size_t(fs * kResponseSeconds),
                                     std::max(recordedTail, size_t(fs * 0.1))}));
    // The loopback is searched over the sweep's whole range, since `band` belongs to the measured
    // output.
    double start = referenceSeconds;
    if (!reference.empty())
        start = ImpulseAnalysis::arrivalSeconds(impulseResponse(sweep, reference, length), fs,
                                                PassBand{sweep.settings.f1, sweep.settings.f2});
    const std::vector<float> ir = impulseResponse(sweep, microphone, length);
    const double arrival = ImpulseAnalysis::arrivalSeconds(ir, fs, band);
    r.snrDb = ImpulseAnalysis::snrDb(ir, fs, arrival * fs, band);
    if (r.snrDb < kMinSnrDb) {
        r.error = sharedText("norva.take.notHeard").arg(outputNumber).arg(r.snrDb, 0, 'f', 1);
        return r;
    }
    // Both times hold the same device latency, so it cancels: an arrival at 31.2 ms against a
    // start at 25.0 ms gives 6.2 ms.
    r.arrivalMs = (arrival - start) * 1000.0;
    r.lagSeconds = arrival;
    r.response = ImpulseAnalysis::response(ir, fs, arrival * fs, sweep.settings.f1,
                                           sweep.settings.f2, kPointsPerOctave);
    if (mic) {
        const bool spl = std::isfinite(mic->sensitivityDbfs);
        // With a sensitivity of -30 dBFS, a point at -20 dB rises by 124 to 104 dB SPL.
        for (size_t i = 0; i < r.response.freq.size(); ++i) {
            if (!mic->calibration.empty())
                r.response.db[i] -= mic->calibration.dbAt(r.response.freq[i]);
            if (spl)
                r.response.db[i] += 94.0 - mic->sensitivityDbfs;
        }
    }
    // The impulse response from the reference on, for a view of it.
    const size_t from = size_t(std::clamp(start * fs, 0.0, double(ir.size())));
    // A reference later than the response's end is clamped to it and leaves the impulse empty.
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
    // analyse scans only what follows sweepStart, so clipping during the reference has to be
    // caught here.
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
    const std::vector<float> rest(microphone.begin() + long(plan.sweepStart), microphone.end());
    return analyse(sweep, rest, {}, referenceSeconds, band, outputNumber, mic);
}
