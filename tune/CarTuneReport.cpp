// The car tune's report as an installer reads it: the undo step's name and the Markdown.
#include "CarTune.h"
#include "LanguageManager.h"

#include <cmath>

QString CarTuneReport::stepText() const
{
    return sharedText("norva.tune.step").arg(outputs.size());
}

QString CarTuneReport::toMarkdown() const
{
    auto num = [](double v, int decimals) {
        return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
    };
    QString md = QStringLiteral("# Car tune\n\n");
    md += ok ? QStringLiteral("Result: done, %1 outputs, target %2.\n\n")
                   .arg(outputs.size())
                   .arg(targetName)
             : QStringLiteral("Result: not done: %1. %2\n\n").arg(error, holds);
    md += QStringLiteral("| Output | Arrival before (ms) | Delay set (ms) | Arrival after (ms) | "
                         "Level before (dB) | Level set (dB) | Bands used | Deviation before (dB "
                         "RMS) | Deviation after (dB RMS) |\n");
    md += QStringLiteral("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (const OutputTune &o : outputs)
        md += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 |\n")
                  .arg(QStringLiteral("%1 %2").arg(o.ci + 1).arg(o.position))
                  .arg(num(o.arrivalBefore, 3))
                  .arg(num(o.delaySet, 2))
                  .arg(num(o.arrivalAfter, 3))
                  .arg(num(o.volumeBefore, 1))
                  .arg(num(o.volumeSet, 1))
                  .arg(o.bandsUsed)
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
    for (const OutputTune &o : outputs)
        for (const QString &n : o.notes)
            all << QStringLiteral("Output %1: %2").arg(o.ci + 1).arg(n);
    if (!all.isEmpty()) {
        md += QStringLiteral("\n## Notes\n\n");
        for (const QString &n : all)
            md += QStringLiteral("- %1\n").arg(n);
    }
    return md;
}
