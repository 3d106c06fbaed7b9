/*
 * Finds the journal a broken-off measurement or tune left behind and puts the recorded values back
 * into the amplifier. find() checks the journal against the amplifier and words what is still
 * held; giveBack() then changes the store, sends the differences and reads the amplifier back. The
 * journal is dropped only once nothing it records is still held, so a failed attempt can be
 * repeated.
 */
#include "RunRecovery.h"

#include "ParamStore.h"
#include "TuneSender.h"
#include "TuneState.h"
#include "dspctrlservice.h"

#include <QFile>
#include <cstring>

namespace
{
// Kept for a look, out of the way of the next run.
void setAside(const QString &path)
{
    // QFile::rename does not overwrite, so an older set-aside file has to go first. If renaming
    // still fails, the journal is deleted so the next run does not meet it again.
    QFile::remove(path + QStringLiteral(".unreadable"));
    if (!QFile::rename(path, path + QStringLiteral(".unreadable")))
        QFile::remove(path);
}
} // namespace

InterruptedRun InterruptedRun::find(dspctrlservice &service)
{
    InterruptedRun r;
    // This program's own run is not an interrupted one.
    if (!ChangeJournal::interrupted(service))
        return r;
    QString why;
    if (!ChangeJournal::pending(service, &r.entry, &why)) {
        // An empty reason means there is simply nothing pending; only a journal with a reason is
        // set aside.
        if (!why.isEmpty()) {
            setAside(ChangeJournal::path(ChangeJournal::amplifierKey(service)));
            r.error = why;
        }
        return r;
    }
    // One unknown output rejects the whole journal. A fresh result is returned, so found stays
    // false and giveBack() does nothing. Outputs count from 0, so ci 8 is reported as output 9.
    for (const ChangeJournal::Output &o : r.entry.outputs)
        if (o.ci >= shownOutputs()) {
            InterruptedRun bad;
            bad.error = QStringLiteral("%1 cannot be used: it names output %2, which this "
                                       "amplifier does not have")
                            .arg(ChangeJournal::path(r.entry.amplifier))
                            .arg(o.ci + 1);
            setAside(ChangeJournal::path(r.entry.amplifier));
            return bad;
        }
    r.found = true;
    const QString held = ChangeJournal::describe(r.entry, working());
    // Nothing is left to give back, so the journal goes at once; found is true here but text stays
    // empty.
    if (held.isEmpty()) {
        ChangeJournal::drop(r.entry.amplifier);
        return r;
    }
    bool tuned = false;
    for (const ChangeJournal::Output &o : r.entry.outputs)
        tuned = tuned || (o.holds & ChangeJournal::Tune);
    r.text = (tuned ? QStringLiteral("the last car tune on this amplifier was interrupted: %1")
                    : QStringLiteral("the last measurement on this amplifier was interrupted: %1"))
                 .arg(held);
    return r;
}

bool InterruptedRun::giveBack(dspctrlservice &service, QString *error) const
{
    if (!found)
        return true;
    const TuneState from = TuneState::fromStore();
    TuneState to = from;
    ChangeJournal::giveBackInto(entry, &to.param);
    to.toStore();
    const TuneSender::Result sent = TuneSender::send(service, tuneChanges(from, to));
    if (sent.failed) {
        // The store already holds every new value, so the lost ones are reverted to keep it in
        // step with what the amplifier took.
        TuneState held = to;
        for (const TuneChange &c : sent.lost)
            TuneSender::revert(c, from, held);
        held.toStore();
        *error = QStringLiteral("the amplifier did not take %1 of the values to give back")
                     .arg(sent.failed);
        return false;
    }
    // What counts is what the amplifier holds, not what it acknowledged.
    gcsx_param now{};
    if (!service.readCurrent(&now)) {
        *error = QStringLiteral("the amplifier could not be read back");
        return false;
    }
    if (const QString left = ChangeJournal::describe(entry, now); !left.isEmpty()) {
        *error = QStringLiteral("the amplifier still holds what the run left: %1").arg(left);
        return false;
    }
    ChangeJournal::drop(entry.amplifier);
    return true;
}
