// How two outputs sum at the listening position, and the delays and polarities that make them
// sum well. A car is heard as a sum: a tweeter and its mid meet at their crossover, left and
// right meet everywhere, and a subwoofer meets the woofers. Two outputs measured against one
// timing reference add as complex responses, so a pair's sum can be judged against its ideal
// (the two magnitudes added, as two speakers exactly in phase would give) before anything is
// sent, and the settings that bring it closest to ideal chosen from the measurements alone.
#pragma once

#include "Measurement.h"
#include "gcsx_param.h"

#include <QList>
#include <complex>
#include <vector>

namespace PairSum
{

using Complex = std::complex<double>;

// A response on a log-spaced grid, with the time from the timing reference in its phase.
struct Response {
    std::vector<double> freq;
    std::vector<Complex> h;
};

constexpr int kPointsPerOctave = 48;
// What a car's measurement holds reliably, and what the sums are judged over.
constexpr double kLoHz = 30.0, kHiHz = 16000.0;
// The band a pair is judged over: where the two lie within this of each other and the louder
// within kPeakRangeDb of its peak, both 1/6-octave smoothed.
constexpr double kWithinDb = 6.0, kPeakRangeDb = 30.0, kSmoothOctaves = 1.0 / 6.0;
// A pair whose sum stays this close to its ideal everywhere they meet sums as it should.
constexpr double kSumsWellDb = 1.5;

std::vector<double> grid(double lo = kLoHz, double hi = kHiHz);
// A measurement (its phase relative to its arrival, as a take gives it) with `arrivalMs` after
// the timing reference put back, on `freq`. Empty when the measurement has no phase.
Response fromMeasurement(const Measurement &m, double arrivalMs, const std::vector<double> &freq);
Measurement toMeasurement(const Response &r);
// `r` with `ms` more delay, `gainDb` more level, and inverted when `flip`.
Response shifted(const Response &r, double ms, double gainDb = 0.0, bool flip = false);
Response sum(const Response &a, const Response &b);

struct Loss {
    bool ok = false;            // the two overlap somewhere (else nothing to judge)
    double lo = 0, hi = 0;      // the band judged (Hz)
    double centreHz = 0;        // where they are nearest in level: their crossover
    double worst = 0, mean = 0; // dB from the ideal sum (1/6 octave)
    double cost() const { return mean + worst / 3.0; }
};
// How far `together` (the two measured playing at once, or their complex sum when null) lies
// from the ideal |a| + |b|.
Loss loss(const Response &a, const Response &b, const Response *together = nullptr);

// Two outputs the tune makes sum well.
struct Pair {
    int a = 0, b = 0;      // outputs from 0; for a crossover `a` plays the higher band
    bool sameBand = false; // left and right of one place (or two subwoofers)
};
// Among `outputs` (from 0) of `p`: each left/right pair of one place, the two subwoofers, the
// neighbours in band on one side of one place (tweeter/mid, mid/woofer), and the first
// subwoofer with the lowest-playing output of each front side (of each side where nothing
// plays in front), where their crossovers overlap.
std::vector<Pair> pairs(const gcsx_param &p, const QList<int> &outputs);

// Per output: what the sums chose.
struct Choice {
    std::vector<double> delayMs; // the delays to set
    std::vector<bool> flip;      // the phase switch to turn over
    std::vector<double> lateMs;  // how much more delay elsewhere a better sum would have needed
};
// `h` per output (index into `pairs`' a and b) as it plays with `delayMs` set; `start` the
// delays the first alignment chose (the direct sounds together), NaN where an output is not
// tuned; `subs` marks the subwoofers, `looksTurned` the outputs whose own phase suggests a
// speaker wired the other way round (turning one of those costs less). Polarities are chosen
// for the best sums with the fewest switches turned, then each output's delay is searched
// around its start within the amplifier's range.
Choice choose(const std::vector<Response> &h, const std::vector<double> &delayMs,
              const std::vector<double> &start, const std::vector<Pair> &pairs,
              const std::vector<bool> &subs, double maxMs,
              const std::vector<bool> &looksTurned = {});

} // namespace PairSum
