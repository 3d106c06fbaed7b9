// The fitting behind Match target: the log grid the error counts over, the bands being
// fitted (Levenberg-Marquardt per band, placed on the largest correctable lobe, tidied), and
// the rounded result kept under the boost cap. EqMatch drives it; nothing else needs it.
#pragma once

#include "EqMatch.h"

#include <array>
#include <vector>

namespace eqfit
{

// The boost cap is a soft constraint while fitting (a large weight on any excess) and a hard
// one on the rounded result.
constexpr double kPenalty = 100.0;
// A part of the error smaller than this (dB x octaves) is not worth a band.
constexpr double kMinLobeArea = 0.04;
constexpr double kStep = 1.0 / EqMatch::kGridPerOctave;

struct Band {
    double f, g, q;
};

// The crossover filter x filters (switched on, with a gain the editors set).
bool crossoverOn(const paramfilter &x);

// The log grid over 20 Hz - 20 kHz: what the error counts over (weight 1 inside the range,
// 0 outside and in cancellations) and where the boost cap is checked.
struct Problem {
    std::vector<double> freq, weight, base, cap, fixedSum;
    double fLo = 0, fHi = 0, maxBoost = 0;
    bool graphic = false;

    // A band's response on the grid (dB).
    std::vector<double> response(const Band &b) const;
    // Within what the band editors allow and the boost cap.
    void clamp(Band &b) const;
};

// The bands being fitted, with their responses on the grid and the sum of them.
struct Fit {
    const Problem &p;
    std::vector<Band> bands;
    std::vector<std::vector<double>> responses;
    std::vector<double> total;

    explicit Fit(const Problem &problem) : p(problem), total(problem.freq.size(), 0.0) {}

    void add(const Band &b);
    void set(size_t k, const Band &b);
    void remove(size_t k);
    // The weighted squared error, the boost cap's excess counted kPenalty times.
    double cost() const;

    // Whether a band at f would sit closer than kMergeOctaves to another active band than k.
    bool crowded(double f, size_t k) const;

    // The nearest frequency to f that no other band crowds, within the band limits (f itself
    // when it is free).
    double uncrowded(double f) const;

    // Levenberg-Marquardt on band k (gain, log f, log Q; gain only in graphic mode), the others
    // fixed. A step that would crowd another band is not taken.
    void refine(size_t k, int iterations);

    // Every band refined in turn.
    void sweep(int iterations);

    // The largest part of the error a band can still correct, weighted over log frequency:
    // a run of one sign, its size the area of dB x octaves that the cap leaves correctable.
    // Points in `tried` are left out (a band placed there did not help).
    bool worstLobe(const std::vector<bool> &tried, Band *out, size_t *centre) const;

    // Frees bands under kMinBandDb and merges active ones closer than kMergeOctaves. True when
    // anything changed.
    bool tidy();
};

// v to the nearest step, as the band editors keep it.
float rounded(double v, double step);
// The bands' summed response at f (dB).
double sumAt(const std::array<paramfilter, kEqBands> &bands, double f);

// The rounded bands kept under the cap everywhere: where the sum is over, the free bands that
// boost there give up their share, a tenth of a dB at a time.
void enforceCap(std::array<paramfilter, kEqBands> &bands, const std::vector<int> &free,
                const gcsx_chn &channel, double maxBoost,
                const std::vector<EqMatch::Dip> &cancellations);

} // namespace eqfit
