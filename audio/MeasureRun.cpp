#include "MeasureRun.h"

#include "ChangeJournal.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "dspctrlservice.h"

#include <algorithm>
#include <cmath>

MeasureRun::MeasureRun(dspctrlservice &service, int outputs, QObject *parent)
    : QObject(parent), m_service(&service), m_outputs(outputs)
{
}

MeasureRun::~MeasureRun()
{
    // The worker sits in playAndRecord() until the take ends, so it is told to stop before join()
    // waits for it. The threads capture `this` and must be gone before the members are; calls they
    // have already queued are dropped by Qt with the object.
    m_cancelled = true;
    if (m_audio)
        m_audio->cancel();
    join();
    // With the service gone the mutes cannot be sent any more, so the solo forgets them before it
    // is destroyed.
    if (!m_service)
        forget();
    m_solo.reset(); // gives every output back
}

// Blocks until every thread has ended. From finish() the analyses have already reported, so the
// wait is short; from the destructor it can last as long as an analysis under way.
void MeasureRun::join()
{
    if (m_worker.joinable())
        m_worker.join();
    for (std::thread &t : m_analyses)
        if (t.joinable())
            t.join();
    m_analyses.clear();
}

// True means nothing is left to give back. When the amplifier refuses, m_solo is kept, because it
// alone knows what is still owed and a later call can try again.
bool MeasureRun::restore()
{
    if (!m_solo)
        return true;
    // False once, as the mutes were not given back; the solo is dropped, so the next call returns
    // true.
    if (!m_service) {
        forget();
        return false;
    }
    if (!m_solo->restore())
        return false;
    m_solo.reset();
    return true;
}

QList<int> MeasureRun::owed() const
{
    return m_solo ? m_solo->owed() : QList<int>();
}

void MeasureRun::forget()
{
    if (m_solo)
        m_solo->forget();
    m_solo.reset();
}

// Lists the channels that would sound, then checks each. kAllOutputs stands for the enabled
// channels only, while an output named explicitly is checked even if it is disabled. The reference
// counts as played too.
QString MeasureRun::unsafe(const gcsx_param &p, int count, const QList<int> &outputs, int reference)
{
    QList<int> played;
    for (int ci : outputs) {
        if (ci != kAllOutputs) {
            played << ci;
            continue;
        }
        for (int i = 0; i < std::min(count, kChannels); ++i)
            if (p.chn[i].enable != 0.0f)
                played << i;
    }
    if (reference >= 0)
        played << reference;
    for (int ci : played) {
        if (ci < 0 || ci >= kChannels)
            continue;
        // An enabled high-pass at 800 Hz is refused, one at exactly 1000 Hz passes. Outputs count
        // from 0 here and from 1 in the messages.
        const paramfilter &hpf = p.chn[ci].filter[kHpfIndex];
        if (speakerKind(p.chn[ci].name_type) == SpeakerKind::Tweeter &&
            (hpf.enable == 0 || !(hpf.freq >= kMinTweeterHighPassHz)))
            return sharedText("norva.tune.tweeterNoHpf").arg(ci + 1);
    }
    if (reference >= 0 && reference < kChannels) {
        // The reference is a sweep over the speech band: a speaker that does not play it is
        // not heard clearly enough to time by.
        switch (speakerKind(p.chn[reference].name_type)) {
        case SpeakerKind::Sub:
            return sharedText("norva.run.referenceSub").arg(reference + 1);
        case SpeakerKind::Tweeter:
            return sharedText("norva.run.referenceTweeter").arg(reference + 1);
        case SpeakerKind::NotUsed:
            return sharedText("norva.run.referenceNone").arg(reference + 1);
        default:
            break;
        }
    }
    return QString();
}

QString MeasureRun::timedByText(const QString &reference) const
{
    const QString text = sharedText("norva.run.timedBy").arg(reference);
    return m_channelsMixed ? text + sharedText("norva.run.channelsMixed") : text;
}

QString MeasureRun::cannotPlay(dspctrlservice *service, int count, const QList<int> &outputs,
                               int input, int reference)
{
    if (!service || !service->isOpen())
        return sharedText("norva.run.noAmplifier");
    if (!OutputSolo::analogSource(working()))
        return sharedText("norva.run.digitalSource");
    // The signal goes into one of the unit's own inputs, not one its records merely have room
    // for.
    if (input < 1 || input > derivedInputCount())
        return sharedText("norva.run.noSuchInput").arg(derivedInputCount());
    if (const QString why = unsafe(working(), count, outputs, reference); !why.isEmpty())
        return why;
    // The amplifier may still hold an interrupted run's solo: that is not the state to give
    // back after this one.
    if (ChangeJournal::interrupted(*service))
        return sharedText("norva.run.interrupted");
    return QString();
}

bool MeasureRun::start(const QList<int> &outputs, const MeasureRunSettings &settings,
                       AudioBackend &audio, QString *error)
{
    auto refuse = [error](const QString &why) {
        *error = why;
        return false;
    };
    if (m_running)
        return refuse(sharedText("norva.run.running"));
    if (outputs.isEmpty())
        return refuse(sharedText("norva.run.noOutput"));
    if (*settings.sweep.problem())
        return refuse(
            sharedText("norva.run.sweepNeeds").arg(QLatin1String(settings.sweep.problem())));
    if (settings.sweep.levelDbfs > settings.ceilingDbfs + 1e-9)
        return refuse(sharedText("norva.run.aboveCeiling")
                          .arg(settings.sweep.levelDbfs)
                          .arg(settings.ceilingDbfs));
    QList<int> played;
    for (int take : outputs) {
        if (!isGroup(take)) {
            played << take;
            continue;
        }
        if (groupIndex(take) >= settings.groups.size())
            return refuse(sharedText("norva.run.noOutput"));
        played << settings.groups[groupIndex(take)];
    }
    if (const QString why =
            cannotPlay(m_service, m_outputs, played, settings.input, settings.reference);
        !why.isEmpty())
        return refuse(why);
    // A solo kept from the last run stays (it still knows each output as the installer left it);
    // one that is owed goes back first, so a new solo starts from the installer's own mutes.
    const bool keep = m_solo && m_settings.keepSolo && m_settings.input == settings.input;
    if (m_solo && !keep && !restore())
        return refuse(sharedText("norva.run.mutesOwed"));
    // Chosen before the solo mutes anything: an output the installer muted is no reference (a
    // solo kept from the last run hides who that was).
    m_fallbackReference = settings.loopbackChannel == MeasureRunSettings::kFindLoopback
                              ? fallbackReference(played, !keep)
                              : -1;
    m_settings = settings;
    m_audio = &audio;
    if (!m_solo)
        m_solo = std::make_unique<OutputSolo>(*m_service, m_outputs, settings.input);
    m_queue.clear();
    for (int ci : outputs)
        m_queue << Pending{ci, std::min(settings.levels.value(ci, settings.sweep.levelDbfs),
                                        settings.ceilingDbfs)};
    m_outcomes.clear();
    m_sweep.reset();
    m_latestLag = settings.knownLagSeconds;
    m_foundLoopback = 0;
    m_cancelled = false;
    m_running = true;
    // Later, so that whoever started the run hears its first signal.
    QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
    return true;
}

// Does not end the run itself. The interrupted take comes back through recorded() as failed, and
// next() then finds the queue empty and finishes, after any analysis still under way.
void MeasureRun::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_queue.clear();
    if (m_audio)
        m_audio->cancel();
}

struct MeasureRun::Take {
    int ci;
    double levelDbfs;
    std::shared_ptr<const Sweep> sweep;
    std::shared_ptr<const AcousticPlan> plan;
    PassBand band, referenceBand;
    int reference, loopback;
    bool untimed = false; // measured untimed if no loopback is found
    bool ok = false, passing = false;
    QString error;
    std::vector<std::vector<float>> recorded;
};

// Holds one sweep, matched by its exact level. A louder repeat replaces it, and the next output at
// the starting level makes it anew; takes still being analysed keep theirs through their own
// pointer.
std::shared_ptr<const Sweep> MeasureRun::sweepAt(double levelDbfs)
{
    if (!m_sweep || m_sweep->settings.levelDbfs != levelDbfs) {
        SweepSettings s = m_settings.sweep;
        s.levelDbfs = levelDbfs;
        m_sweep = std::make_shared<const Sweep>(Sweep::make(s));
    }
    return m_sweep;
}

// Called once after each recording and again after each result, so surplus calls are normal:
// m_playing turns away those that come during a take, and finish() ignores those after the end.
void MeasureRun::next()
{
    if (m_playing)
        return;
    if (m_cancelled || m_queue.isEmpty()) {
        // Done once the last analysis is in too.
        if (!m_analysing)
            finish();
        return;
    }
    const Pending p = m_queue.takeFirst();
    play(p.ci, p.levelDbfs);
}

void MeasureRun::play(int ci, double levelDbfs)
{
    ++m_outcomes[ci].takes;
    emit measuring(ci, levelDbfs);
    const int reference = m_settings.reference;
    // With an acoustic reference the reference output plays first and the solo moves to the
    // measured output in the gap before the sweep. The whole system plays with no solo at all.
    auto soloFor = [this](int output) {
        if (isGroup(output))
            return m_solo->together(m_settings.groups[groupIndex(output)]);
        if (output != kAllOutputs)
            return m_solo->solo(output);
        return m_settings.together.isEmpty() ? m_solo->restore()
                                             : m_solo->together(m_settings.together);
    };
    if (!m_service || !soloFor(reference >= 0 ? reference : ci)) {
        TakeResult failed;
        failed.error = sharedText("norva.run.soloRefused");
        played(ci, levelDbfs, failed, std::nan(""));
        return;
    }
    auto take = std::make_shared<Take>();
    take->ci = ci;
    take->levelDbfs = levelDbfs;
    take->sweep = sweepAt(levelDbfs);
    take->plan = std::make_shared<const AcousticPlan>(AcousticPlan::make(*take->sweep));
    take->reference = reference;
    take->loopback = m_settings.loopbackChannel;
    take->untimed = m_settings.untimedAllowed && m_fallbackReference < 0;
    PlayRecord request;
    request.playback = m_settings.playback;
    request.record = m_settings.record;
    request.sampleRate = take->sweep->settings.sampleRate;
    request.signal = reference >= 0 ? take->plan->signal : take->sweep->signal;
    request.recordChannels = reference >= 0 ? 1 : 2;
    request.fewerChannels = m_settings.loopbackChannel == MeasureRunSettings::kFindLoopback;
    request.tailSeconds =
        m_latestLag < 0
            ? MeasureRunSettings::kFirstTailSeconds
            : std::clamp(m_latestLag + MeasureRunSettings::kAfterArrivalSeconds,
                         MeasureRunSettings::kMinTailSeconds, MeasureRunSettings::kMaxTailSeconds);
    const PassBand whole{take->sweep->settings.f1, take->sweep->settings.f2};
    take->band = ci < 0 ? whole : passBand(working().chn[ci]);
    // A group is heard over its outputs' bands together: the hiss above a woofer and a
    // subwoofer does not make their take unclear.
    if (isGroup(ci) && !m_settings.groups[groupIndex(ci)].isEmpty()) {
        take->band = PassBand{whole.hi, whole.lo};
        for (int member : m_settings.groups[groupIndex(ci)]) {
            const PassBand b = passBand(working().chn[member]);
            take->band.lo = std::min(take->band.lo, b.lo);
            take->band.hi = std::max(take->band.hi, b.hi);
        }
    }
    take->referenceBand = reference >= 0 ? passBand(working().chn[reference]) : whole;
    if (m_worker.joinable())
        m_worker.join();
    m_switched = reference < 0;
    // The solo moves to the measured output once the playback has played the reference and
    // its gap, by the stream's own position: a device slow to start no longer puts the switch
    // inside the reference.
    if (reference >= 0) {
        // The plan has its own quiet before the reference; a lead would eat into its gap.
        request.leadSeconds = 0;
        request.markSeconds = AcousticPlan::kSwitchSeconds;
        request.onMark = [this, ci, soloFor] {
            QMetaObject::invokeMethod(
                this,
                [this, ci, soloFor] {
                    m_switched = m_running && m_service && m_solo && soloFor(ci);
                },
                Qt::QueuedConnection);
        };
    }
    m_playing = true;
    // The take off this thread: a window answers meanwhile.
    m_worker = std::thread([this, audio = m_audio, take, request] {
        take->ok = audio->playAndRecord(request, &take->recorded, &take->error);
        take->passing = !take->ok && audio->lastFailurePassing();
        if (take->ok && !m_switched) {
            take->ok = false;
            take->error = sharedText("norva.run.soloRefused");
        }
        QMetaObject::invokeMethod(
            this, [this, take] { recorded(take); }, Qt::QueuedConnection);
    });
}

void MeasureRun::recorded(const std::shared_ptr<Take> &take)
{
    if (m_worker.joinable())
        m_worker.join();
    m_playing = false;
    if (!take->ok || m_cancelled) {
        TakeResult failed;
        failed.error = take->error;
        failed.passing = take->passing;
        played(take->ci, take->levelDbfs, failed, std::nan(""));
        return;
    }
    // The analysis runs while the next output plays.
    ++m_analysing;
    const Microphone *mic = &m_settings.microphone;
    m_analyses.emplace_back([this, take, mic] {
        const int number = take->ci < 0 ? 0 : take->ci + 1;
        const int reference = take->reference;
        const std::vector<std::vector<float>> &recorded = take->recorded;
        int loopback = take->loopback;
        bool proven = false; // this take's loopback already answered as a wire does
        const bool find = reference < 0 && loopback == MeasureRunSettings::kFindLoopback;
        if (find)
            loopback = findLoopback(*take->sweep, recorded, &proven);
        TakeResult result;
        double peak = 0;
        const size_t micChannel = reference >= 0 || loopback == 2 ? 0 : 1;
        if (find && !loopback && take->untimed && !recorded.empty()) {
            // Nothing to time by at all: the response alone.
            result = TakeAnalysis::analyse(*take->sweep, recorded[0], {}, std::nan(""), take->band,
                                           number, mic);
            result.channelsMixed =
                recorded.size() >= 2 && TakeAnalysis::sameSound(recorded[0], recorded[1]);
            for (float v : recorded.empty() ? std::vector<float>() : recorded[0])
                peak = std::max(peak, double(std::fabs(v)));
        } else if (find && !loopback) {
            result.untimed = true;
            result.channelsMixed =
                recorded.size() >= 2 && TakeAnalysis::sameSound(recorded[0], recorded[1]);
            result.error = sharedText("norva.run.noLoopbackFound");
            for (float v : recorded.empty() ? std::vector<float>() : recorded[0])
                peak = std::max(peak, double(std::fabs(v)));
        } else if (recorded.size() <= micChannel ||
                   (reference < 0 && recorded.size() <= size_t(loopback - 1))) {
            result.error = sharedText("norva.run.noLoopback");
        } else {
            for (float v : recorded[micChannel])
                peak = std::max(peak, double(std::fabs(v)));
            // A loopback proves itself before it times anything.
            const QString wire =
                reference >= 0 || proven
                    ? QString()
                    : TakeAnalysis::loopbackProblem(*take->sweep, recorded[micChannel],
                                                    recorded[size_t(loopback - 1)], loopback,
                                                    int(micChannel) + 1);
            if (!wire.isEmpty())
                result.error = wire;
            else
                result = reference >= 0
                             ? TakeAnalysis::analyseAcoustic(*take->sweep, *take->plan, recorded[0],
                                                             take->band, take->referenceBand,
                                                             number, mic)
                             : TakeAnalysis::analyse(*take->sweep, recorded[micChannel],
                                                     recorded[size_t(loopback - 1)], 0, take->band,
                                                     number, mic);
            if (reference < 0)
                result.loopbackChannel = loopback;
            else
                result.referenceOutput = reference + 1;
        }
        const double peakDbfs = peak > 0 ? 20.0 * std::log10(peak) : -200.0;
        result.peakDbfs = peakDbfs;
        QMetaObject::invokeMethod(
            this,
            [this, take, result, peakDbfs] {
                --m_analysing;
                played(take->ci, take->levelDbfs, result, peakDbfs);
            },
            Qt::QueuedConnection);
    });
    next();
}

// The recording channel the loopback is on, when the run is to find it: the one found before,
// else whichever answers as a wire does (the second first, as it is most often wired; then
// `proven`); 0 when neither does (or there is one channel only).
int MeasureRun::findLoopback(const Sweep &sweep, const std::vector<std::vector<float>> &recorded,
                             bool *proven)
{
    if (const int found = m_foundLoopback.load())
        return found;
    if (recorded.size() < 2)
        return 0;
    for (const int channel : {2, 1}) {
        const int mic = channel == 2 ? 1 : 2;
        if (TakeAnalysis::loopbackProblem(sweep, recorded[size_t(mic - 1)],
                                          recorded[size_t(channel - 1)], channel, mic)
                .isEmpty()) {
            // Two takes analysed at once agree on the first one found.
            int none = 0;
            m_foundLoopback.compare_exchange_strong(none, channel);
            *proven = m_foundLoopback.load() == channel;
            return m_foundLoopback.load();
        }
    }
    return 0;
}

// The output whose sound times the others when no recording channel carries a loopback: one
// that plays the speech band (the reference sweep is that), the run's own first, the widest
// band of them; -1 when none may.
int MeasureRun::fallbackReference(const QList<int> &played, bool mutesAsLeft) const
{
    int best = -1;
    double widest = 0;
    for (const bool own : {true, false}) {
        for (int ci = 0; ci < std::min(m_outputs, kChannels); ++ci) {
            if (played.contains(ci) != own || (mutesAsLeft && working().chn[ci].enable == 0.0f) ||
                !unsafe(working(), m_outputs, {}, ci).isEmpty())
                continue;
            const PassBand b = passBand(working().chn[ci]);
            if (b.lo > 1000.0 || b.hi < 2000.0)
                continue;
            if (const double octaves = std::log2(b.hi / b.lo); octaves > widest) {
                widest = octaves;
                best = ci;
            }
        }
        if (best >= 0)
            return best;
    }
    return -1;
}

void MeasureRun::played(int ci, double levelDbfs, const TakeResult &result, double peakDbfs)
{
    Outcome &o = m_outcomes[ci];
    if (result.ok)
        m_latestLag = std::max(m_latestLag, result.lagSeconds);
    if (result.ok && (!o.best.ok || result.snrDb > o.best.snrDb)) {
        o.best = result;
        o.bestLevel = levelDbfs;
    } else if (!o.best.ok && o.takes == 1) {
        o.best = result;
        o.bestLevel = levelDbfs;
    }
    // No loopback to time by: a speaker's sound times the run from now on, and every take
    // played without one is played again with it, once.
    if (!m_cancelled && result.untimed) {
        if (m_settings.reference < 0) {
            m_channelsMixed = result.channelsMixed;
            m_settings.reference = m_fallbackReference;
            if (m_settings.reference >= 0)
                emit timedBy(m_settings.reference);
        }
        if (m_settings.reference >= 0 && !o.retimed) {
            o.retimed = true;
            --o.takes;
            m_queue.prepend(Pending{ci, levelDbfs});
            QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
            return;
        }
        if (m_settings.reference < 0)
            o.best.error = sharedText("norva.run.noTiming");
    }
    // A take that recorded too little for the devices' latency is played again as long as it
    // needs, once.
    if (!m_cancelled && !result.ok && result.tooShort && !o.lengthened) {
        o.lengthened = true;
        --o.takes;
        m_latestLag = std::max(m_latestLag, result.lagSeconds);
        m_queue.prepend(Pending{ci, levelDbfs});
        QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
        return;
    }
    // A take the microphone clipped on is played again once, 6 dB quieter (two outputs that
    // add up more than their takes alone said, a louder car than the first take heard).
    if (!m_cancelled && result.clipped && !o.quieter) {
        o.quieter = true;
        --o.takes;
        m_queue.prepend(Pending{ci, levelDbfs - 6.0});
        QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
        return;
    }
    // A take lost to a passing accident (a dropout) is played again once, at the same level;
    // twice is a computer too busy to measure on, and said.
    if (!m_cancelled && !result.ok && result.passing && !o.replayed) {
        o.replayed = true;
        --o.takes;
        m_queue.prepend(Pending{ci, levelDbfs});
        QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
        return;
    }
    // A take heard too little is taken again louder: by what its signal-to-noise ratio lacks,
    // as far as the ceiling allows and the microphone keeps its headroom. It plays next.
    const MeasureRunSettings &s = m_settings;
    const bool heard = result.ok || result.snrDb > 0;
    if (!m_cancelled && heard && !result.clipped && std::isfinite(peakDbfs) &&
        result.snrDb < MeasureRunSettings::kWantedSnrDb &&
        o.takes < MeasureRunSettings::kMaxTakes) {
        const double raise =
            std::min({MeasureRunSettings::kWantedSnrDb - result.snrDb + 3.0,
                      s.ceilingDbfs - levelDbfs, MeasureRunSettings::kPeakDbfs - peakDbfs});
        if (raise >= 1.0) {
            m_queue.prepend(Pending{ci, levelDbfs + raise});
            QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
            return;
        }
    }
    if (!m_cancelled)
        emit taken(ci, o.best, o.bestLevel);
    QMetaObject::invokeMethod(this, &MeasureRun::next, Qt::QueuedConnection);
}

void MeasureRun::finish()
{
    if (!m_running)
        return;
    join();
    // Cleared before the signal, so a slot connected to finished() can start another run.
    m_running = false;
    // The device is the caller's and may be replaced between runs: nothing here touches it
    // again until the next start hands one over.
    m_audio = nullptr;
    const bool cancelled = m_cancelled;
    // A cancelled run gives the outputs back even with keepSolo. What the amplifier refuses here
    // stays in owed().
    if (!m_settings.keepSolo || cancelled)
        restore();
    emit finished(cancelled);
}
