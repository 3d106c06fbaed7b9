// One output's take turned into what the installer reads: its response at the microphone (a
// Measurement, so the graph, smoothing, the match and export take it as they take a file), its
// arrival time against the timing reference, and its signal-to-noise ratio; or the reason the
// take cannot be used (the microphone clipped, the speaker was not heard).
#pragma once

#include "ImpulseAnalysis.h"
#include "Measurement.h"
#include "Sweep.h"

#include <QString>
#include <cmath>
#include <vector>

// The microphone: its calibration file (its response, taken out of every measurement) and its
// sensitivity in dBFS at 94 dB SPL (when known, levels read as dB SPL for a full-scale sweep).
struct Microphone {
    Measurement calibration;
    QString calibrationName; // its file's name, as reports give it ("" none)
    double sensitivityDbfs = std::nan("");
    // What the calibration file's header says of the microphone: said with it, never taken
    // for its sensitivity (makers differ on what the figure is measured against).
    MeasurementReader::CalibrationHeader header;
};

struct TakeResult {
    bool ok = false;
    bool clipped = false; // the microphone clipped: a louder sweep would only clip more
    bool passing = false; // failed for a passing reason (a dropout): worth playing again
    // Recorded too little for the devices' latency (lagSeconds): worth playing again longer.
    bool tooShort = false;
    QString error;
    Measurement response; // dB against a system that passes the sweep unchanged
    double arrivalMs = 0; // after the timing reference
    double snrDb = 0;
    // The arrival in the recording, from the sweep's start (the devices' latency included).
    double lagSeconds = 0;
    int loopbackChannel = 0; // the recording channel that timed it (0: none)
    int referenceOutput = 0; // the output (from 1) whose sound timed it (0: none)
    // Neither recording channel carried a loopback where the run was to find one: worth
    // playing again timed by a speaker's sound.
    bool untimed = false;
    // ... because the two recording channels carried the same sound.
    bool channelsMixed = false;
    // Measured with no timing reference at all: the response holds, its arrival (NaN) and
    // its phase against others are unknown.
    bool arrivalUnknown = false;
    // How much faster the recording's clock ran than the playback's (parts per million), as
    // the loopback tells (0 without one); beyond a few, the take was brought back to the
    // playback's clock before the rest.
    double clockPpm = 0;
    double peakDbfs = std::nan(""); // the microphone's loudest sample in the take
    std::vector<float> impulse;     // the microphone's impulse response, from the reference
    double sampleRate = 0;
};

// The playback for an acoustic timing reference: a short sweep through a fixed reference
// output, a gap in which the solo switches to the measured output, then the sweep. Arrival
// times are then relative to the reference speaker's.
struct AcousticPlan {
    static constexpr double kReferenceSeconds = 0.25;
    static constexpr double kSwitchSeconds = 0.4; // after the playback starts
    static constexpr double kSweepAtSeconds = 0.75;
    Sweep reference;
    size_t sweepStart = 0; // samples into the playback
    std::vector<float> signal;

    static AcousticPlan make(const Sweep &sweep);
};

class TakeAnalysis
{
public:
    static constexpr double kMinSnrDb = 15.0;
    // A recording this quiet everywhere is digital silence: a muted or wrong device.
    static constexpr double kSilenceDbfs = -120.0;
    // A loopback is the playback wired straight back: heard this clearly, its response this
    // flat (1/3 octave, 100 Hz to 10 kHz). A microphone in a car is neither.
    static constexpr double kLoopbackSnrDb = 40.0, kLoopbackFlatDb = 3.0;
    // Where a speaker's sound may arrive against the timing reference: a car's flight times,
    // the amplifier's delays and its filters' lag, the reference a sample late at most.
    static constexpr double kLatestArrivalMs = 100.0;
    // An acoustic reference heard less clearly than this times nothing.
    static constexpr double kReferenceSnrDb = 20.0;
    static constexpr float kClip = 0.999f;
    static constexpr int kPointsPerOctave = 48;
    static constexpr double kResponseSeconds = 0.5; // of impulse response after the reference
    static constexpr double kDiedAwaySeconds = 0.2; // after the sound: a car's echoes are gone
    // The devices' latency it can find (a loopback arriving this late), and what a take must
    // record after the reference: the car's sound and a stretch of quiet after it.
    static constexpr double kLongestLagSeconds = 1.5, kAfterReferenceSeconds = 0.22;
    // Clocks further apart than this are brought together before the analysis (closer, no
    // arrival moves by 0.02 ms on the longest sweep, and the estimate's own scatter is a few
    // ppm); further than the most are not two sound cards' clocks but a wrong rate.
    static constexpr double kDriftPpm = 5.0, kMostDriftPpm = 2000.0;

    // How much faster `loopback`'s clock ran than the sweep's (ppm): the sweep plays its low
    // frequencies first, so a recording clock that runs fast puts its high ones late.
    static double clockPpm(const Sweep &sweep, const std::vector<float> &loopback);
    // `recording` as the playback's clock would have recorded it.
    static std::vector<float> onPlaybackClock(const std::vector<float> &recording, double ppm);

    // `reference`: the loopback channel (or the acoustic reference's impulse already found, as
    // its arrival in seconds through `referenceSeconds` when `reference` is empty; neither,
    // NaN: untimed, the response alone and its arrival unknown). `band`: the output's pass
    // band, for its arrival. `mic`: its calibration and sensitivity.
    static TakeResult analyse(const Sweep &sweep, const std::vector<float> &microphone,
                              const std::vector<float> &reference, double referenceSeconds,
                              PassBand band, int outputNumber, const Microphone *mic = nullptr);
    // Why `loopback` (recording channel `loopbackChannel`, from 1) cannot time a take whose
    // microphone is on channel `micChannel`, or "": it is silent, not clean and flat as a wire
    // is, or later than the microphone. When the microphone's channel looks like the loopback
    // instead, it says so.
    static QString loopbackProblem(const Sweep &sweep, const std::vector<float> &microphone,
                                   const std::vector<float> &loopback, int loopbackChannel,
                                   int micChannel);
    // Whether two recording channels carry the same sound (a device or a sound server that
    // mixes its channels into one, as a one-channel microphone shown as two): neither can then
    // be a loopback.
    static bool sameSound(const std::vector<float> &a, const std::vector<float> &b);
    // A take played as `plan` says: the reference speaker's arrival (in `referenceBand`) from
    // the recording's first part, the measured output's from the rest.
    static TakeResult analyseAcoustic(const Sweep &sweep, const AcousticPlan &plan,
                                      const std::vector<float> &microphone, PassBand band,
                                      PassBand referenceBand, int outputNumber,
                                      const Microphone *mic = nullptr);
};
