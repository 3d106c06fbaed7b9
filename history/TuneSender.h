// Carries changes to the amplifier with the commands a manual edit would use, reading the
// values from the working copy (which must already hold the new tune). Each command goes out
// once however many of its parameters changed, in the order a listener wants: volumes that
// fall first, then everything else, then volumes that rise, so nothing is ever louder on the
// way than at either end.
#pragma once

#include "TuneDiff.h"

#include <vector>

class dspctrlservice;

class TuneSender
{
public:
    struct Result {
        int packets = 0;
        int failed = 0;
    };
    static Result send(dspctrlservice &service, const std::vector<TuneChange> &changes);
};
