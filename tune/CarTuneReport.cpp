// The car tune's report as an installer reads it: the undo step's name and the Markdown.
#include "CarTune.h"
#include "LanguageManager.h"
#include "PairSum.h"

#include <algorithm>
#include <cmath>

// Turns the results of a run into text, without measuring anything or changing the report.
// TuneHeader::of() words the settings, and timingOf() words the timing reference as a take found
// it. toMarkdown() builds the whole document: header, result line, verdict() if the run succeeded,
// the table of outputs, the pairs and the notes. Values that were not measured are NaN throughout,
// so they are tested with isfinite before they are counted or printed. Outputs are numbered from 0
// in the report and from 1 in the text.
TuneHeader TuneHeader::of(const MeasureRunSettings &s, const QString &amplifier,
                          const QString &serial, const QDateTime &when)
{
    TuneHeader h;
    h.amplifier = amplifier;
    h.serial = serial;
    h.when = when;
    const Microphone &mic = s.microphone;
    QStringList said;
    said << (mic.calibration.empty() ? QStringLiteral("no calibration file")
                                     : QStringLiteral("calibration %1").arg(mic.calibrationName));
    if (!mic.header.serial.isEmpty())
        said << QStringLiteral("serial %1").arg(mic.header.serial);
    // A value that is not finite means that it is not known, so its part is left out instead of
    // being printed as "nan".
    if (std::isfinite(mic.header.sensFactorDb))
        said << QStringLiteral("Sens Factor %1 dB").arg(mic.header.sensFactorDb, 0, 'f', 2);
    if (std::isfinite(mic.sensitivityDbfs))
        said << QStringLiteral("%1 dBFS at 94 dB SPL").arg(mic.sensitivityDbfs, 0, 'f', 1);
    h.microphone = said.join(QStringLiteral(", "));
    // A reference output takes precedence over any loopback setting. It counts from 0 here, with a
    // negative number for none. The wording for kFindLoopback holds only as long as no take has
    // found a loopback; timingOf() words what a take did find.
    h.timing = s.reference >= 0 ? QStringLiteral("output %1's sound").arg(s.reference + 1)
               : s.loopbackChannel == MeasureRunSettings::kFindLoopback
                   ? QStringLiteral("looked for, not found")
                   : QStringLiteral("loopback on recording channel %1").arg(s.loopbackChannel);
    h.sweep = QStringLiteral("%1 s at %2 Hz, from %3 dBFS, at most %4 dBFS")
                  .arg(s.sweep.seconds, 0, 'f', 1)
                  .arg(s.sweep.sampleRate, 0, 'f', 0)
                  .arg(s.sweep.levelDbfs, 0, 'f', 1)
                  .arg(s.ceilingDbfs, 0, 'f', 1);
    return h;
}

QString TuneHeader::timingOf(const TakeResult &taken)
{
    // Unlike the reference in the settings, referenceOutput already counts from 1, with 0 for
    // none, so nothing is added. The reference output again goes before the loopback.
    if (taken.referenceOutput > 0)
        return QStringLiteral("output %1's sound").arg(taken.referenceOutput);
    if (taken.loopbackChannel > 0)
        return QStringLiteral("loopback on recording channel %1").arg(taken.loopbackChannel);
    return QStringLiteral("none");
}

QString CarTuneReport::stepText() const
{
    return sharedText("norva.tune.step").arg(outputs.size());
}

QString CarTuneReport::verdict() const
{
    // This one does not check for NaN, unlike its namesake in toMarkdown(), so a value that may be
    // missing must be tested before it gets here.
    auto num = [](double v, int decimals) { return QString::number(v, 'f', decimals); };
    auto name = [](const OutputTune &o) {
        return QStringLiteral("output %1 (%2)").arg(o.ci + 1).arg(o.position);
    };
    int delays = 0, levels = 0, phases = 0, bands = 0;
    double before = 0, after = 0;
    int judged = 0;
    const OutputTune *closest = nullptr, *farthest = nullptr;
    for (const OutputTune &o : outputs) {
        // Each comparison adds 0 or 1, so these count the outputs whose setting differs from
        // before, while bandsUsed is summed. An output set to the value it already had does not
        // count.
        delays += o.delaySet != o.delayBefore;
        levels += o.volumeSet != o.volumeBefore;
        phases += o.phaseSet != o.phaseBefore;
        bands += o.bandsUsed;
        // Both values must be there, so that the two averages cover the same outputs. With 4.0 and
        // 3.0 dB before and 1.0 and 1.5 dB after, the verdict says 1.25 dB, against 3.50 dB
        // before.
        if (std::isfinite(o.rmsBefore) && std::isfinite(o.rmsAfter)) {
            before += o.rmsBefore;
            after += o.rmsAfter;
            ++judged;
            // The strict comparisons keep the first output on a tie. With a single judged output,
            // closest and farthest are the same one. Both point into `outputs`.
            if (!closest || o.rmsAfter < closest->rmsAfter)
                closest = &o;
            if (!farthest || o.rmsAfter > farthest->rmsAfter)
                farthest = &o;
        }
    }
    auto count = [](int n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QString v = QStringLiteral("## Verdict\n\n");
    // Each step goes into one of the two lists: with its count if it was asked for, by its bare
    // name if not. Three delays, one phase switch and four levels without EQ read "3 delays, 1
    // phase switch, 4 levels" and "(not asked for: EQ)".
    QStringList done, skipped;
    (aligned ? done : skipped) << (aligned
                                       ? count(delays, "delay", "delays") + QStringLiteral(", ") +
                                             count(phases, "phase switch", "phase switches")
                                       : QStringLiteral("time alignment"));
    (levelled ? done : skipped) << (levelled ? count(levels, "level", "levels")
                                             : QStringLiteral("levels"));
    (equalised ? done : skipped) << (equalised ? count(bands, "EQ band", "EQ bands")
                                               : QStringLiteral("EQ"));
    v += (proposed ? QStringLiteral("- **Proposed, nothing sent (a dry run):** %1 over %2%3.\n")
                   : QStringLiteral("- **Done:** %1 set over %2, as one undo step%3.\n"))
             .arg(done.isEmpty() ? QStringLiteral("nothing") : done.join(QStringLiteral(", ")),
                  count(int(outputs.size()), "output", "outputs"),
                  skipped.isEmpty() ? QString()
                                    : QStringLiteral(" (not asked for: %1)")
                                          .arg(skipped.join(QStringLiteral(", "))));
    // This guards the division as well as the two pointers, which are set as soon as one output is
    // judged. All six texts go in with one arg() call, so a percent sign in a position's name
    // cannot be taken for a placeholder.
    if (judged)
        v += QStringLiteral("- **How close:** the outputs now lie %1 dB RMS from the target on "
                            "average (%2 dB before); the closest is %3 at %4 dB, the farthest %5 "
                            "at %6 dB.\n")
                 .arg(num(after / judged, 2), num(before / judged, 2), name(*closest),
                      num(closest->rmsAfter, 2), name(*farthest), num(farthest->rmsAfter, 2));
    int summing = 0, measuredPairs = 0;
    for (const PairTune &p : pairs) {
        // A pair without a measurement after the tune is NaN and enters neither count, so "4 of 5"
        // speaks of measured pairs only.
        summing += std::isfinite(p.worstAfter) && p.worstAfter <= PairSum::kSumsWellDb;
        measuredPairs += std::isfinite(p.worstAfter);
    }
    // With pairs but no measurement of them, as after a dry run, only their number is given.
    if (measuredPairs)
        v += QStringLiteral("- **Crossovers and pairs:** %1 of %2 sum within %3 dB of their "
                            "ideal.\n")
                 .arg(summing)
                 .arg(measuredPairs)
                 .arg(num(PairSum::kSumsWellDb, 1));
    else if (!pairs.empty())
        v += QStringLiteral("- **Crossovers and pairs:** %1, not measured after the tune.\n")
                 .arg(count(int(pairs.size()), "pair", "pairs"));
    // Where the bands could not follow the target (a reflection's notch, a roll-off): said per
    // output, the stretches themselves are in its notes.
    QStringList off;
    // The worst is taken by size without its sign: stretches of -4.2 and +2.0 dB give "by up to
    // 4.2 dB in 2 stretches".
    for (const OutputTune &o : outputs) {
        double worst = 0;
        for (const OutputTune::Limit &l : o.limits)
            worst = std::max(worst, std::fabs(l.worstDb));
        if (!o.limits.empty())
            off << QStringLiteral("%1 by up to %2 dB in %3")
                       .arg(name(o), num(worst, 1),
                            count(int(o.limits.size()), "stretch", "stretches"));
    }
    if (!off.isEmpty())
        v += QStringLiteral("- **Still off the target** where no EQ band can reach (see the "
                            "notes): %1.\n")
                 .arg(off.join(QStringLiteral("; ")));
    // What the tune could not do: each in the words the installer acts on.
    QStringList hands;
    // The tests are independent, so one output can give several lines.
    for (const OutputTune &o : outputs) {
        if (!o.measured)
            hands << QStringLiteral("%1 was not measured: %2").arg(name(o), o.error);
        if (o.miswired)
            hands << QStringLiteral("%1 is wired inverted: check its wiring (its phase switch "
                                    "stands at 180° for now)")
                         .arg(name(o));
        if (o.lateMs > 0)
            hands << QStringLiteral("%1 still arrives %2 ms after the others: more than the "
                                    "amplifier can delay; move it, or accept it")
                         .arg(name(o), num(o.lateMs, 2));
    }
    // The same limit as in the count above, from the other side: a measured pair either counts as
    // summing well or is listed here.
    for (const PairTune &p : pairs)
        if (std::isfinite(p.worstAfter) && p.worstAfter > PairSum::kSumsWellDb)
            hands << QStringLiteral("outputs %1 and %2 do not sum as they should (%3 dB from "
                                    "their ideal where they meet): check the crossover and the "
                                    "speakers' wiring")
                         .arg(p.a + 1)
                         .arg(p.b + 1)
                         .arg(num(p.worstAfter, 1));
    if (hands.isEmpty())
        v += QStringLiteral("- **Needs your hands:** nothing.\n\n");
    else {
        // The two spaces before each item nest it under this bullet. The empty line after the list
        // ends it, so that the table toMarkdown() adds next is not read as part of the last item.
        v += QStringLiteral("- **Needs your hands:**\n");
        for (const QString &h : hands)
            v += QStringLiteral("  - %1\n").arg(h);
        v += QLatin1Char('\n');
    }
    return v;
}

// After a failed or cancelled run the verdict is left out, but the tables and notes are still
// written with whatever was measured.
QString CarTuneReport::toMarkdown() const
{
    auto num = [](double v, int decimals) {
        // Missing values show as "-", so a table can be filled for an output or a pair that was
        // never measured.
        return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
    };
    QString md = QStringLiteral("# Car tune\n\n");
    // What it was taken with, for whoever reads it later.
    const TuneHeader &h = header;
    // A serial number without a model still gives the line, with "unknown model" in front of it.
    if (!h.amplifier.isEmpty() || !h.serial.isEmpty())
        md +=
            QStringLiteral("- Amplifier: %1%2\n")
                .arg(h.amplifier.isEmpty() ? QStringLiteral("unknown model") : h.amplifier)
                .arg(h.serial.isEmpty() ? QString() : QStringLiteral(", serial %1").arg(h.serial));
    if (h.when.isValid())
        md +=
            QStringLiteral("- Date: %1\n").arg(h.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // Empty texts give no line, so the positions appear only when the header names them.
    for (const auto &[label, text] :
         {std::pair{"Microphone", h.microphone}, std::pair{"Timing reference", h.timing},
          std::pair{"Sweep", h.sweep}, std::pair{"Microphone positions", h.positions},
          std::pair{"Target", targetName}})
        if (!text.isEmpty())
            md += QStringLiteral("- %1: %2\n").arg(QLatin1String(label), text);
    // The title already ends with an empty line. Header lines end with a single line break and
    // need one more, so exactly one empty line follows in either case.
    if (!md.endsWith(QStringLiteral("\n\n")))
        md += QLatin1Char('\n');
    // This has to stand before the result and the verdict, which still speak of the tune as done.
    if (undone)
        md += QStringLiteral(
            "**Undone after the run: the amplifier no longer plays this tune.**\n\n");
    // `holds` follows the error so that the reader learns what the amplifier was left with, not
    // only that the run failed.
    md += ok ? QStringLiteral("Result: done, %1 outputs, target %2.\n\n")
                   .arg(outputs.size())
                   .arg(targetName)
             : QStringLiteral("Result: not done: %1. %2\n\n").arg(error, holds);
    if (ok)
        md += verdict();
    md += QStringLiteral("| Output | Arrival before (ms) | Delay set (ms) | Arrival after (ms) | "
                         "Level before (dB) | Level set (dB) | Bands used | Deviation before (dB "
                         "RMS) | Deviation after (dB RMS) |\n");
    md += QStringLiteral("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    // A step the run was not asked for shows "-", not the value it left as it was.
    const double none = std::nan("");
    // Each output gets its row, measured or not. The cells must follow the order of the column
    // titles above.
    for (const OutputTune &o : outputs)
        md += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |\n")
                  .arg(QStringLiteral("%1 %2").arg(o.ci + 1).arg(o.position))
                  .arg(num(o.arrivalBefore, 3))
                  .arg(num(aligned ? o.delaySet : none, 2))
                  .arg(num(o.arrivalAfter, 3))
                  .arg(num(o.volumeBefore, 1))
                  .arg(num(levelled ? o.volumeSet : none, 1))
                  .arg(equalised ? QString::number(o.bandsUsed) : QStringLiteral("-"))
                  .arg(num(o.rmsBefore, 2))
                  .arg(num(o.rmsAfter, 2));
    if (!pairs.empty()) {
        md +=
            QStringLiteral("\n## Crossovers and left/right pairs\n\n"
                           "How each pair sums against its ideal (the two added exactly in "
                           "phase), worst and mean over the band where they meet, 1/6 octave.\n\n");
        md += QStringLiteral("| Outputs | Where they meet (Hz) | Phase set | Delays set (ms) | "
                             "Before: worst / mean (dB) | After: worst / mean (dB) |\n");
        md += QStringLiteral("| --- | ---: | --- | ---: | ---: | ---: |\n");
        // A pair carries only the numbers of its outputs, so position, phase and delay are looked
        // up in `outputs`. An output that is not there gives nullptr, and the lambdas below fall
        // back to its bare number or "-".
        auto tuneOf = [this](int ci) -> const OutputTune * {
            for (const OutputTune &o : outputs)
                if (o.ci == ci)
                    return &o;
            return nullptr;
        };
        auto name = [&tuneOf](int ci) {
            const OutputTune *o = tuneOf(ci);
            return o ? QStringLiteral("%1 %2").arg(ci + 1).arg(o->position)
                     : QString::number(ci + 1);
        };
        auto phase = [&tuneOf](int ci) {
            const OutputTune *o = tuneOf(ci);
            return o ? QStringLiteral("%1°").arg(double(o->phaseSet), 0, 'f', 0)
                     : QStringLiteral("-");
        };
        auto delay = [&tuneOf, &num](int ci) {
            const OutputTune *o = tuneOf(ci);
            return o ? num(o->delaySet, 2) : QStringLiteral("-");
        };
        // Each arg() call fills the lowest placeholders still open, so the calls must keep this
        // order, and a new column needs its call at the matching place. A left/right pair passes
        // an empty text for %5, since leaving it out would shift every later cell. A crossover
        // reads, for example, "2000-3200 (2500)".
        for (const PairTune &p : pairs)
            md +=
                QStringLiteral("| %1 + %2 | %3-%4%5 | %6 / %7 | %8 / %9 | %10 | %11 |\n")
                    .arg(name(p.a), name(p.b))
                    // Left and right meet everywhere: no crossover to name.
                    .arg(num(p.lo, 0), num(p.hi, 0),
                         p.sameBand ? QString() : QStringLiteral(" (%1)").arg(num(p.hz, 0)))
                    .arg(phase(p.a), phase(p.b))
                    .arg(delay(p.a), delay(p.b))
                    .arg(QStringLiteral("%1 / %2").arg(num(p.worstBefore, 1), num(p.meanBefore, 1)))
                    .arg(QStringLiteral("%1 / %2").arg(num(p.worstAfter, 1), num(p.meanAfter, 1)));
    }
    // What needs the installer's hands (a speaker wired the wrong way round) comes first.
    QStringList all = notes;
    // Notes on the whole system stay in front; those of the outputs follow in the order of the
    // table, each with its output's number because the list mixes them.
    for (const OutputTune &o : outputs)
        for (const QString &n : o.notes)
            all << QStringLiteral("Output %1: %2").arg(o.ci + 1).arg(n);
    // Without any note the heading is left out too.
    if (!all.isEmpty()) {
        md += QStringLiteral("\n## Notes\n\n");
        for (const QString &n : all)
            md += QStringLiteral("- %1\n").arg(n);
    }
    return md;
}
