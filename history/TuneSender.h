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
        // Every change whose command the amplifier did not take.
        std::vector<TuneChange> lost;
    };
    static Result send(dspctrlservice &service, const std::vector<TuneChange> &changes);
    // Puts back into `to` the parameters that the command carrying `change` sends, as `from`
    // has them: after a failed command, what the amplifier still holds.
    static void revert(const TuneChange &change, const TuneState &from, TuneState &to);
};
