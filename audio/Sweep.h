// The exponential (logarithmic) sine sweep and its matched inverse filter: the sweep played
// through a system and convolved with the inverse gives the system's impulse response, its
// harmonic distortion falling before it in time where it is cut away.
#pragma once

#include <vector>

struct SweepSettings {
    double f1 = 20.0, f2 = 20000.0; // Hz
    double seconds = 2.0;           // the sweep itself, fades included
    double sampleRate = 48000.0;
    double levelDbfs = -30.0; // the sweep's peak

    static constexpr double kMinSeconds = 1.0, kMaxSeconds = 8.0;
    static constexpr double kMaxLevelDbfs = 0.0;
    // "" when a sweep can be played with these, else what is wrong with them.
    const char *problem() const;
};

struct Sweep {
    SweepSettings settings;
    std::vector<float> signal;  // at the level asked for
    std::vector<float> inverse; // signal * inverse is a unit impulse at signal.size() - 1

    static Sweep make(const SweepSettings &settings);
};

// The impulse response of a recording of the sweep: index 0 is the moment the sweep's first
// sample was played (where the recording started with it); `length` samples from there.
std::vector<float> impulseResponse(const Sweep &sweep, const std::vector<float> &recording,
                                   int length);
