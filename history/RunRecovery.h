// Giving the amplifier back what an interrupted measurement or car tune left on it (kill -9, a
// crash, a power cut, a cable pulled), from the journal that run wrote. The window asks first;
// norva-ctl does it with `recover` or before its next command that writes.
#pragma once

#include "ChangeJournal.h"

#include <QString>

class dspctrlservice;

struct InterruptedRun {
    bool found = false;
    ChangeJournal::Entry entry;
    // "the last measurement on this amplifier was interrupted: outputs 1, 3-12 were left
    // muted and output 2's routing changed"; "" when the amplifier holds none of it any more.
    QString text;
    // A journal that cannot be trusted: why (it has been moved aside, nothing is given back).
    QString error;

    // The journal for the connected amplifier (after its parameter set was read). One that
    // gives back nothing the amplifier still holds is removed here.
    static InterruptedRun find(dspctrlservice &service);
    // Sends the values back, reads the amplifier to check it took them, and removes the
    // journal. False with the reason; the journal then stays for the next try.
    bool giveBack(dspctrlservice &service, QString *error) const;
};
