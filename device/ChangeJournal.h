// What a measurement or a car tune changes on the amplifier for a while (the solo's mutes and
// routing, a tune not yet kept), with the values to give back, in a small file per amplifier
// that is written before the first such change reaches it and removed once everything is given
// back. A run that ends any other way (kill -9, a crash, a power cut, a cable pulled) leaves it
// behind, and the next start gives the amplifier back what it had instead of taking the soloed
// state for the installer's own.
#pragma once

#include "gcsx_param.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

class dspctrlservice;

class ChangeJournal
{
public:
    // What holds an output changed; an output is given back when nothing holds it any more.
    enum Hold { Solo = 1, Tune = 2 };
    struct Output {
        int ci = 0;    // from 0
        int holds = 0; // Hold flags
        gcsx_chn before{};
    };
    struct Entry {
        QString amplifier; // the folder-safe key of the unit
        QDateTime started;
        int source = 0; // the analog input set whose routing the solo changes (0 or 1)
        std::vector<Output> outputs;
        const Output *find(int ci) const;
    };

    // The folder the journals live in (tests point it elsewhere).
    static QString dir();
    static void setDir(const QString &dir);
    static QString path(const QString &amplifier);
    // The connected amplifier's key (its serial number, or model and version).
    static QString amplifierKey(dspctrlservice &service);

    // Records output ci's values as the working copy has them now, before a change of kind
    // `hold` is sent. An output already recorded keeps its first values (the ones to give
    // back), and so does one a journal left by an interrupted run holds. False with the
    // reason when the journal could not be written: the change must not be sent then.
    static bool hold(dspctrlservice &service, int ci, Hold hold, int source, QString *error);
    // Output ci's change of kind `hold` was given back, or kept by the installer.
    static void release(dspctrlservice &service, int ci, Hold hold);
    static void releaseAll(dspctrlservice &service, Hold hold);
    // This process holds nothing on the amplifier any more, whatever the file says: it was
    // given back by other means (a recovery).
    static void drop(const QString &amplifier);

    // A journal on disk for the connected amplifier that this process did not write: what it
    // holds must go back before anything new is soloed or tuned.
    static bool interrupted(dspctrlservice &service);
    // The journal on disk for the connected amplifier, read and checked. False when there is
    // none; with `error` set when there is one that cannot be trusted.
    static bool pending(dspctrlservice &service, Entry *out, QString *error);
    static bool parse(const QByteArray &bytes, Entry *out, QString *error);
    static QByteArray image(const Entry &e);
    // What the amplifier still holds that the journal gives back, in an installer's words:
    // "outputs 1, 3-12 muted, output 2's routing changed"; "" when it holds nothing of it.
    static QString describe(const Entry &e, const gcsx_param &now);
    // What a tune changes on an output: its volume, delay, phase and EQ bands (never its
    // crossovers, mute or routing). Alike on both, and copied from one to the other.
    static bool sameTune(const gcsx_chn &a, const gcsx_chn &b);
    static void copyTune(const gcsx_chn &from, gcsx_chn *to);
    // Puts into `p` every value the journal gives back: the mute and routing of a soloed
    // output, the volume, delay, phase and EQ bands of a tuned one.
    static void giveBackInto(const Entry &e, gcsx_param *p);
    // "1, 3-12"
    static QString outputList(const std::vector<int> &ci);
};
