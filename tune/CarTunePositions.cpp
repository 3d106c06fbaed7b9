// The car tune at several microphone positions: every output measured at each in turn, the
// installer asked to move the microphone between them, and each output's level and EQ taken
// from all of them; arrivals, polarity and the pairs' sums stay those of the first position
// (the head's centre), where the microphone returns for the rest of the run.
#include "CarTune.h"
#include "LanguageManager.h"
#include "Smoothing.h"

#include <algorithm>
#include <cmath>

QString CarTune::positionText(int position) const
{
    const QString name = m_audio ? m_audio->positionName(position) : QString();
    return name.isEmpty() ? sharedText("norva.tune.position").arg(position + 1)
                          : sharedText("norva.tune.positionNamed").arg(position + 1).arg(name);
}

bool CarTune::askNextPosition()
{
    const int count = m_options.positions;
    if (count <= 1 || m_position < 0)
        return false;
    m_position = m_position + 1 < count ? m_position + 1 : -1;
    // A dry run measures nothing after the positions: no need to put the microphone back.
    if (m_position < 0 && m_options.dryRun)
        return false;
    m_waiting = true;
    const int at = std::max(0, m_position);
    emit moveMicrophone(
        at, count,
        (m_position < 0 ? sharedText("norva.tune.moveBack") : sharedText("norva.tune.moveTo"))
            .arg(positionText(at))
            .arg(count));
    return true;
}

void CarTune::microphoneMoved()
{
    if (!m_running || !m_waiting)
        return;
    m_waiting = false;
    if (m_audio)
        m_audio->microphoneMoved(std::max(0, m_position));
    if (m_position < 0) {
        measuringDone(false);
        return;
    }
    QList<int> outputs;
    for (const OutputTune &o : m_report.outputs)
        outputs << o.ci;
    MeasureRunSettings settings = m_options.measure;
    settings.keepSolo = true;
    // Each output starts where its first take ended up: as loud as the car needed there.
    for (auto it = m_levels.constBegin(); it != m_levels.constEnd(); ++it)
        settings.levels.insert(it.key(), it.value());
    settings.knownLagSeconds = m_latestLag;
    QString error;
    if (!m_run->start(outputs, settings, *m_audio, &error))
        end(false, error);
}

void CarTune::averagePositions()
{
    if (m_options.positions <= 1)
        return;
    QStringList names;
    for (int k = 0; k < m_options.positions; ++k)
        names << (m_audio && !m_audio->positionName(k).isEmpty() ? m_audio->positionName(k)
                                                                 : QString::number(k + 1));
    m_report.header.positions =
        QStringLiteral("%1 (%2)").arg(m_options.positions).arg(names.join(QStringLiteral(", ")));
    Smoothing sixth;
    sixth.n = 6;
    for (OutputTune &o : m_report.outputs) {
        std::vector<Measurement> all{o.response};
        for (const Measurement &m : m_positionTakes.value(o.ci))
            all.push_back(m);
        o.positions = int(all.size());
        if (all.size() < 2)
            continue;
        // The broad trend of the power average, and each position's departure from it: what
        // every position agrees on (all above it, or all below) is kept, by the least of them;
        // what only some show is left out, so the EQ neither fills a dip that moves with the
        // microphone nor cuts a peak that does.
        const Measurement power = powerAverage(all);
        Smoothing octave;
        octave.n = 1;
        const Measurement trend = smoothed(power, octave);
        std::vector<Measurement> sixths;
        for (const Measurement &m : all)
            sixths.push_back(smoothed(m, sixth));
        Measurement eq = o.response;
        for (size_t i = 0; i < eq.freq.size(); ++i) {
            const double f = eq.freq[i], base = trend.dbAt(f);
            double lo = 1e300, hi = -1e300;
            for (const Measurement &m : sixths) {
                lo = std::min(lo, m.dbAt(f) - base);
                hi = std::max(hi, m.dbAt(f) - base);
            }
            eq.db[i] = base + (lo > 0 ? lo : hi < 0 ? hi : 0.0);
        }
        o.speaker =
            EqMatch::unprocessed(eq, m_before.param.chn[o.ci], m_before.param.chn[o.ci].volOut);
        // How far the positions differ where the output plays.
        const PassBand band = levelBand(m_before.param.chn[o.ci]);
        const double spread = spreadDb(all, band.lo, band.hi);
        o.spreadDb = spread;
        o.notes << sharedText("norva.tune.positionsSpread").arg(o.positions).arg(spread, 0, 'f', 1);
    }
}
