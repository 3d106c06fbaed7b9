// One channel's summed EQ and crossover response as text, computed by the EQ graph's own code,
// so a tune can be plotted or compared outside the program.
#pragma once

#include <QString>
#include "biquad.h"

#include <complex>
#include <vector>

struct gcsx_chn;
struct paramfilter;

// The summed EQ and crossover response of a channel at frequency f in dB, with the graph's
// own designs (a bypassed channel: its crossovers only).
double channelResponseDb(const gcsx_chn &channel, double f);
// One EQ band's response at f in dB (0 when the band is off or flat).
double bandResponseDb(const paramfilter &band, double f);
// The channel's crossovers alone at f in dB.
double crossoverResponseDb(const gcsx_chn &channel, double f);

// The same as complex gains: the magnitude the graph draws with each design's own phase, for
// what plays the sound rather than draws it (the virtual car).
std::complex<double> channelResponse(const gcsx_chn &channel, double f);
std::complex<double> crossoverResponse(const gcsx_chn &channel, double f);

// The sections a channel's response is made of, designed once for evaluating at many
// frequencies.
class ChannelSections
{
public:
    explicit ChannelSections(const gcsx_chn &channel, bool withEq = true);
    std::complex<double> at(double f) const;

private:
    struct Section {
        biquad b;
        double fs;
    };
    std::vector<Section> m_sections;
};

// A header line "column,frequency_hz,db", then one line per plot column of a graph
// widthPx wide. A bypassed channel shows its crossovers only, as on the graph.
QString channelResponseCsv(const gcsx_chn &channel, int widthPx);
