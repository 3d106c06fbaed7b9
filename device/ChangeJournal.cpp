/*
 * Keeps, on disk and in memory, the channel values that temporary changes replace, so that they
 * can be put back. hold() saves an output's values before a change is sent, and release() clears
 * the hold and removes the file once no output is held. After an interrupted run, pending() reads
 * the file back through parse(), and giveBackInto() puts the saved values into a parameter set;
 * sending that set is left to the caller. g_held tells whose file it is: interrupted() reports one
 * only when its amplifier has no entry there.
 */
#include "ChangeJournal.h"

#include "Logging.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "TuneBackup.h"
#include "WholeFile.h"
#include "dspctrlservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
QString g_dir;
// What this process holds, per amplifier.
std::map<QString, ChangeJournal::Entry> g_held;

constexpr qint64 kMaxJournalBytes = 256 * 1024;
// Words written by image() and matched exactly by parse(): changing one makes existing journals
// unreadable.
const char kSolo[] = "solo", kTune[] = "tune";

bool writeEntry(const ChangeJournal::Entry &e, QString *error)
{
    return makeOwnFolder(ChangeJournal::dir(), error) &&
           writeOwnFile(ChangeJournal::path(e.amplifier), ChangeJournal::image(e), error);
}

void removeEntry(const QString &amplifier)
{
    const QString path = ChangeJournal::path(amplifier);
    // exists() follows links and says no for a link whose target is gone, so links are tested on
    // their own; remove() deletes the link, not its target.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);
}

bool sameSolo(const gcsx_chn &a, const gcsx_chn &b, int source)
{
    return a.enable == b.enable && std::memcmp(&a.in[source], &b.in[source], sizeof a.in[0]) == 0;
}

} // namespace

bool ChangeJournal::sameTune(const gcsx_chn &a, const gcsx_chn &b)
{
    // Must cover the same fields as copyTune(), or describe() would miss a change that
    // giveBackInto() undoes. The filters are compared byte for byte over the first kEqBands
    // entries.
    return a.volOut == b.volOut && a.delay == b.delay && a.phase == b.phase &&
           std::memcmp(a.filter, b.filter, sizeof(paramfilter) * kEqBands) == 0;
}

void ChangeJournal::copyTune(const gcsx_chn &from, gcsx_chn *to)
{
    to->volOut = from.volOut;
    to->delay = from.delay;
    to->phase = from.phase;
    std::memcpy(to->filter, from.filter, sizeof(paramfilter) * kEqBands);
}

const ChangeJournal::Output *ChangeJournal::Entry::find(int ci) const
{
    for (const Output &o : outputs)
        if (o.ci == ci)
            return &o;
    return nullptr;
}

QString ChangeJournal::dir()
{
    if (!g_dir.isEmpty())
        return g_dir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/journal");
}

void ChangeJournal::setDir(const QString &dir)
{
    g_dir = dir;
}

QString ChangeJournal::path(const QString &amplifier)
{
    return dir() + QLatin1Char('/') + amplifier + QStringLiteral(".json");
}

QString ChangeJournal::amplifierKey(dspctrlservice &service)
{
    return TuneBackup::amplifierKey(&service);
}

// The order is record, write, then return true: the caller sends its change only after that, so a
// crash in between costs at most a needless give-back. An existing entry keeps its own source,
// whatever is passed here.
bool ChangeJournal::hold(dspctrlservice &service, int ci, Hold hold, int source, QString *error)
{
    if (ci < 0 || ci >= kChannels)
        return false;
    const QString key = amplifierKey(service);
    auto it = g_held.find(key);
    const bool created = it == g_held.end();
    if (created) {
        Entry e;
        QString why;
        // A journal an interrupted run left holds the values from before that run: they stay
        // the ones to give back.
        if (!pending(service, &e, &why)) {
            // pending() may have filled e before it refused the file, as when the journal names
            // another amplifier, so it is cleared first.
            e = Entry();
            e.amplifier = key;
            e.started = QDateTime::currentDateTimeUtc();
            e.source = std::clamp(source, 0, 1);
        }
        // From here a journal taken over from an earlier run counts as this process's own, and
        // interrupted() turns false for it.
        it = g_held.emplace(key, e).first;
    }
    Entry &e = it->second;
    auto o = std::find_if(e.outputs.begin(), e.outputs.end(),
                          [ci](const Output &x) { return x.ci == ci; });
    // Already recorded for this kind, so the file needs no rewrite. With Solo held and Tune asked
    // for, holds is 1 and 1 & 2 is 0, so the code goes on and ends with 3.
    if (o != e.outputs.end() && (o->holds & hold))
        return true;
    // Unless it reaches the disk, this process holds nothing new: the change is not sent.
    const Entry kept = e;
    // An output held for the other kind keeps its first `before`: the working copy may carry that
    // other change by now.
    if (o == e.outputs.end()) {
        Output fresh;
        fresh.ci = ci;
        fresh.before = working().chn[ci];
        e.outputs.push_back(fresh);
        o = e.outputs.end() - 1;
    }
    o->holds |= hold;
    QString why;
    if (writeEntry(e, &why))
        return true;
    // Puts memory back to what it held before the call. A new entry goes entirely, so the next
    // hold() looks at the disk again.
    if (created)
        g_held.erase(it);
    else
        e = kept;
    qCWarning(lcDevice) << "the journal of temporary changes could not be written:" << why;
    if (error)
        *error =
            QStringLiteral("the journal of temporary changes could not be written: %1").arg(why);
    return false;
}

void ChangeJournal::release(dspctrlservice &service, int ci, Hold hold)
{
    const auto it = g_held.find(amplifierKey(service));
    if (it == g_held.end())
        return;
    Entry &e = it->second;
    // Clears one flag and leaves the other: an output with holds 3 that releases Solo stays with
    // 2, and its `before` values stay too.
    for (Output &o : e.outputs)
        if (o.ci == ci)
            o.holds &= ~hold;
    e.outputs.erase(std::remove_if(e.outputs.begin(), e.outputs.end(),
                                   [](const Output &o) { return o.holds == 0; }),
                    e.outputs.end());
    if (e.outputs.empty()) {
        removeEntry(e.amplifier);
        g_held.erase(it);
    } else {
        writeEntry(e, nullptr);
    }
}

void ChangeJournal::releaseAll(dspctrlservice &service, Hold hold)
{
    const auto it = g_held.find(amplifierKey(service));
    if (it == g_held.end())
        return;
    // The numbers are copied first: release() erases outputs from the vector and may erase the
    // whole map entry, so walking them directly would use dead iterators.
    std::vector<int> all;
    for (const Output &o : it->second.outputs)
        all.push_back(o.ci);
    for (int ci : all)
        release(service, ci, hold);
}

void ChangeJournal::drop(const QString &amplifier)
{
    g_held.erase(amplifier);
    removeEntry(amplifier);
}

bool ChangeJournal::interrupted(dspctrlservice &service)
{
    const QString key = amplifierKey(service);
    const QFileInfo at(path(key));
    return (at.exists() || at.isSymLink()) && g_held.find(key) == g_held.end();
}

// Three outcomes: no file gives false with error untouched, an unusable one gives false with a
// reason, a good one gives true. *out may be changed even on false.
bool ChangeJournal::pending(dspctrlservice &service, Entry *out, QString *error)
{
    const QString key = amplifierKey(service);
    const QString file = path(key);
    const QFileInfo at(file);
    if (!at.exists() && !at.isSymLink())
        return false;
    QByteArray bytes;
    QString why;
    if (at.isSymLink())
        why = QStringLiteral("it is a link");
    else if (readRegularFile(file, kMaxJournalBytes, &bytes, &why) && parse(bytes, out, &why) &&
             out->amplifier != key)
        why = QStringLiteral("it names another amplifier");
    if (!why.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 cannot be used: %2").arg(file, why);
        return false;
    }
    return true;
}

QByteArray ChangeJournal::image(const Entry &e)
{
    QJsonArray outputs;
    for (const Output &o : e.outputs) {
        QJsonArray holds;
        if (o.holds & Solo)
            holds << QLatin1String(kSolo);
        if (o.holds & Tune)
            holds << QLatin1String(kTune);
        // The whole channel is stored as raw bytes in base64, so a file fits only a build with the
        // same gcsx_chn layout; parse() can compare just the size. Output numbers are written from
        // 1, so ci 0 becomes 1.
        outputs << QJsonObject{
            {QStringLiteral("output"), o.ci + 1},
            {QStringLiteral("holds"), holds},
            {QStringLiteral("channel"),
             QString::fromLatin1(
                 QByteArray(reinterpret_cast<const char *>(&o.before), sizeof o.before)
                     .toBase64())}};
    }
    const QJsonObject root{{QStringLiteral("norva-journal"), 1},
                           {QStringLiteral("amplifier"), e.amplifier},
                           {QStringLiteral("started"), e.started.toString(Qt::ISODate)},
                           {QStringLiteral("source"), e.source},
                           {QStringLiteral("outputs"), outputs}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// *out is assigned only after every output has passed, so a refused file leaves it as it was.
bool ChangeJournal::parse(const QByteArray &bytes, Entry *out, QString *error)
{
    auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("not a journal"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("norva-journal")).toInt() != 1)
        return refuse(QStringLiteral("not a journal of this version"));
    Entry e;
    e.amplifier = root.value(QStringLiteral("amplifier")).toString();
    e.started =
        QDateTime::fromString(root.value(QStringLiteral("started")).toString(), Qt::ISODate);
    const QJsonValue source = root.value(QStringLiteral("source"));
    // Checked here because it indexes in[] further down and in giveBackInto().
    if (!source.isDouble() || (source.toDouble() != 0 && source.toDouble() != 1))
        return refuse(QStringLiteral("its input set is not 0 or 1"));
    e.source = source.toInt();
    const QJsonValue outputs = root.value(QStringLiteral("outputs"));
    if (!outputs.isArray())
        return refuse(QStringLiteral("it lists no outputs"));
    for (const QJsonValue &v : outputs.toArray()) {
        const QJsonObject o = v.toObject();
        Output x;
        const double number = o.value(QStringLiteral("output")).toDouble(0);
        if (!(number >= 1 && number <= kChannels) || number != std::floor(number))
            return refuse(QStringLiteral("an output is not 1 to %1").arg(kChannels));
        x.ci = int(number) - 1;
        if (e.find(x.ci))
            return refuse(QStringLiteral("output %1 is listed twice").arg(x.ci + 1));
        for (const QJsonValue &h : o.value(QStringLiteral("holds")).toArray()) {
            if (h.toString() == QLatin1String(kSolo))
                x.holds |= Solo;
            else if (h.toString() == QLatin1String(kTune))
                x.holds |= Tune;
            else
                return refuse(
                    QStringLiteral("output %1 holds '%2'").arg(x.ci + 1).arg(h.toString()));
        }
        const QByteArray channel =
            QByteArray::fromBase64(o.value(QStringLiteral("channel")).toString().toLatin1(),
                                   QByteArray::AbortOnBase64DecodingErrors);
        // The size must match exactly before the memcpy; an undecodable string gives an empty
        // array, and a record without holds would give nothing back.
        if (x.holds == 0 || channel.size() != int(sizeof x.before))
            return refuse(QStringLiteral("output %1 is not whole").arg(x.ci + 1));
        std::memcpy(&x.before, channel.constData(), sizeof x.before);
        // Nothing goes back that no editor could set: what is given back is checked as the
        // editors' ranges have it, on a channel whose other fields are plain defaults (they
        // are the amplifier's own and never sent from here).
        gcsx_chn probe{};
        probe.volOut = x.before.volOut;
        probe.delay = x.before.delay;
        probe.phase = x.before.phase;
        probe.enable = x.before.enable;
        // Only the set at e.source is ever given back, so it stands in both places and the other
        // saved set is not judged.
        probe.in[0] = probe.in[1] = x.before.in[e.source];
        std::memcpy(probe.filter, x.before.filter, sizeof(paramfilter) * kEqBands);
        // The crossovers get fixed values from the limits, high-pass at the lowest frequency and
        // low-pass at the highest, in place of the saved ones.
        for (int f : {kHpfIndex, kLpfIndex}) {
            paramfilter &c = probe.filter[f];
            c.freq = f == kHpfIndex ? limits::kFrequency.min : limits::kFrequency.max;
            c.G = limits::kCrossoverGain;
            c.type = f == kHpfIndex ? limits::kHighPassType : limits::kLowPassType;
            c.Q = crossoverQ(0);
        }
        if (const ParamProblem p = checkChannel(probe, x.ci); !p.ok())
            return refuse(p.text());
        e.outputs.push_back(x);
    }
    if (e.outputs.empty())
        return refuse(QStringLiteral("it lists no outputs"));
    *out = e;
    return true;
}

// Fields not under a hold stay as `p` has them, so an output held only for Tune keeps its current
// mute and routing. The journal itself is not touched here; release() or drop() does that
// separately.
void ChangeJournal::giveBackInto(const Entry &e, gcsx_param *p)
{
    for (const Output &o : e.outputs) {
        gcsx_chn &now = p->chn[o.ci];
        if (o.holds & Solo) {
            now.enable = o.before.enable;
            now.in[e.source] = o.before.in[e.source];
        }
        if (o.holds & Tune)
            copyTune(o.before, &now);
    }
}

QString ChangeJournal::outputList(const std::vector<int> &ci)
{
    std::vector<int> n = ci;
    std::sort(n.begin(), n.end());
    QStringList parts;
    // Each pass takes one run of neighbours: {0, 2, 3, 4} gives "1" with i = 0, then j walks from
    // 1 to 3 and gives "3-5". Two neighbours become a range as well.
    for (size_t i = 0; i < n.size();) {
        size_t j = i;
        while (j + 1 < n.size() && n[j + 1] == n[j] + 1)
            ++j;
        parts << (j > i ? QStringLiteral("%1-%2").arg(n[i] + 1).arg(n[j] + 1)
                        : QString::number(n[i] + 1));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString ChangeJournal::describe(const Entry &e, const gcsx_param &now)
{
    std::vector<int> muted, playing, routed, tuned;
    for (const Output &o : e.outputs) {
        const gcsx_chn &c = now.chn[o.ci];
        // Values that already match what was saved are left out, so a journal whose changes are
        // all undone gives an empty text.
        if ((o.holds & Solo) && !sameSolo(o.before, c, e.source)) {
            if (o.before.enable != c.enable)
                (c.enable == 0.0f ? muted : playing).push_back(o.ci);
            if (std::memcmp(&o.before.in[e.source], &c.in[e.source], sizeof c.in[0]) != 0)
                routed.push_back(o.ci);
        }
        if ((o.holds & Tune) && !sameTune(o.before, c))
            tuned.push_back(o.ci);
    }
    auto outputs = [](const std::vector<int> &v) {
        return (v.size() == 1 ? QStringLiteral("output %1") : QStringLiteral("outputs %1"))
            .arg(outputList(v));
    };
    QStringList parts;
    if (!muted.empty())
        parts << QStringLiteral("%1 %2 left muted")
                     .arg(outputs(muted),
                          muted.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (!playing.empty())
        parts << QStringLiteral("%1 %2 left playing")
                     .arg(outputs(playing),
                          playing.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    if (!routed.empty())
        parts << QStringLiteral("%1's routing changed").arg(outputs(routed));
    if (!tuned.empty())
        parts << QStringLiteral("%1's volume, delay, phase or EQ changed").arg(outputs(tuned));
    // With three parts a, b and c the text reads "a, b and c"; none gives "" and a single one
    // stands alone.
    if (parts.size() <= 1)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}
