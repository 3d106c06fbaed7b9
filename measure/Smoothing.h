// Fractional-octave smoothing of a measurement. The measurement is first resampled at 96
// points per octave (linear in dB against log frequency); each point then becomes the mean of
// the points within 1/N octave around it (half the width either side). Power is averaged, not
// dB: a deep narrow notch, which the ear hardly hears, pulls the smoothed curve down far less
// than a peak of the same size pushes it up, as in REW.
#pragma once

#include "Measurement.h"

#include <QString>

struct Smoothing {
    // 1/N octave; 0 for none; -1 for "variable" (1/48 octave below 100 Hz, widening to 1/6
    // at 1 kHz and to 1/3 from 10 kHz).
    int n = 0;

    static constexpr int kVariable = -1;
    double widthOctaves(double f) const;
    // "1/1" ... "1/48", "var" or "none"; false for anything else.
    static bool parse(const QString &text, Smoothing *out);
    QString name() const;
};

Measurement smoothed(const Measurement &m, Smoothing s);
// Several takes of one output, the microphone at several places, as one: the power mean at the
// first's frequencies, with the first's phase and noise floor (the first is the reference).
Measurement powerAverage(const std::vector<Measurement> &takes);
// The most the takes differ from lo to hi Hz, each 1/6-octave smoothed (dB).
double spreadDb(const std::vector<Measurement> &takes, double lo, double hi);
// The log-spaced resampling the smoothing works on (96 points per octave).
Measurement resampledLog(const Measurement &m, int pointsPerOctave = 96);
