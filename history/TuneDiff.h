// The differences between two tunes, parameter by parameter, in the words a user tunes with
// ("Ch 2 delay", "1.25 ms"), each with the command that carries it to the amplifier. Undo
// names its steps with them, A/B and "compare with amplifier" send and list them, and
// norva-ctl diff prints them.
#pragma once

#include "TuneState.h"

#include <QString>
#include <vector>

struct TuneChange {
    // The command that carries the parameter; None for what stays on this computer (links).
    enum class Send {
        None,
        MainVolume,
        InMainVolume,
        Source,
        RemoteMs,
        OutChnVol,
        InEnables,
        InLevel,
        Peq,
        Hpf,
        Lpf,
        NameId,
        SubRecord,
        MicConf,
        MicEq
    };
    Send send = Send::None;
    int channel = -1; // output channel, from 0
    int index = -1;   // filter, input (with `source`), or microphone band
    int source = -1;  // input source set of an input change
    // +1 when this raises a volume (or unmutes), -1 when it lowers one (or mutes), else 0.
    int volume = 0;
    QString what;   // "Ch 2 delay"
    QString before; // "1.25 ms"
    QString after;

    // "Ch 2 delay: 1.25 ms → 1.20 ms"
    QString line() const;
    // "Ch 2 delay: screen 1.25 ms, amplifier 1.20 ms"
    QString line(const QString &beforeName, const QString &afterName) const;
};

enum class TuneScope {
    Whole, // everything the window edits
    Scene  // the output channels only: what a scene slot or an .amp file holds
};

std::vector<TuneChange> tuneChanges(const TuneState &before, const TuneState &after,
                                    TuneScope scope = TuneScope::Whole, int outputs = kChannels);

// What an undo step is called: the change itself when there is one, else a count and the
// first of them.
QString tuneStepText(const std::vector<TuneChange> &changes);
