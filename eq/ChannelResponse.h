// One channel's summed EQ and crossover response as text, computed by the EQ graph's own code,
// so a tune can be plotted or compared outside the program.
#pragma once

#include <QString>

struct gcsx_chn;

// A header line "column,frequency_hz,db", then one line per plot column of a graph
// widthPx wide. A bypassed channel shows its crossovers only, as on the graph.
QString channelResponseCsv(const gcsx_chn &channel, int widthPx);
