// Copying one output's settings onto another, and which outputs mirror each other: plain
// functions on the parameter record, shared by the window and norva-ctl.
#pragma once

#include "gcsx_param.h"

#include <QString>
#include <utility>
#include <vector>

namespace channelcopy
{

enum Part : unsigned {
    EqBands = 1,    // the 31 bands (on, frequency, gain, Q)
    Crossovers = 2, // high- and low-pass: on and slope, corner, type
    Delay = 4,
    Volume = 8,
    EqAndCrossovers = EqBands | Crossovers,
    All = EqBands | Crossovers | Delay | Volume,
};

// Copies the parts of `from` onto `to`; everything else of `to` (its inputs, mute, phase,
// speaker position, bypass) stays its own.
void copy(const gcsx_chn &from, gcsx_chn &to, unsigned parts);

// "EQ bands and crossovers", "delay", ...
QString partsText(unsigned parts);

// Outputs (0-based, among the first `outputs`) whose speaker positions are left and right of
// one place, as {left, right}: front tweeters, rear mids, ... Each output is in one pair at
// most; with two outputs on one position the first pairs with the first free partner.
std::vector<std::pair<int, int>> mirrorPairs(const gcsx_param &p, int outputs);

} // namespace channelcopy
