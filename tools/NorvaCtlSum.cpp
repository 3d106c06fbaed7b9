// norva-ctl measure --sum: two outputs of the run added as the listener hears them, as the
// Measure window's sum view does, with the second's delay and polarity tried before anything
// is sent.
#include "CtlText.h"
#include "NorvaCtl.h"
#include "PairSum.h"
#include "ParamLimits.h"
#include "ParamStore.h"

#include <QDir>
#include <cmath>

// Reads the sum options and, once the outputs are measured, reports how each pair adds up. The
// parser answers 1 for an option it took, -1 for a bad one already reported, and 0 for one that is
// not its own; it moves i past a value it used. The report puts both responses on one grid, shifts
// the second to the delay and polarity tried, and compares the pair before and after. It prints
// the commands that would send the change but changes nothing in the amplifier, and writes one
// file for each pair it could add.
int NorvaCtl::parseSumOption(const QStringList &a, int &i, QList<SumAsked> *sums,
                             double *tryDelayMs, bool *invert)
{
    const QString &k = a[i];
    const bool value = i + 1 < a.size();
    if (k == QLatin1String("--sum") && value) {
        const QStringList two = a[++i].split(QLatin1Char(','));
        SumAsked s;
        // The order of the tests matters: the count comes before the indexing, and both numbers
        // are parsed before they are compared. "1,3" passes, while "2,2" and "1" are refused.
        if (two.size() != 2 || !parseInt(two[0], 1, kChannels, &s.a) ||
            !parseInt(two[1], 1, kChannels, &s.b) || s.a == s.b) {
            fail(UsageError, QStringLiteral("--sum: two outputs measured, as 1,3"));
            return -1;
        }
        // Appended, so --sum can be given several times, once for each pair.
        sums->append(s);
        return 1;
    }
    if (k == QLatin1String("--sum-delay") && value) {
        if (!parseNumber(a[++i], double(limits::kDelay.min), double(limits::kDelay.max),
                         tryDelayMs)) {
            fail(UsageError, QStringLiteral("--sum-delay: %1 to %2 ms")
                                 .arg(double(limits::kDelay.min))
                                 .arg(double(limits::kDelay.max)));
            return -1;
        }
        return 1;
    }
    if (k == QLatin1String("--sum-invert")) {
        *invert = true;
        return 1;
    }
    return 0;
}

int NorvaCtl::reportSums(const QList<SumAsked> &sums, const QHash<int, TakeResult> &takes,
                         double tryDelayMs, bool invert, const QString &dir)
{
    // One grid for all the responses, so that two of them can be added point by point.
    const std::vector<double> grid = PairSum::grid();
    for (const SumAsked &s : sums) {
        // A pair that cannot be added is reported and skipped; the others still get their line,
        // and the result stays Ok.
        if (!takes.contains(s.a) || !takes.contains(s.b)) {
            err(QStringLiteral("sum %1+%2: both must be measured\n").arg(s.a).arg(s.b));
            continue;
        }
        const TakeResult &ta = takes[s.a], &tb = takes[s.b];
        // Untimed, how the two lie in time is unknown, and so is their sum.
        if (ta.arrivalUnknown || tb.arrivalUnknown) {
            err(QStringLiteral("sum %1+%2: measured without a timing reference, the two cannot "
                               "be added\n")
                    .arg(s.a)
                    .arg(s.b));
            continue;
        }
        // The arrival times go in with the responses, because the sum depends on how far apart the
        // two arrive and not just on their levels.
        const PairSum::Response ha = PairSum::fromMeasurement(ta.response, ta.arrivalMs, grid),
                                hb = PairSum::fromMeasurement(tb.response, tb.arrivalMs, grid);
        // What the second plays as tried: its delay moved from where it was measured.
        const double delayNow = double(working().chn[s.b - 1].delay);
        // NaN stands for no --sum-delay, which leaves 0 free as a real delay to try. The
        // measurement already contains the present delay, so only the difference is applied:
        // measured at 1.20 ms and tried at 1.50, the response moves by 0.30.
        const double tried = std::isnan(tryDelayMs) ? delayNow : tryDelayMs;
        const PairSum::Response hbTried = PairSum::shifted(hb, tried - delayNow, 0.0, invert);
        // was is the pair as measured and now the pair as tried, both against the same unshifted
        // first output.
        const PairSum::Loss was = PairSum::loss(ha, hb), now = PairSum::loss(ha, hbTried);
        if (!was.ok && !now.ok) {
            out(QStringLiteral("sum %1+%2: they do not meet (nowhere within %3 dB of each other)\n")
                    .arg(s.a)
                    .arg(s.b)
                    .arg(PairSum::kWithinDb, 0, 'f', 0));
            continue;
        }
        QString line = QStringLiteral("sum %1+%2: where they meet (%3-%4 Hz) %5 dB worst, %6 dB "
                                      "mean from the two in phase")
                           .arg(s.a)
                           .arg(s.b)
                           .arg(was.lo, 0, 'f', 0)
                           .arg(was.hi, 0, 'f', 0)
                           .arg(was.worst, 0, 'f', 1)
                           .arg(was.mean, 0, 'f', 1);
        // With neither option given, tried is a copy of delayNow, the two compare equal, and the
        // second half of the line is left out.
        if (invert || tried != delayNow)
            line += QStringLiteral("; with output %1 at %2 ms%3: %4 dB worst, %5 dB mean")
                        .arg(s.b)
                        .arg(tried, 0, 'f', 2)
                        .arg(invert ? QStringLiteral(", inverted") : QString())
                        .arg(now.worst, 0, 'f', 1)
                        .arg(now.mean, 0, 'f', 1);
        out(line + QLatin1Char('\n'));
        // What sends it, in the delay editor's steps.
        QStringList send;
        // Rounded to hundredths of a millisecond, so a tried 1.237 is printed as 1.24.
        if (tried != delayNow)
            send << QStringLiteral("norva-ctl set channel %1 delay %2")
                        .arg(s.b)
                        .arg(std::round(tried * 100.0) / 100.0, 0, 'f', 2);
        // The inversion is relative to the present setting: an output whose phase is not 0 is sent
        // 0, the others 180.
        if (invert)
            send << QStringLiteral("norva-ctl set channel %1 phase %2")
                        .arg(s.b)
                        .arg(working().chn[s.b - 1].phase != 0.0f ? 0 : 180);
        if (!send.isEmpty())
            out(QStringLiteral("  to send it: %1\n").arg(send.join(QStringLiteral("; "))));
        const QString note = QStringLiteral("outputs %1 and %2 summed, output %2 at %3 ms%4")
                                 .arg(s.a)
                                 .arg(s.b)
                                 .arg(tried, 0, 'f', 2)
                                 .arg(invert ? QStringLiteral(", inverted") : QString());
        // The file holds the sum as tried, not as measured, under the pair's numbers in the order
        // given: 1,3 gives sum-1-3.txt. A failed write ends the report at once, without the pairs
        // that follow.
        if (!writeFile(
                QDir(dir).filePath(QStringLiteral("sum-%1-%2.txt").arg(s.a).arg(s.b)),
                MeasurementReader::toText(PairSum::toMeasurement(PairSum::sum(ha, hbTried)), note)))
            return UsageError;
    }
    return Ok;
}
