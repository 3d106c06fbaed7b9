#include "CarTune.h"

#include "Alignment.h"
#include "ChangeJournal.h"
#include "ChannelResponse.h"
#include "LanguageManager.h"
#include "ParamLimits.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "Smoothing.h"
#include "TargetCurve.h"
#include "TuneDiff.h"
#include "TuneSender.h"
#include "dspctrlservice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// An output's mean level over `band` (dB, 1/6 octave) as `speaker` plays through `with`.
double levelThrough(const Measurement &speaker, const gcsx_chn &with, PassBand band)
{
    Smoothing sixth;
    sixth.n = 6;
    return EqMatch::meanLevel(smoothed(EqMatch::predicted(speaker, with), sixth), band.lo, band.hi);
}

// "3, 4"
QString groupList(const std::vector<OutputTune> &outs, const std::vector<size_t> &group)
{
    QStringList n;
    for (size_t g : group)
        n << QString::number(outs[g].ci + 1);
    return n.join(QStringLiteral(", "));
}

} // namespace

QString CarTune::outputName(const gcsx_param &p, int ci)
{
    const int code = p.chn[ci].name_type;
    const QString output = sharedText("norva.tune.output").arg(ci + 1);
    return code > 0 && code < kSpeakerPositions
               ? QStringLiteral("%1 (%2)").arg(output, speakerPositionName(code))
               : output;
}

CarTune::CarTune(dspctrlservice &service, int outputs, QObject *parent)
    : QObject(parent), m_service(&service), m_count(outputs),
      m_run(std::make_unique<MeasureRun>(service, outputs))
{
    connect(m_run.get(), &MeasureRun::measuring, this, [this](int ci, double level) {
        QString text;
        if (ci == MeasureRun::kAllOutputs) {
            text = sharedText("norva.tune.measuringAll").arg(level, 0, 'f', 1);
        } else if (MeasureRun::isGroup(ci)) {
            const PairSum::Pair &p = m_pairs[size_t(MeasureRun::groupIndex(ci))];
            text = sharedText("norva.tune.measuringPair")
                       .arg(outputName(working(), p.a), outputName(working(), p.b))
                       .arg(level, 0, 'f', 1);
        } else {
            text = sharedText("norva.tune.measuring")
                       .arg(outputName(working(), ci))
                       .arg(level, 0, 'f', 1);
        }
        emit progress(text, m_done, m_total);
    });
    connect(m_run.get(), &MeasureRun::taken, this,
            [this](int ci, const TakeResult &r, double level) { measured(ci, r, level); });
    // The pairs and the final takes are timed by the same speaker, not looked for again.
    connect(m_run.get(), &MeasureRun::timedBy, this, [this](int reference) {
        m_options.measure.reference = reference;
        emit progress(m_run->timedByText(outputName(working(), reference)), m_done, m_total);
    });
    connect(m_run.get(), &MeasureRun::finished, this, [this](bool cancelled) {
        if (m_final)
            systemDone(cancelled || m_cancelled);
        else
            measuringDone(cancelled || m_cancelled);
    });
}

CarTune::~CarTune()
{
    if (m_running) {
        m_cancelled = true;
        m_run->cancel();
        if (m_sent && send(m_before, nullptr, &m_after))
            settle();
    }
}

bool CarTune::start(const CarTuneOptions &options, AudioBackend &audio, QString *error)
{
    if (m_running) {
        *error = sharedText("norva.tune.running");
        return false;
    }
    m_options = options;
    if (m_options.outputs.isEmpty())
        m_options.outputs = assignedOutputs(working(), kChannels);
    // Outputs marked not used are left alone even when named.
    QList<int> outputs;
    for (int ci : m_options.outputs)
        if (speakerKind(working().chn[ci].name_type) != SpeakerKind::NotUsed)
            outputs << ci;
    if (const QString why = problem(working(), m_options.outputs); !why.isEmpty()) {
        *error = why;
        return false;
    }
    // The last take plays every output: each must be safe to sweep before the first plays.
    if (const QString why =
            options.dryRun ? QString()
                           : MeasureRun::unsafe(working(), m_count, {MeasureRun::kAllOutputs}, -1);
        !why.isEmpty()) {
        *error = why;
        return false;
    }
    if (m_options.target.empty())
        TargetCurve::builtIn(QStringLiteral("flat"), &m_options.target);
    m_report = CarTuneReport();
    m_report.header = TuneHeader::of(m_options.measure, modelDisplayName(),
                                     m_service ? m_service->usb.serialNumber() : QString(),
                                     QDateTime::currentDateTime());
    m_report.targetName = m_options.targetName;
    m_report.aligned = m_options.align;
    m_report.levelled = m_options.levels;
    m_report.equalised = m_options.eq;
    m_report.proposed = m_options.dryRun;
    for (int ci : outputs) {
        OutputTune o;
        o.ci = ci;
        o.position = speakerPositionName(working().chn[ci].name_type);
        o.delayBefore = o.delaySet = working().chn[ci].delay;
        o.volumeBefore = o.volumeSet = working().chn[ci].volOut;
        o.phaseBefore = o.phaseSet = working().chn[ci].phase;
        m_report.outputs.push_back(o);
    }
    m_pairs = m_options.align ? PairSum::pairs(working(), outputs) : std::vector<PairSum::Pair>();
    m_pairTakes.assign(m_pairs.size(), PairSum::Response());
    m_before = m_after = TuneState::fromStore();
    MeasureRunSettings settings = m_options.measure;
    settings.keepSolo = true;
    m_audio = &audio;
    m_final = m_sent = m_cancelled = false;
    m_done = 0;
    // Each output alone; once sent, each again, each pair and the whole system.
    m_position = 0;
    // A run starts where the microphone stands at the first position.
    audio.microphoneMoved(0);
    m_waiting = false;
    m_positionTakes.clear();
    m_options.positions = std::clamp(m_options.positions, 1, CarTuneOptions::kMaxPositions);
    m_total = int(outputs.size()) * m_options.positions +
              (m_options.dryRun ? 0 : int(outputs.size() + m_pairs.size()) + 1);
    if (!m_run->start(outputs, settings, audio, error))
        return false;
    m_running = true;
    return true;
}

void CarTune::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_run->cancel();
    // Nothing plays while the microphone is moved: the run ends here.
    if (m_waiting) {
        m_waiting = false;
        end(false, QStringLiteral("cancelled"));
    }
}

OutputTune *CarTune::tuneOf(int ci)
{
    for (OutputTune &o : m_report.outputs)
        if (o.ci == ci)
            return &o;
    return nullptr;
}

void CarTune::measured(int ci, const TakeResult &r, double levelDbfs)
{
    ++m_done;
    if (r.ok && !m_final)
        m_report.header.timing = TuneHeader::timingOf(r);
    if (ci == MeasureRun::kAllOutputs) {
        if (r.ok)
            m_report.system = r.response;
        else
            m_report.notes << sharedText("norva.tune.wholeNotMeasured").arg(r.error);
        return;
    }
    if (MeasureRun::isGroup(ci)) {
        const size_t k = size_t(MeasureRun::groupIndex(ci));
        if (r.ok && k < m_pairTakes.size())
            m_pairTakes[k] = PairSum::fromMeasurement(r.response, r.arrivalMs, PairSum::grid());
        else if (k < m_pairs.size())
            m_report.notes << sharedText("norva.tune.pairNotMeasured")
                                  .arg(m_pairs[k].a + 1)
                                  .arg(m_pairs[k].b + 1)
                                  .arg(r.error);
        return;
    }
    OutputTune *o = tuneOf(ci);
    if (!o)
        return;
    // A further position: its magnitude only, for the average.
    if (m_position > 0 && !m_final) {
        if (r.ok)
            m_positionTakes[ci].push_back(r.response);
        else
            o->notes << sharedText("norva.tune.positionNotMeasured")
                            .arg(positionText(m_position), r.error);
        return;
    }
    if (m_final) {
        // Once the tune was sent: what the amplifier now plays.
        if (r.ok) {
            o->after = r.response;
            o->arrivalAfter = r.arrivalMs;
        } else {
            o->notes << sharedText("norva.tune.afterNotMeasured").arg(r.error);
        }
        return;
    }
    o->measured = r.ok;
    o->error = r.error;
    m_levels[ci] = levelDbfs;
    m_snr[ci] = r.snrDb;
    m_peaks[ci] = r.peakDbfs;
    if (r.ok) {
        m_latestLag = std::max(m_latestLag, r.lagSeconds);
        o->arrivalBefore = r.arrivalMs;
        o->soundBefore =
            Alignment::soundArrivalMs(r.impulse, r.sampleRate, r.arrivalMs, m_before.param.chn[ci]);
        o->response = r.response;
        o->speaker =
            EqMatch::unprocessed(r.response, m_before.param.chn[ci], m_before.param.chn[ci].volOut);
    }
    emit progress(sharedText("norva.tune.measured").arg(outputName(working(), ci)), m_done,
                  m_total);
}

void CarTune::measuringDone(bool cancelled)
{
    if (cancelled) {
        end(false, QStringLiteral("cancelled"));
        return;
    }
    for (const OutputTune &o : m_report.outputs)
        if (!o.measured) {
            end(false,
                o.error.isEmpty() ? sharedText("norva.tune.notMeasured").arg(o.ci + 1) : o.error);
            return;
        }
    if (askNextPosition())
        return;
    averagePositions();
    QString error;
    if (!compute(&error)) {
        end(false, error);
        return;
    }
    if (m_options.dryRun) {
        end(true);
        return;
    }
    emit progress(sharedText("norva.tune.sending"), m_done, m_total);
    // Sent, or partly: whatever went out is taken back if the run does not finish.
    m_sent = true;
    if (!send(m_after, &error)) {
        end(false, error);
        return;
    }
    // What the amplifier now plays, measured: each output alone again, each pair together,
    // and last the whole system as the listener hears it. Each output of a pair or of the
    // system plays at the gain music reaches it with, whatever input it listens to.
    m_final = true;
    MeasureRunSettings settings = m_options.measure;
    settings.keepSolo = false;
    QList<int> takes;
    for (const OutputTune &o : m_report.outputs) {
        settings.together << o.ci;
        takes << o.ci;
    }
    for (size_t k = 0; k < m_pairs.size(); ++k) {
        settings.groups << QList<int>{m_pairs[k].a, m_pairs[k].b};
        takes << MeasureRun::group(int(k));
    }
    takes << MeasureRun::kAllOutputs;
    settings.knownLagSeconds = m_latestLag;
    // An output the tune turned down is heard less clearly: its take starts louder by what it
    // lacks of a clear take, as far as the microphone's peak keeps its headroom with the most
    // the new EQ adds.
    for (const OutputTune &o : m_report.outputs) {
        const double cut = o.volumeBefore - o.volumeSet;
        const double lacks = MeasureRunSettings::kWantedSnrDb + 3.0 - (m_snr.value(o.ci) - cut);
        double adds = 0;
        for (double f = 20.0; f <= 20000.0; f *= std::exp2(1.0 / 12))
            adds = std::max(adds, channelResponseDb(m_after.param.chn[o.ci], f) -
                                      channelResponseDb(m_before.param.chn[o.ci], f));
        const double peak = m_peaks.value(o.ci, std::nan(""));
        const double room = std::isfinite(peak) ? MeasureRunSettings::kPeakDbfs - peak : 0.0;
        const double raise = std::clamp(lacks, 0.0, std::max(0.0, room + cut - adds));
        settings.levels[o.ci] = m_levels.value(o.ci, settings.sweep.levelDbfs) + raise;
    }
    // Two outputs of one band add up at the microphone (6 dB where they play alike and in
    // phase, 3 dB where their reflections differ): such a pair starts 3 dB under the quieter
    // one's level, which keeps the microphone's headroom and the take as clear as either
    // alone. A crossover's two meet each 6 dB down, so they add no more than either's peak.
    // A take that clips all the same is played again quieter.
    for (size_t k = 0; k < m_pairs.size(); ++k)
        settings.levels[MeasureRun::group(int(k))] =
            std::min(settings.levels.value(m_pairs[k].a), settings.levels.value(m_pairs[k].b)) -
            (m_pairs[k].sameBand ? 3.0 : 0.0);
    if (!m_run->start(takes, settings, *m_audio, &error))
        end(false, error);
}

bool CarTune::compute(QString *error)
{
    gcsx_param &after = m_after.param;
    std::vector<OutputTune> &outs = m_report.outputs;
    if (m_options.eq) {
        // Outputs that share their bands (a Link EQ group, a bridged pair) get one fit, on
        // their speakers' mean response, as a band edit on one of them reaches all.
        auto linked = [this](int a, int b) {
            auto same = [a, b](const int32_t *g) { return a != b && g[a] > 0 && g[a] == g[b]; };
            return same(m_before.linkEQ) || same(m_before.btlPair);
        };
        std::vector<bool> fitted(outs.size(), false);
        for (size_t i = 0; i < outs.size(); ++i) {
            if (fitted[i])
                continue;
            std::vector<size_t> group{i};
            for (size_t j = i + 1; j < outs.size(); ++j)
                if (linked(outs[i].ci, outs[j].ci))
                    group.push_back(j);
            // The speaker alone, as a measurement from elsewhere would give it: the match puts
            // the channel's crossovers back in and fits the bands.
            Measurement speaker = outs[i].speaker;
            if (group.size() > 1)
                for (size_t k = 0; k < speaker.freq.size(); ++k) {
                    double sum = 0;
                    for (size_t g : group)
                        sum += outs[g].speaker.dbAt(speaker.freq[k]);
                    speaker.db[k] = sum / double(group.size());
                }
            const MatchResult r =
                EqMatch::match(speaker, m_options.target, after.chn[outs[i].ci], m_options.match);
            for (size_t g : group) {
                OutputTune &o = outs[g];
                fitted[g] = true;
                if (!r.ok) {
                    o.notes << sharedText("norva.tune.eqKept").arg(r.error);
                    continue;
                }
                o.bandsUsed = r.bandsUsed;
                o.rmsBefore = r.rmsBefore;
                o.rmsAfter = r.rmsDeviation;
                o.dips = r.dips;
                if (!r.dips.empty())
                    o.notes << sharedText("norva.tune.dipsLeftAlone")
                                   .arg(dipText(o.response, r.dips, nullptr));
                if (group.size() > 1)
                    o.notes << sharedText("norva.tune.eqLinked").arg(groupList(outs, group));
                for (int b = 0; b < kEqBands; ++b) {
                    paramfilter &dst = after.chn[o.ci].filter[b];
                    const paramfilter &src = r.bands[size_t(b)];
                    dst.enable = src.enable;
                    dst.freq = src.freq;
                    dst.G = src.G;
                    dst.Q = src.Q;
                }
            }
        }
    }
    if (m_options.levels) {
        // Each speaker's level over its pass band as it will play (its EQ as fitted) with no
        // volume, against the target's level over the same band.
        std::vector<double> own(outs.size());
        double reference = 1e300;
        for (size_t i = 0; i < outs.size(); ++i) {
            const OutputTune &o = outs[i];
            const gcsx_chn &channel = after.chn[o.ci];
            const PassBand band = levelBand(channel);
            const double target = EqMatch::meanLevel(m_options.target, band.lo, band.hi);
            own[i] = levelThrough(o.speaker, channel, band) - target;
            // As it played before the tune, with its EQ as it was: the reference no output may
            // end above, whatever its new EQ adds.
            const double was = levelThrough(o.speaker, m_before.param.chn[o.ci], band) - target;
            if (!std::isfinite(own[i]) || !std::isfinite(was)) {
                *error = sharedText("norva.tune.levelNan").arg(o.ci + 1);
                return false;
            }
            // Measured hearing the sweep's input alone at 0 dB; music reaches it through its
            // router, whose inputs add up for a mono programme.
            const gcsx_param &p = m_before.param;
            const double mix = mixGainDb(p.chn[o.ci].in[std::clamp(int(p.in_source), 0, 1)]);
            if (!std::isfinite(mix)) {
                own[i] = std::nan("");
                continue;
            }
            own[i] += mix;
            reference = std::min(reference, was + mix + o.volumeBefore);
        }
        // Levels only ever cut: the quietest as it plays keeps its volume, the louder are cut
        // to it, so no output ends louder than it was (nor above 0 dB).
        for (size_t i = 0; i < outs.size(); ++i) {
            OutputTune &o = outs[i];
            // An output that hears no input plays nothing: its level is left as it is.
            if (std::isnan(own[i])) {
                o.notes << sharedText("norva.tune.hearsNothing");
                continue;
            }
            const double want = reference - own[i];
            const double floor = limits::kChannelVolume.min;
            // Down to the editor's 0.1 dB, never up past the level it had.
            o.volumeSet = std::min({std::floor(std::max(want, floor) * 10.0 + 1e-6) / 10.0,
                                    o.volumeBefore, double(limits::kChannelVolume.max)});
            if (want < floor)
                o.notes << sharedText("norva.tune.levelLimit").arg(want, 0, 'f', 1);
            else if (want > o.volumeBefore + 0.05)
                o.notes
                    << sharedText("norva.tune.wouldRaise").arg(want - o.volumeBefore, 0, 'f', 1);
            after.chn[o.ci].volOut = float(o.volumeSet);
        }
    }
    // Without the levels step the new EQ alone must not make an output louder either: what
    // it adds over the pass band comes off the volume.
    if (!m_options.levels && m_options.eq)
        for (OutputTune &o : outs) {
            const PassBand band = levelBand(after.chn[o.ci]);
            const double rise = levelThrough(o.speaker, after.chn[o.ci], band) -
                                levelThrough(o.speaker, m_before.param.chn[o.ci], band);
            if (!(rise > 0.05))
                continue;
            o.volumeSet = std::max(double(limits::kChannelVolume.min),
                                   std::floor((o.volumeBefore - rise) * 10.0 + 1e-6) / 10.0);
            after.chn[o.ci].volOut = float(o.volumeSet);
            o.notes << sharedText("norva.tune.eqRise").arg(rise, 0, 'f', 1);
        }
    // What the tune leaves off the target, said rather than hidden: a reflection's notch or a
    // roll-off the bands may not fill within their limits.
    if (m_options.eq)
        for (OutputTune &o : outs) {
            o.limits = residual(EqMatch::predicted(o.speaker, after.chn[o.ci]), after.chn[o.ci],
                                m_options.target, o.dips);
            QStringList off;
            for (const Limit &l : o.limits) {
                // A stretch narrower than a hertz as written is named by its point alone.
                const QString lo = QString::number(l.lo, 'f', 0),
                              hi = QString::number(l.hi, 'f', 0);
                const QString at = QStringLiteral("%1 dB at %2 Hz")
                                       .arg(l.worstDb, 0, 'f', 1)
                                       .arg(l.worstHz, 0, 'f', 0);
                off << (lo == hi ? at : QStringLiteral("%1 (%2-%3 Hz)").arg(at, lo, hi));
            }
            if (!off.isEmpty())
                o.notes << sharedText("norva.tune.targetLimit").arg(off.join(QStringLiteral(", ")));
        }
    // Last the delays and phase switches: the pairs' sums depend on the EQ and levels set.
    return !m_options.align || align(error);
}

bool CarTune::send(const TuneState &to, QString *error, const TuneState *wasSent)
{
    if (!m_service) {
        if (error)
            *error = sharedText("norva.tune.gone");
        return false;
    }
    // Taking a tune back, every tune parameter it sent goes again: a command whose reply was
    // lost may still have been carried out, whatever the working copy says. Mutes and routing
    // are as the working copy has them (the solo's, or what the first send lifted).
    TuneState from = TuneState::fromStore();
    if (wasSent)
        for (int ci = 0; ci < kChannels; ++ci)
            ChangeJournal::copyTune(wasSent->param.chn[ci], &from.param.chn[ci]);
    const std::vector<TuneChange> changes = tuneChanges(from, to);
    // What each output had is on disk before the amplifier hears of the change: a run cut
    // short by anything is given back at the next start.
    for (int ci = 0; ci < kChannels; ++ci)
        if (!ChangeJournal::sameTune(from.param.chn[ci], to.param.chn[ci]) &&
            !ChangeJournal::hold(*m_service, ci, ChangeJournal::Tune, from.param.in_source, error))
            return false;
    to.toStore();
    const TuneSender::Result r = TuneSender::send(*m_service, changes);
    if (r.failed == 0)
        return true;
    // The screen shows what the amplifier holds: the changes it did not take go back.
    TuneState held = to;
    for (const TuneChange &c : r.lost)
        TuneSender::revert(c, from, held);
    held.toStore();
    if (error)
        *error = sharedText("norva.tune.notTaken").arg(r.failed);
    return false;
}

void CarTune::keep()
{
    if (m_service)
        ChangeJournal::releaseAll(*m_service, ChangeJournal::Tune);
}

void CarTune::settle()
{
    // Only what reached the amplifier counts: with none connected nothing was given back.
    if (!m_service || !m_service->isOpen())
        return;
    for (int ci = 0; ci < kChannels; ++ci)
        if (ChangeJournal::sameTune(working().chn[ci], m_before.param.chn[ci]))
            ChangeJournal::release(*m_service, ci, ChangeJournal::Tune);
}

QString CarTune::readBack()
{
    gcsx_param now{};
    if (!m_service || !m_service->readCurrent(&now))
        return sharedText("norva.tune.holdsUnknown");
    // Every output: the solo touched the ones the tune did not.
    QStringList differ;
    for (int ci = 0; ci < m_count; ++ci) {
        const gcsx_chn &c = now.chn[ci], &was = m_before.param.chn[ci];
        if (!ChangeJournal::sameTune(c, was) || c.enable != was.enable ||
            std::memcmp(c.in, was.in, sizeof c.in) != 0)
            differ << QString::number(ci + 1);
    }
    return differ.isEmpty()
               ? sharedText("norva.tune.holdsBefore")
               : sharedText("norva.tune.holdsChanged").arg(differ.join(QStringLiteral(", ")));
}

void CarTune::systemDone(bool cancelled)
{
    if (cancelled) {
        end(false, QStringLiteral("cancelled"));
        return;
    }
    judgePairs();
    if (!m_report.system.empty()) {
        std::vector<double> &at = m_report.systemDips;
        for (const EqMatch::Dip &d : EqMatch::dips(m_report.system, 30.0, 16000.0))
            at.push_back(d.deepest);
        // Who plays there: the outputs whose crossovers pass it, as the tune left them.
        auto playing = [this](double f) {
            QList<int> who;
            for (const OutputTune &o : m_report.outputs) {
                const PassBand b = passBand(m_after.param.chn[o.ci]);
                if (f >= b.lo && f <= b.hi)
                    who << o.ci + 1;
            }
            return who;
        };
        if (const QString dips = dipText(m_report.system, at, playing); !dips.isEmpty())
            m_report.notes << sharedText("norva.tune.allCancelAt").arg(dips);
    }
    end(true);
}

void CarTune::end(bool ok, const QString &error)
{
    if (!ok && m_sent) {
        QString why;
        if (send(m_before, &why, &m_after))
            settle();
        else
            m_report.notes << sharedText("norva.tune.notAllBack").arg(why);
        m_sent = false;
    }
    if (!ok)
        m_after = m_before;
    if (!m_run->restore()) {
        QStringList owed;
        for (int ci : m_run->owed())
            owed << QString::number(ci + 1);
        m_report.notes << sharedText("norva.tune.mutesOwed").arg(owed.join(QStringLiteral(", ")));
    }
    m_audio = nullptr;
    // What the amplifier holds now, read from it rather than assumed.
    if (!ok)
        m_report.holds = readBack();
    m_report.ok = ok;
    m_report.cancelled = m_cancelled;
    m_report.error = error;
    m_running = false;
    emit finished(ok);
}
