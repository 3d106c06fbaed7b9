// Filters as text: REW's "Filter Settings file" (equaliser Generic), REW's filter table
// ("Number Enabled Control Type Frequency(Hz) Gain(dB) Q ...") and Equalizer APO's
// configuration, read into a channel's bands and crossovers and written from them. Text that
// is not UTF-8 is read as Latin-1; thousands separators in frequencies (a space, a non-breaking
// space or a comma: "Fc 1 275 Hz") are understood.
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
    // Every line is kept with the Equalizer APO "Channel:" selection it is under ("" before
    // any), so one channel's part of the file can be taken alone.
    struct Peak {
        paramfilter filter;
        int line;
        QString channel;
    };
    struct Crossover {
        paramfilter filter;
        bool high;
        QString channel;
    };
    struct Preamp {
        double db;
        QString channel;
    };
    struct Skipped {
        QString text; // "line N: reason"
        QString channel;
    };
    std::vector<Peak> peaks;
    std::vector<Crossover> crossovers;
    std::vector<Preamp> preamps;
    std::vector<Skipped> skippedLines;
    QStringList channels; // the channel selections the file names, in order

    // What applies to one channel (an empty name: the file as a whole).
    struct Selection {
        std::vector<paramfilter> peaks;
        std::optional<paramfilter> highPass, lowPass;
        std::optional<double> preamp; // the sum of the Preamp lines that apply, as Equalizer APO
        QStringList skipped;
        bool any() const { return !peaks.empty() || highPass || lowPass; }
    };
    Selection select(const QString &apoChannel) const;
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
    // the file has them. False, and the channel unchanged, when there are more peaks than bands
    // or the channel chosen has no filters in the file.
    static bool apply(const FilterSet &set, const QString &apoChannel, gcsx_chn *channel,
                      QString *error);

    // Every band (in frequency order, so reading it back keeps each band in its slot when the
    // channel's bands are in that order, and the response always) and the crossovers.
    static QString toRew(const gcsx_chn &channel, int channelNumber);
    // With "Preamp:" minus the peak of the summed EQ (bands and crossovers) where it is above
    // 0 dB, so the file never clips in Equalizer APO.
    static QString toApo(const gcsx_chn &channel, int channelNumber);
};
