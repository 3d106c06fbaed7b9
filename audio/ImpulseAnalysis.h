// What an impulse response tells: the response (magnitude and phase, as a Measurement) through
// a frequency-dependent window, the arrival time, and the signal-to-noise ratio.
#pragma once

#include "Measurement.h"
#include "gcsx_param.h"

#include <vector>

struct PassBand {
    double lo = 20.0, hi = 20000.0; // Hz
};

// Where a channel's crossovers pass within `withinDb` of their peak, inside 20 Hz - 20 kHz (6 dB:
// the band an arrival is timed in).
PassBand passBand(const gcsx_chn &channel, double withinDb = 6.0);

class ImpulseAnalysis
{
public:
    // The time (s, from the impulse response's first sample) of the peak of its envelope (the
    // magnitude of the analytic signal), the response first band-limited without phase shift to
    // `band` (a raised-cosine taper over a third of an octave outside each edge), interpolated
    // to a fraction of a sample.
    static double arrivalSeconds(const std::vector<float> &ir, double sampleRate, PassBand band);
    // The energy-time curve's amplitude: the magnitude of `ir`'s analytic signal, the whole
    // band, as long as `ir` (it never passes under |ir|, and does not ripple with each period).
    static std::vector<float> envelope(const std::vector<float> &ir);
    // How long before that peak the sound in `band` begins (s): where its envelope, going back
    // from the peak, first falls `belowDb` under it. A band-passed speaker's envelope peaks well
    // after its highest frequencies have arrived (a subwoofer's by tens of milliseconds).
    static double leadSeconds(const std::vector<float> &ir, double sampleRate, PassBand band,
                              double belowDb = 20.0);

    // The response from f1 to f2 at `perOctave` points per octave. At each frequency a window of
    // `cycles` periods (at least 10 ms, at most what the response holds) after `centre` (a
    // sample index, the arrival), opened before it by a quarter of that (5 to 50 ms), and at
    // least `lead` seconds more than where the sound begins, rising and falling as half Hann
    // windows, so late reflections do not swamp the treble while the bass keeps its resolution
    // and no early sound is cut. Phase in degrees relative to the centre. Gain in dB against a
    // system that passes the sweep unchanged. With `noiseFrom` (a sample index) the response's
    // `noise` is filled too: what the same windows read of noise like that from there to the
    // end (a stretch the sound has died away in).
    static Measurement response(const std::vector<float> &ir, double sampleRate, double centre,
                                double f1, double f2, int perOctave = 48, double cycles = 15.0,
                                double lead = 0.0, long noiseFrom = -1);

    // The energy in `band` of 100 ms from just before the arrival (`centre`, a sample index)
    // against that of the response's last 100 ms (noise; at most its last quarter), in dB, at
    // most 140.
    static double snrDb(const std::vector<float> &ir, double sampleRate, double centre,
                        PassBand band = PassBand());
};
