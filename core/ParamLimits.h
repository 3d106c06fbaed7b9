// What the editors let a user set: the one place the ranges live. A value outside these never
// reaches the amplifier from a file.
#pragma once

#include "gcsx_param.h"

struct ParamRange {
    float min;
    float max;
    bool holds(float v) const { return v >= min && v <= max; } // false for NaN
    // The nearest value in range; the minimum for something that is no number.
    float clamp(float v) const { return v >= min ? (v <= max ? v : max) : min; }
};

namespace limits
{
constexpr ParamRange kMasterVolume{-40.0f, 6.0f}; // dB, the top bar's master
constexpr ParamRange kChannelVolume{-40.0f, 0.0f};
constexpr ParamRange kDelay{0.0f, 10.0f}; // ms
constexpr ParamRange kInputLevel{-40.0f, 0.0f};
constexpr ParamRange kFrequency{20.0f, 20000.0f}; // Hz, bands and crossover corners
constexpr ParamRange kGain{-12.0f, 12.0f};        // dB, EQ bands
constexpr ParamRange kQ{0.1f, 8.0f};
constexpr float kQStep = 0.1f;
constexpr int kSlopes = 8;         // crossover slope index 0 (off) to 8 (48 dB/oct)
constexpr int kCrossoverTypes = 3; // Butterworth, Bessel, Linkwitz-Riley
constexpr float kCrossoverGain = -3.0f;
constexpr float kHighPassType = 3.0f;
constexpr float kLowPassType = 4.0f;
} // namespace limits

// What is wrong with a record that came from outside: the first value no editor could set.
struct ParamProblem {
    int channel = -1; // 0-based; -1 for a value outside the channels
    QString field;    // "band 7 gain"
    QString value;    // as the record holds it
    QString allowed;  // "-12 to 12 dB"
    bool ok() const { return field.isEmpty(); }
    // "channel 3, band 7 gain is 40 (allowed: -12 to 12 dB)"
    QString text() const;
};

ParamProblem checkScene(const gcsx_scene &s);
// One output channel (ci from 0), as a scene's are checked.
ParamProblem checkChannel(const gcsx_chn &ch, int ci);
