// One channel's summed EQ and crossover response as text, computed by the EQ graph's own code,
// so a tune can be plotted or compared outside the program.
#pragma once

#include <QString>

struct gcsx_chn;
struct paramfilter;

// The summed EQ and crossover response of a channel at frequency f in dB, with the graph's
// own designs (a bypassed channel: its crossovers only).
double channelResponseDb(const gcsx_chn &channel, double f);
// One EQ band's response at f in dB (0 when the band is off or flat).
double bandResponseDb(const paramfilter &band, double f);
// The channel's crossovers alone at f in dB.
double crossoverResponseDb(const gcsx_chn &channel, double f);

// A header line "column,frequency_hz,db", then one line per plot column of a graph
// widthPx wide. A bypassed channel shows its crossovers only, as on the graph.
QString channelResponseCsv(const gcsx_chn &channel, int widthPx);
