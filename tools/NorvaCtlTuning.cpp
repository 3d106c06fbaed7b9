// norva-ctl's tuning commands: match, eq import and export, copy, set.
#include "ChannelCopy.h"
#include "CtlSettings.h"
#include "CtlText.h"
#include "EqMatch.h"
#include "FilterText.h"
#include "LinkConfig.h"
#include "MeasuredThrough.h"
#include "NorvaCtl.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "TargetCurve.h"
#include "dspctrlservice.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{

// Carries out the match, eq, set and copy commands on one output's settings. Arguments and input
// files are checked first, then the amplifier is synced and the channel edited in working().
// Match, eq import and copy keep a copy of the channel from after the sync and before the edit;
// sendChangedFilters() compares against it to send just the filters that differ. Edits to EQ bands
// go through sendBandsWithLinked(), which repeats them on the channels of the same Link EQ group.
// Eq export stops at writing a file, and set leaves both the change and the sending to
// CtlSettings.
QString bandText(int b, const paramfilter &f)
{
    return QStringLiteral("band %1: %2 Hz %3 dB Q %4%5\n")
        .arg(b + 1, 2)
        .arg(double(f.freq), 7, 'f', f.freq < 100 ? 1 : 0)
        .arg(double(f.G), 5, 'f', 1)
        .arg(double(f.Q), 4, 'f', 2)
        .arg(f.enable != 0.0f ? QString() : QStringLiteral(" (off)"));
}

} // namespace

// Takes the channel as typed, from 1. Callers have already held it to kChannels; the amplifier's
// own, possibly smaller, count can be asked only after the sync.
int NorvaCtl::syncWithChannel(int ch)
{
    if (const int r = connectAndSync())
        return r;
    if (ch > shownOutputs())
        return fail(UsageError,
                    QStringLiteral("CHANNEL: 1 to %1 on this amplifier").arg(shownOutputs()));
    return Ok;
}

// Expects the edit to be in working() already and before to be the channel as it was. The first
// filter refused ends the sending, so the filters after it are not sent.
int NorvaCtl::sendChangedFilters(int ci, const gcsx_chn &before)
{
    const gcsx_chn &now = working().chn[ci];
    for (int f = 0; f < kFilters; ++f) {
        // Compares bytes, not values, so any difference in the stored bits counts as a change;
        // 0.0f against -0.0f would be sent.
        if (std::memcmp(&now.filter[f], &before.filter[f], sizeof(paramfilter)) == 0)
            continue;
        // The index picks the message: below kEqBands a parametric band, kHpfIndex the high-pass,
        // and whatever is left the low-pass. A new kind of filter in the array would need its own
        // case here, or it would go out as the low-pass.
        const bool ok = f < kEqBands     ? m_service->SendPeqFilter(ci, f)
                        : f == kHpfIndex ? m_service->SendHpf(ci)
                                         : m_service->SendLpf(ci);
        if (!ok)
            return fail(DeviceError,
                        QStringLiteral("the amplifier did not take filter %1").arg(f + 1));
    }
    return Ok;
}

// Computes the bands from the measurement, the target and the channel's present settings, prints
// the outcome, then writes and sends them. With --dry-run it still needs the amplifier for those
// settings, but stops before working() is edited.
int NorvaCtl::cmdMatch(const QStringList &a)
{
    const QString usageText = QStringLiteral("usage: norva-ctl match CHANNEL MEASUREMENT [OPTIONS] "
                                             "(see norva-ctl match --help)");
    QStringList pos;
    MatchOptions o;
    QString targetName = QStringLiteral("flat");
    bool dryRun = false;
    for (int i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        const QString &k = a[i];
        if (k == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (k == QLatin1String("--target") && hasValue) {
            targetName = a[++i];
        } else if (k == QLatin1String("--range") && hasValue) {
            const QStringList r = a[++i].split(QLatin1Char('-'));
            const double lo = limits::kFrequency.min, hi = limits::kFrequency.max;
            // 80-400 splits into 80 and 400. A leading minus makes a third part and is refused,
            // and so are equal or reversed ends.
            if (r.size() != 2 || !parseNumber(r[0], lo, hi, &o.lo) ||
                !parseNumber(r[1], lo, hi, &o.hi) || !(o.hi > o.lo))
                return fail(UsageError,
                            QStringLiteral("--range: LO-HI, %1 to %2 Hz").arg(lo).arg(hi));
        } else if (k == QLatin1String("--max-boost") && hasValue) {
            if (!parseNumber(a[++i], 0, 12, &o.maxBoost))
                return fail(UsageError, QStringLiteral("--max-boost: 0 to 12 dB"));
        } else if (k == QLatin1String("--smoothing") && hasValue) {
            if (!Smoothing::parse(a[++i], &o.smoothing))
                return fail(UsageError,
                            QStringLiteral("--smoothing: 1/1, 1/2, 1/3, 1/6, 1/12, 1/24, "
                                           "1/48 or var"));
        } else if (k == QLatin1String("--protect") && hasValue) {
            if (!parseBandList(a[++i], &o.protect))
                return fail(UsageError, QStringLiteral("--protect: bands 1 to 31, as 1,4-6"));
        } else if (k == QLatin1String("--level") && hasValue) {
            if (!parseNumber(a[++i], -200, 200, &o.level))
                return fail(UsageError, QStringLiteral("--level: a level in dB"));
        } else if (k.startsWith(QLatin1String("--"))) {
            return fail(UsageError, unknownOption(k, !hasValue, QStringLiteral("match")));
        } else {
            pos << k;
        }
    }
    // Options may stand anywhere among the arguments; what is left over must be exactly the
    // channel and the measurement file.
    if (pos.size() != 2)
        return fail(UsageError, usageText);
    int ch = 0;
    if (!parseInt(pos[0], 1, kChannels, &ch))
        return fail(UsageError, QStringLiteral("CHANNEL: 1 to %1").arg(kChannels));
    Measurement m, target;
    QString error;
    QStringList notes;
    // Either reader may add notes to the same list. They are shown once both files have loaded; a
    // failure shows its error alone.
    if (!MeasuredThrough::readSpeaker(pos[1], &m, &error, &notes) ||
        !TargetCurve::load(targetName, &target, &error, &notes))
        return fail(UsageError, error);
    for (const QString &note : notes)
        err(QStringLiteral("note: %1\n").arg(note));
    if (const int r = syncWithChannel(ch))
        return r;
    const int ci = ch - 1;
    // A copy, not a reference: it is the input to the match here and the baseline for sending
    // after working() has been overwritten.
    const gcsx_chn before = working().chn[ci];
    const MatchResult r = EqMatch::match(m, target, before, o);
    if (!r.ok)
        return fail(UsageError, QStringLiteral("Ch %1: %2").arg(ch).arg(r.error));
    QString text;
    // Lists just the bands in r.changed, although the loop further down stores the full set.
    for (int b : r.changed)
        text += bandText(b, r.bands[size_t(b)]);
    text += QStringLiteral("before: max %1 dB, RMS %2 dB\n")
                .arg(r.maxBefore, 0, 'f', 2)
                .arg(r.rmsBefore, 0, 'f', 2);
    text += QStringLiteral("deviation: max %1 dB, RMS %2 dB over %3-%4 Hz, target level %5 dB\n")
                .arg(r.maxDeviation, 0, 'f', 2)
                .arg(r.rmsDeviation, 0, 'f', 2)
                .arg(r.lo, 0, 'f', 0)
                .arg(r.hi, 0, 'f', 0)
                .arg(r.level, 0, 'f', 1);
    text += QStringLiteral("bands used: %1 of %2\n").arg(r.bandsUsed).arg(kEqBands);
    for (const QString &note : r.dipNotes())
        text += note + QLatin1Char('\n');
    // Asked here so that a dry run also names the other channels. sendBandsWithLinked() uses the
    // same function, so the list printed and the channels written agree.
    const QList<int> linked = linkedEqChannels(ci);
    if (!linked.isEmpty()) {
        QStringList names;
        for (int other : linked)
            names << QString::number(other + 1);
        text += QStringLiteral("also on Ch %1 (Link EQ)\n").arg(names.join(QStringLiteral(", ")));
    }
    out(text);
    if (dryRun)
        return Ok;
    // Stops at kEqBands, so the crossovers, which sit at other indexes of the filter array, stay
    // as they are. Bands equal to the old ones are skipped when sending.
    for (int b = 0; b < kEqBands; ++b)
        working().chn[ci].filter[b] = r.bands[size_t(b)];
    return sendBandsWithLinked(ci, before);
}

// Returns zero-based channels sharing the group of ci, without ci itself. With groups 1, 2, 1, 0,
// channel 0 yields just 2, and channel 3 yields nothing, since a group of 0 or less means not
// linked.
QList<int> NorvaCtl::linkedEqChannels(int ci) const
{
    // The window's Link EQ groups, read only: norva-ctl never writes the window's files.
    QList<int> out;
    const std::array<int, kChannels> groups = LinkConfig::readEqGroups();
    if (groups[size_t(ci)] <= 0)
        return out;
    // Limited by both counts: kChannels keeps the index inside the array, and shownOutputs()
    // leaves out outputs this amplifier does not show.
    for (int other = 0; other < std::min(shownOutputs(), kChannels); ++other)
        if (other != ci && groups[size_t(other)] == groups[size_t(ci)])
            out << other;
    return out;
}

// The new bands of ci must be in working() before the call, with before holding the channel as it
// was.
int NorvaCtl::sendBandsWithLinked(int ci, const gcsx_chn &before)
{
    // As a band edit in the window: every channel of the Link EQ group takes the bands, each
    // keeping its own crossovers.
    std::vector<std::pair<int, gcsx_chn>> others;
    for (int other : linkedEqChannels(ci)) {
        // The old state has to be saved before the bands are copied over it; otherwise the
        // comparison later would find nothing to send for the linked channel.
        others.emplace_back(other, working().chn[other]);
        for (int b = 0; b < kEqBands; ++b) {
            paramfilter &dst = working().chn[other].filter[b];
            const paramfilter &src = working().chn[ci].filter[b];
            // Copies these four fields rather than the whole filter, so anything else stored in
            // the linked channel's filter keeps its value.
            dst.enable = src.enable;
            dst.freq = src.freq;
            dst.G = src.G;
            dst.Q = src.Q;
        }
    }
    // The edited channel goes first. If it is refused, sending ends before the linked channels are
    // reached.
    if (const int r = sendChangedFilters(ci, before))
        return r;
    for (const auto &o : others)
        if (const int r = sendChangedFilters(o.first, o.second))
            return r;
    return Ok;
}

// An import is read, parsed and judged in full before the amplifier is contacted. An export syncs
// first, because its text is made from working().
int NorvaCtl::cmdEq(const QStringList &a)
{
    const QString usageText = QStringLiteral("usage: norva-ctl eq import|export CHANNEL FILE ...");
    QStringList pos;
    QString format, apoChannel;
    bool accept = false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--format") && i + 1 < a.size())
            format = a[++i];
        else if (a[i] == QLatin1String("--apo-channel") && i + 1 < a.size())
            apoChannel = a[++i];
        else if (a[i] == QLatin1String("--accept"))
            accept = true;
        else if (a[i].startsWith(QLatin1String("--")))
            return fail(UsageError, unknownOption(a[i], i + 1 == a.size(), QStringLiteral("eq")));
        else
            pos << a[i];
    }
    if (pos.size() != 3 || (pos[0] != QLatin1String("import") && pos[0] != QLatin1String("export")))
        return fail(UsageError, usageText);
    const bool import = pos[0] == QLatin1String("import");
    // A format is refused for import and is optional for export, where leaving it out gives the
    // REW text.
    if (!format.isEmpty() &&
        (import || (format != QLatin1String("rew") && format != QLatin1String("apo"))))
        return fail(UsageError, QStringLiteral("--format: rew or apo, for export"));
    int ch = 0;
    if (!parseInt(pos[1], 1, kChannels, &ch))
        return fail(UsageError, QStringLiteral("CHANNEL: 1 to %1").arg(kChannels));
    FilterSet set;
    if (import) {
        QByteArray bytes;
        QString error;
        if (!readFile(pos[2], &bytes, FilterText::kMaxBytes))
            return UsageError;
        if (!FilterText::parse(bytes, QFileInfo(pos[2]).fileName(), &set, &error))
            return fail(UsageError, error);
        // Filters listed under channel names cannot be placed without a choice, so the user is
        // shown the names and asked for --apo-channel.
        if (!set.channels.isEmpty() && apoChannel.isEmpty())
            return fail(UsageError,
                        QStringLiteral("the file has filters for channels %1: choose one "
                                       "with --apo-channel")
                            .arg(set.channels.join(QStringLiteral(", "))));
        // A trial selection, made to find problems while nothing has been touched. The placing
        // itself is done by FilterText::apply() after the sync, with the same set and channel.
        const FilterSet::Selection chosen = set.select(apoChannel);
        // Tested before the skipped lines, so --accept cannot turn a file with nothing to place
        // into an apparent success.
        if (!chosen.any())
            return fail(UsageError,
                        set.channels.isEmpty()
                            ? QStringLiteral("nothing changed; the file has no filters this "
                                             "amplifier can set")
                            : QStringLiteral("nothing changed; the file has no filters for "
                                             "channel %1 (it names %2)")
                                  .arg(apoChannel, set.channels.join(QStringLiteral(", "))));
        if (!chosen.skipped.isEmpty() && !accept)
            return fail(UsageError, QStringLiteral("nothing changed; these lines cannot be placed "
                                                   "(--accept places the rest):\n  ") +
                                        chosen.skipped.join(QStringLiteral("\n  ")));
        // Tests whether the file gave a preamp, not its value, so a preamp of 0 dB is mentioned
        // too.
        if (chosen.preamp)
            out(QStringLiteral("the file's preamp of %1 dB is not applied\n").arg(*chosen.preamp));
    }
    if (const int r = syncWithChannel(ch))
        return r;
    const int ci = ch - 1;
    if (!import) {
        const bool apo = format == QLatin1String("apo");
        const QString text = apo ? FilterText::toApo(working().chn[ci], ch)
                                 : FilterText::toRew(working().chn[ci], ch);
        return writeFile(pos[2], text.toUtf8()) ? Ok : UsageError;
    }
    // Taken before apply() edits the channel in place, so the changed filters can be told from the
    // rest.
    const gcsx_chn before = working().chn[ci];
    QString error;
    if (!FilterText::apply(set, apoChannel, &working().chn[ci], &error))
        return fail(UsageError, error);
    return sendBandsWithLinked(ci, before);
}

int NorvaCtl::cmdSet(const QStringList &a)
{
    // Everything that can be checked without the amplifier is checked before it is touched;
    // the channel count and the sources need the sync, which sends nothing.
    CtlSettings::Parsed setting;
    QString error;
    if (!CtlSettings::parse(a, &setting, &error))
        return fail(UsageError, error);
    if (const int rc = connectAndSync())
        return rc;
    // An empty string means the setting can be used. It is asked after the sync because the answer
    // depends on the connected amplifier.
    error = CtlSettings::unsupported(setting);
    if (!error.isEmpty())
        return fail(UsageError, error);
    // Gets both the parameters and the service, so unlike the other commands here no earlier copy
    // of the channel is kept for comparison.
    if (!CtlSettings::apply(setting, paramStore().param, *m_service))
        return fail(DeviceError, QStringLiteral("the amplifier did not take the change"));
    return Ok;
}

// Copies the chosen parts from one output to another within working(), then sends what changed on
// the destination. Copying onto identical settings is a success that sends nothing.
int NorvaCtl::cmdCopy(const QStringList &a)
{
    const QString usageText =
        QStringLiteral("usage: norva-ctl copy FROM TO [--eq] [--crossovers] [--delay] [--volume]");
    struct Flag {
        const char *name;
        unsigned part;
    };
    // Ties each option to a bit of the parts mask, so options combine: --eq --delay sets both
    // bits, and repeating one changes nothing.
    static const Flag kFlags[] = {{"--eq", channelcopy::EqBands},
                                  {"--crossovers", channelcopy::Crossovers},
                                  {"--delay", channelcopy::Delay},
                                  {"--volume", channelcopy::Volume}};
    unsigned parts = 0;
    QStringList pos;
    for (const QString &k : a) {
        const auto flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                       [&k](const Flag &f) { return k == QLatin1String(f.name); });
        if (flag != std::end(kFlags))
            parts |= flag->part;
        else if (k.startsWith(QLatin1String("-")))
            return fail(UsageError, QStringLiteral("unknown option '%1'; %2").arg(k, usageText));
        else
            pos << k;
    }
    // With no outputs FROM is named as missing, with one TO is; with three or more the usage line
    // stands alone.
    if (pos.size() != 2)
        return fail(UsageError, pos.size() < 2 ? QStringLiteral("%1 missing; %2")
                                                     .arg(pos.isEmpty() ? QStringLiteral("FROM")
                                                                        : QStringLiteral("TO"),
                                                          usageText)
                                               : usageText);
    int from = 0, to = 0;
    if (!parseInt(pos[0], 1, kChannels, &from) || !parseInt(pos[1], 1, kChannels, &to))
        return fail(UsageError, QStringLiteral("FROM and TO: outputs 1 to %1").arg(kChannels));
    if (from == to)
        return fail(UsageError, QStringLiteral("FROM and TO are the same output"));
    // No option at all stands for EqAndCrossovers, so delay and volume have to be asked for by
    // name.
    if (parts == 0)
        parts = channelcopy::EqAndCrossovers;
    // Both numbers are at least 1, so checking the larger against the amplifier's count covers the
    // smaller too.
    if (const int r = syncWithChannel(std::max(from, to)))
        return r;
    // Zero-based from here on, for indexing; this follows syncWithChannel(), which takes the typed
    // number. The messages below add the 1 back.
    --from;
    --to;
    const gcsx_chn before = working().chn[to];
    channelcopy::copy(working().chn[from], working().chn[to], parts);
    if (std::memcmp(&before, &working().chn[to], sizeof before) == 0) {
        out(QStringLiteral("Ch %1 already has Ch %2's %3\n")
                .arg(to + 1)
                .arg(from + 1)
                .arg(channelcopy::partsText(parts)));
        return Ok;
    }
    // Delay and volume share one message, sent once if either value really differs. With --delay
    // between outputs whose delays are equal it is left out.
    if ((parts & (channelcopy::Delay | channelcopy::Volume)) &&
        (before.delay != working().chn[to].delay || before.volOut != working().chn[to].volOut) &&
        !m_service->SenOutChnVol(to))
        return fail(DeviceError, QStringLiteral("the amplifier did not take the change"));
    // Bands also go to the Link EQ group, while crossovers copied alone stay on this output. When
    // both are copied, the first path sends the crossovers as well, since sendChangedFilters()
    // walks all the filters of the destination.
    if (const int r = (parts & channelcopy::EqBands) ? sendBandsWithLinked(to, before)
                                                     : sendChangedFilters(to, before))
        return r;
    // Reached only when the sends were accepted, so this line can be read as confirmation.
    out(QStringLiteral("copied Ch %1's %2 to Ch %3\n")
            .arg(from + 1)
            .arg(channelcopy::partsText(parts))
            .arg(to + 1));
    return Ok;
}
