/*
 * Turns distances or measured arrivals into per-output delays, and separately corrects a measured
 * arrival for the channel's own filters. Both delay entry points reduce their input to a flight
 * time per output, with NaN marking outputs to leave alone, and fromFlightTimes then handles the
 * spread, the limit and the rounding for both. A refusal comes back as ok false with an error
 * text. Nothing is kept between calls.
 */
#include "Alignment.h"

#include "ChannelResponse.h"
#include "Fft.h"
#include "ImpulseAnalysis.h"
#include "LanguageManager.h"
#include "ParamLimits.h"
#include "gcsx_param.h"

#include <algorithm>
#include <cmath>

namespace Alignment
{

double speedOfSound(double celsius)
{
    return 331.3 * std::sqrt(1.0 + celsius / 273.15);
}

double editorDelay(double ms)
{
    // Rounded first and clamped after, so rounding cannot carry the result past either limit;
    // 3.14159 becomes 3.14.
    return std::clamp(std::round(ms * 100.0) / 100.0, double(limits::kDelay.min),
                      double(limits::kDelay.max));
}

namespace
{

// Delays from each output's time of flight (ms, NaN: left alone): the latest gets none.
Delays fromFlightTimes(const std::vector<double> &flightMs, const QString &spreadText,
                       bool bestEffort)
{
    Delays d;
    // NaN until the very end, so a refused result holds no delay to apply.
    d.ms.assign(flightMs.size(), std::nan(""));
    d.lateMs.assign(flightMs.size(), 0.0);
    // The two start crossed over and stay so when no entry is finite, which also catches an empty
    // list.
    double latest = -1e300, earliest = 1e300;
    for (double t : flightMs)
        if (std::isfinite(t)) {
            latest = std::max(latest, t);
            earliest = std::min(earliest, t);
        }
    if (latest < earliest) {
        d.error = sharedText("norva.align.noOutput");
        return d;
    }
    // What the editor can hold, with the rounding to its 0.01 ms allowed for.
    const double most = double(limits::kDelay.max);
    // Were the limit 10 ms, flights of 2, 5 and 15 would move latest to 12, giving delays of 10, 7
    // and 0 and a lateMs of 3 for the last.
    if (bestEffort && latest - earliest > most) {
        latest = earliest + most;
        for (size_t i = 0; i < flightMs.size(); ++i)
            if (flightMs[i] > latest)
                d.lateMs[i] = flightMs[i] - latest;
    }
    // The extra 0.005 is half an editor step; editorDelay clamps such an excess to the limit.
    if (latest - earliest > most + 0.005) {
        d.error = sharedText("norva.align.tooFar")
                      .arg(spreadText)
                      .arg(latest - earliest, 0, 'f', 2)
                      .arg(double(limits::kDelay.max), 0, 'f', 0);
        return d;
    }
    for (size_t i = 0; i < flightMs.size(); ++i)
        if (std::isfinite(flightMs[i]))
            d.ms[i] = editorDelay(std::max(0.0, latest - flightMs[i]));
    d.ok = true;
    return d;
}

} // namespace

Delays fromDistances(const std::vector<double> &metres, double celsius)
{
    // Written as a negated range so that a NaN temperature is refused too.
    if (!(celsius >= kMinCelsius && celsius <= kMaxCelsius)) {
        Delays d;
        d.error = sharedText("norva.align.temperature").arg(kMinCelsius).arg(kMaxCelsius);
        return d;
    }
    const double c = speedOfSound(celsius);
    std::vector<double> flight(metres.size(), std::nan(""));
    for (size_t i = 0; i < metres.size(); ++i) {
        if (std::isnan(metres[i]))
            continue;
        if (!(metres[i] >= 0 && metres[i] <= kMaxDistanceM)) {
            Delays d;
            d.error = sharedText("norva.align.distance").arg(i + 1).arg(kMaxDistanceM);
            return d;
        }
        // At 20 °C sound covers about 343.2 m/s, so 1 m takes about 2.91 ms.
        flight[i] = metres[i] / c * 1000.0;
    }
    return fromFlightTimes(flight, sharedText("norva.align.distances"), false);
}

Delays fromArrivals(const std::vector<double> &arrivalMs, const std::vector<double> &delayMs,
                    bool bestEffort)
{
    std::vector<double> flight(arrivalMs.size(), std::nan(""));
    // The delay in force is part of the measured arrival: 8 ms measured with 3 ms set is a flight
    // of 5. Outputs beyond the end of delayMs count as undelayed.
    for (size_t i = 0; i < arrivalMs.size(); ++i)
        if (std::isfinite(arrivalMs[i]))
            flight[i] = arrivalMs[i] - (i < delayMs.size() ? delayMs[i] : 0.0);
    return fromFlightTimes(flight, sharedText("norva.align.arrivals"), bestEffort);
}

double soundArrivalMs(const std::vector<float> &impulse, double sampleRate, double arrivalMs,
                      const gcsx_chn &channel)
{
    if (impulse.size() < 16 || !(sampleRate > 0))
        return arrivalMs;
    const PassBand band = passBand(channel);
    const RealFft fft(RealFft::fastSize(int(impulse.size())));
    std::vector<std::complex<float>> bins = fft.forward(impulse);
    const ChannelSections sections(channel);
    std::vector<std::complex<double>> gain(bins.size());
    double peak = 0;
    for (size_t k = 0; k < bins.size(); ++k) {
        // The 1 Hz floor keeps the first bin from being evaluated at 0 Hz.
        gain[k] = sections.at(std::max(1.0, double(k) * sampleRate / fft.size()));
        peak = std::max(peak, std::abs(gain[k]));
    }
    // Divided out only where the filters pass something: below that lies nothing to time.
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = std::abs(gain[k]) > peak * 1e-2
                      ? std::complex<float>(std::complex<double>(bins[k]) / gain[k])
                      : std::complex<float>(0.0f, 0.0f);
    std::vector<float> speaker = fft.inverse(bins);
    speaker.resize(impulse.size());
    // Against the same envelope peak in the impulse response as it was, so whatever the
    // take's own timing rounded cancels out.
    const double through = ImpulseAnalysis::arrivalSeconds(impulse, sampleRate, band);
    const double alone = ImpulseAnalysis::arrivalSeconds(speaker, sampleRate, band);
    // Only the difference is applied: 5.0 ms through the filters and 4.2 without turns an arrival
    // of 7.0 into 6.2.
    const double ms = arrivalMs + (alone - through) * 1000.0;
    return std::isfinite(ms) ? ms : arrivalMs;
}

} // namespace Alignment
