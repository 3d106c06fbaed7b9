// Match target: the bands of one channel chosen so that the measurement plus the channel's
// EQ and crossovers follows a target curve, within what the band editors allow.
#pragma once

#include "Measurement.h"
#include "Smoothing.h"
#include "gcsx_param.h"

#include <QString>
#include <array>
#include <cmath>
#include <vector>

struct MatchOptions {
    double lo = 0.0; // match range in Hz; 0: from the measurement
    double hi = 0.0;
    double maxBoost = 6.0;       // dB, per band
    double level = std::nan(""); // target level in dB; NaN: the measurement's mean over the range
    int maxBands = kEqBands;
    std::array<bool, kEqBands> protect{}; // bands that keep what the user set
    bool graphic = false;                 // graphic-EQ mode: only gains change
    Smoothing smoothing{Smoothing::kVariable};
};

struct MatchResult {
    bool ok = false;
    QString error;
    std::array<paramfilter, kEqBands> bands{}; // the channel's bands after the match
    std::vector<int> changed;                  // bands that differ from the channel's
    double lo = 0, hi = 0, level = 0;
    // The predicted result smoothed to 1/6 octave against the target, over the range.
    double maxDeviation = 0, rmsDeviation = 0;
    double milliseconds = 0;
};

// Bands as a user lists them, "1,4-6" (from 1); false for anything else.
bool parseBandList(const QString &text, std::array<bool, kEqBands> *out);

class EqMatch
{
public:
    static MatchResult match(const Measurement &measurement, const Measurement &target,
                             const gcsx_chn &channel, const MatchOptions &options);
    // The measurement with the channel's EQ and crossovers applied.
    static Measurement predicted(const Measurement &measurement, const gcsx_chn &channel);
    // The match range and the target level: from the options where they say, else what the
    // measurement (smoothed, through the channel's crossovers) covers short of its roll-offs,
    // and its mean level over that range. False when the range is empty.
    static bool range(const Measurement &smoothedMeasurement, const Measurement &target,
                      const gcsx_chn &channel, const MatchOptions &options, double *lo, double *hi,
                      double *level);
    // The measurement's mean level over a range (what the target's 0 dB stands for).
    static double meanLevel(const Measurement &measurement, double lo, double hi);
    // The lowest and highest frequency a band may take on this channel: 20 Hz - 20 kHz, and
    // not beyond the crossover corners that are on.
    static void bandLimits(const gcsx_chn &channel, double *lo, double *hi);
    // Deviation of `channel` applied to `measurement` from the target over a range (the
    // predicted result smoothed to 1/6 octave).
    static void deviation(const Measurement &measurement, const Measurement &target,
                          const gcsx_chn &channel, double lo, double hi, double level,
                          double *maxDb, double *rmsDb);
};
