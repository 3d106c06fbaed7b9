// Match target: the bands of one channel chosen so that the measurement plus the channel's
// EQ and crossovers follows a target curve, within what the band editors allow and within
// what an installer would accept: the bands' summed boost is limited at every frequency,
// cancellations are not filled, the crossovers' roll-offs are part of the target, and small
// or crowded bands are not kept.
#pragma once

#include "Measurement.h"
#include "Smoothing.h"
#include "gcsx_param.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cmath>
#include <vector>

struct MatchOptions {
    double lo = 0.0; // match range in Hz; 0: from the measurement
    double hi = 0.0;
    double maxBoost = 6.0;       // dB, per band and for the bands' sum at any frequency
    double level = std::nan(""); // target level in dB; NaN: the measurement's mean over the range
    int maxBands = kEqBands;
    std::array<bool, kEqBands> protect{}; // bands that keep what the user set
    bool graphic = false;                 // graphic-EQ mode: only gains change
    Smoothing smoothing{Smoothing::kVariable};
};

// Where the match works and what it aims at: the range, the level the target's 0 dB stands
// for, and the target's own mean over the range (a target is taken by its shape, so a file
// at an absolute level sits at the measurement's level like a relative one).
struct MatchRange {
    double lo = 0, hi = 0, level = 0, targetMean = 0;
};

struct MatchResult {
    bool ok = false;
    QString error;
    std::array<paramfilter, kEqBands> bands{}; // the channel's bands after the match
    std::vector<int> changed;                  // bands that differ from the channel's
    int bandsUsed = 0;                         // bands the match left active (not flat)
    double lo = 0, hi = 0, level = 0;
    MatchRange range; // the same, with the target's mean
    // The predicted result (the measurement as smoothed for the graph, through the channel)
    // against the target, before and after, on a dense log grid over the range.
    double maxBefore = 0, rmsBefore = 0;
    double maxDeviation = 0, rmsDeviation = 0;
    std::vector<double> dips; // cancellations in the range that were left alone (Hz)
    double milliseconds = 0;

    // One line per dip, "dip at 176 Hz left alone: a cancellation".
    QStringList dipNotes() const;
};

// Bands as a user lists them, "1,4-6" (from 1); false for anything else.
bool parseBandList(const QString &text, std::array<bool, kEqBands> *out);

class EqMatch
{
public:
    static constexpr double kMinOctaves = 1.0; // a narrower range gives no trustworthy match
    static constexpr double kDipDepth = 6.0;   // dB under the 1/3-octave smoothing: a cancellation
    static constexpr double kDipBoost = 3.0;   // what the bands may add in a cancellation
    static constexpr double kSkirtBoost = 1.0; // ... beyond the crossovers' corners
    static constexpr double kMinBandDb = 0.2;  // a smaller band is freed
    static constexpr double kMergeOctaves = 1.0 / 12.0; // closer active bands become one
    static constexpr int kGridPerOctave = 48;           // the grid fits and figures are made on

    static MatchResult match(const Measurement &measurement, const Measurement &target,
                             const gcsx_chn &channel, const MatchOptions &options);
    // The measurement with the channel's EQ and crossovers applied.
    static Measurement predicted(const Measurement &measurement, const gcsx_chn &channel);
    // The other way: a measurement made through the channel as it was (its EQ, crossovers and
    // `volumeDb`) as the speaker alone, which is what the match and the graph take a
    // measurement for. Where the crossovers stop more than kUnprocessedDepth under their peak
    // only that much is taken out: the noise there is no speaker's response.
    static Measurement unprocessed(const Measurement &measurement, const gcsx_chn &channel,
                                   double volumeDb);
    static constexpr double kUnprocessedDepth = 40.0;
    // The match range and the target level: from the options where they say (an explicit range
    // clipped to the measurement's data), else what the measurement covers within an octave of
    // the crossover corners, short of where the speaker itself rolls off 10 dB under the
    // target; the level is the measurement's mean over that range. False, with the reason,
    // when the range is under an octave or the figures are not numbers.
    static bool range(const Measurement &smoothedMeasurement, const Measurement &target,
                      const gcsx_chn &channel, const MatchOptions &options, MatchRange *out,
                      QString *error = nullptr);
    // The target as the match aims at it and the graph draws it, in absolute dB: its shape
    // around the level, shaped by the channel's crossovers.
    static double targetDb(const Measurement &target, const gcsx_chn &channel,
                           const MatchRange &range, double f);
    // The same with the crossovers' response at f already known (a caller drawing many
    // frequencies designs the crossovers once).
    static double targetDb(const Measurement &target, const MatchRange &range, double f,
                           double crossoverDb);
    // The measurement's mean level over a range (in log frequency).
    static double meanLevel(const Measurement &measurement, double lo, double hi);
    // The lowest and highest frequency a band may take on this channel: 20 Hz - 20 kHz, and
    // not beyond the crossover corners that are on.
    static void bandLimits(const gcsx_chn &channel, double *lo, double *hi);
    // The most the bands together may add at f: the largest boost, 1 dB beyond the crossover
    // corners (under 0.8 x the high-pass, over 1.25 x the low-pass).
    static double boostLimit(const gcsx_chn &channel, double maxBoost, double f);
    // Deviation of `channel` applied to a measurement (smoothed as the graph shows it) from the
    // target over the range, on a grid of kGridPerOctave points per octave. False when a
    // figure is not a number.
    static bool deviation(const Measurement &smoothedMeasurement, const Measurement &target,
                          const gcsx_chn &channel, const MatchRange &range, double *maxDb,
                          double *rmsDb);
    // Narrow dips of the measurement over [lo, hi]: where it lies more than kDipDepth under its
    // own 1/3-octave power smoothing. Each as its lowest and highest frequency and its deepest.
    struct Dip {
        double lo, hi, deepest;
    };
    static std::vector<Dip> dips(const Measurement &measurement, double lo, double hi);
};
