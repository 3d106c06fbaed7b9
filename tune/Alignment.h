// Time alignment: the delays that make every speaker arrive at the listening position together,
// from each speaker's distance (the way most installers start, without a microphone) or from
// measured arrival times. The farthest (latest) speaker gets no delay; delays are rounded to
// what the delay editor holds, and a spread the amplifier cannot delay is refused.
#pragma once

#include <QString>
#include <vector>

struct gcsx_chn;

namespace Alignment
{

constexpr double kDefaultCelsius = 20.0;
constexpr double kMinCelsius = -40.0, kMaxCelsius = 60.0;
constexpr double kMaxDistanceM = 20.0; // no car, nor any room we tune, is larger
constexpr double kCmPerInch = 2.54;

// The speed of sound in dry air (m/s): 331.3 * sqrt(1 + T / 273.15).
double speedOfSound(double celsius);
// A delay as the delay editor holds it: in its range, to 0.01 ms.
double editorDelay(double ms);

struct Delays {
    bool ok = false;
    QString error;
    std::vector<double> ms; // per output; NaN where the output keeps its delay
    // Per output, how much later than the others it still arrives (ms) where the spread is
    // more than the amplifier can delay; 0 elsewhere.
    std::vector<double> lateMs;
};

// `metres` per output (NaN: no distance given, the output keeps its delay).
Delays fromDistances(const std::vector<double> &metres, double celsius = kDefaultCelsius);
// `arrivalMs` per output as measured with `delayMs` set (NaN: not measured): each measured
// output gets the delay that makes it arrive with the latest one, in place of its own. Arrivals
// further apart than the amplifier can delay are refused, or with `bestEffort` the earliest get
// the most the amplifier holds and the latest are named in lateMs.
Delays fromArrivals(const std::vector<double> &arrivalMs, const std::vector<double> &delayMs,
                    bool bestEffort = false);

// When an output's direct sound arrives (ms after the timing reference): its measured arrival
// with the group delay of the amplifier's own filters (EQ and crossovers of `channel`) taken
// out, so that two outputs of one crossover, aligned by it, meet in phase as the crossover was
// designed. `impulse` is the take's impulse response from the timing reference on, `arrivalMs`
// the arrival the take found in it.
double soundArrivalMs(const std::vector<float> &impulse, double sampleRate, double arrivalMs,
                      const gcsx_chn &channel);

} // namespace Alignment
