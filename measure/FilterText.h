// Filters as text: REW's "Filter Settings file" (equaliser Generic) and Equalizer APO's
// configuration, read into a channel's bands and crossovers and written from them.
//
// Peaking filters (PK, PEQ; Q or "BW Oct") become bands in frequency order; HP and LP (and HPQ
// and LPQ whose Q is a Butterworth 12 dB/oct section's) become the crossovers. A crossover
// these formats cannot express is written as a comment both tools ignore,
// "# NORVA high-pass: 80 Hz, 24 dB/oct, Linkwitz-Riley", which this reader takes back.
#pragma once

#include "gcsx_param.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct FilterSet {
    struct Peak {
        paramfilter filter;
        int line;
        QString channel; // the Equalizer APO "Channel:" it is under ("" for all)
    };
    std::vector<Peak> peaks;
    std::optional<paramfilter> highPass, lowPass;
    std::optional<double> preamp; // dB, from a "Preamp:" line
    QStringList channels;         // the channel selections the file names, in order
    // Lines that could not be placed: "line N: reason".
    QStringList skipped;
};

class FilterText
{
public:
    static constexpr qint64 kMaxBytes = 1 << 20;

    // False (with "NAME: reason") for a file that is not filter text at all; lines that are
    // filters but cannot be placed go to `skipped`.
    static bool parse(const QByteArray &text, const QString &name, FilterSet *out, QString *error);
    // Puts the filters (those under `apoChannel` where the file selects channels) into the
    // channel: peaks into bands 1.. in frequency order, the other bands flat; crossovers where
    // the file has them. False, and the channel unchanged, when there are more peaks than bands.
    static bool apply(const FilterSet &set, const QString &apoChannel, gcsx_chn *channel,
                      QString *error);

    // Every band (in frequency order, so reading it back keeps each band in its slot when the
    // channel's bands are in that order, and the response always) and the crossovers.
    static QString toRew(const gcsx_chn &channel, int channelNumber);
    static QString toApo(const gcsx_chn &channel, int channelNumber);
};
