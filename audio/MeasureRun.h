// Measuring outputs through the amplifier, one after another: each output soloed, the sweep
// played into the amplifier's input and recorded at the microphone on a worker thread, the take
// analysed on another while the next output already plays (a take the analysis finds heard too
// little is played again after it). A sweep starts quiet and is raised for a take the microphone
// barely heard, never above the ceiling and never so far that the microphone would clip. Both the
// Measure window and norva-ctl drive this, the car tune too; it answers through signals on the
// thread that made it, where the solo is sent (norva-ctl runs an event loop for it).
#pragma once

#include "AudioBackend.h"
#include "OutputSolo.h"
#include "Sweep.h"
#include "TakeAnalysis.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class dspctrlservice;

struct MeasureRunSettings {
    SweepSettings sweep; // its level is where every output starts
    // Never played louder than this; the sweep rises towards it for a take heard too little.
    double ceilingDbfs = kDefaultCeilingDbfs;
    QString playback, record; // device names; "" the default
    // The recording channel wired to the playback (1 or 2); kFindLoopback: whichever of the two
    // answers as a wire does in the run's first take, the other then the microphone's; when
    // neither does, a speaker's sound times the run (MeasureRun::timedBy says which).
    int loopbackChannel = 2;
    static constexpr int kFindLoopback = 0;
    int reference = -1; // an acoustic reference: this output (from 0) plays first
    int input = 1;      // the analog input (from 1) the playback is wired to
    Microphone microphone;
    // With no loopback found and no speaker to time by, measure the responses untimed
    // (TakeResult::arrivalUnknown) rather than refuse: what a response alone is good for (the
    // Measure window, norva-ctl measure), never a tune's alignment.
    bool untimedAllowed = false;
    // Keep the last output soloed after the run (the car tune measures again after its changes);
    // restore() gives every output back.
    bool keepSolo = false;
    // The whole system's take (kAllOutputs): these outputs (from 0) play the sweep, each at
    // the gain music reaches it with, the others muted; empty: every output as the installer
    // left it, hearing the sweep where its router takes the sweep's input.
    QList<int> together;
    // Groups of outputs (from 0) that play together in a take of their own, each output at the
    // gain music reaches it with, the others muted: take MeasureRun::group(k) plays groups[k].
    QList<QList<int>> groups;
    // Where a take starts, per output (or group), when not at the sweep's level: an output
    // measured before and since turned down starts as much louder (never above the ceiling).
    QHash<int, double> levels;
    // The latest arrival an earlier run saw in a recording (s), or -1: the first take then
    // records no longer than the later ones.
    double knownLagSeconds = -1;

    static constexpr double kDefaultCeilingDbfs = -10.0;
    // A take this clear needs no louder sweep; the microphone's peak is kept under kPeakDbfs.
    static constexpr double kWantedSnrDb = 40.0, kPeakDbfs = -6.0;
    static constexpr int kMaxTakes = 3; // per output
    // What a take records past the sweep: the first takes the whole response's length; once the
    // run has seen how late the sound arrives (the devices' latency, the farthest speaker), the
    // later ones that and enough for the bass and the room's decay after it.
    static constexpr double kFirstTailSeconds = TakeAnalysis::kResponseSeconds,
                            kMinTailSeconds = 0.3, kAfterArrivalSeconds = 0.25,
                            kMaxTailSeconds = TakeAnalysis::kLongestLagSeconds;
};

class MeasureRun : public QObject
{
    Q_OBJECT
public:
    // Every output of the amplifier playing together, for the whole system's response.
    static constexpr int kAllOutputs = -1;
    // A take of settings.groups[k] playing together.
    static constexpr int group(int k) { return -2 - k; }
    static constexpr int groupIndex(int take) { return -2 - take; }
    static constexpr bool isGroup(int take) { return take <= -2; }

    // A tweeter plays a sweep only behind a high-pass at least this high: the sweep's bass
    // would destroy it.
    static constexpr double kMinTweeterHighPassHz = 1000.0;
    // Why playing a sweep through these outputs of `p` (from 0, or kAllOutputs for every
    // output of `count`), with output `reference` (-1 none) playing the acoustic reference,
    // would harm a speaker or cannot work; "" when it is safe.
    static QString unsafe(const gcsx_param &p, int count, const QList<int> &outputs, int reference);

    // Why a signal cannot be played into analog input `input` (from 1) through these outputs
    // now: no amplifier, a digital source, no such input, a speaker it would harm (unsafe()),
    // an interrupted run's solo still held; "" when it can.
    static QString cannotPlay(dspctrlservice *service, int count, const QList<int> &outputs,
                              int input, int reference);

    MeasureRun(dspctrlservice &service, int outputs, QObject *parent = nullptr);
    // What timedBy() means, for output `reference` so named: why no loopback times the run
    // (the two recording channels mixed into one, when they were), and which speaker does.
    QString timedByText(const QString &reference) const;
    ~MeasureRun() override;

    // Measures `outputs` (from 0, or kAllOutputs) in turn through `audio` (which outlives the
    // run); false with the reason when it cannot start (nothing else is done then).
    bool start(const QList<int> &outputs, const MeasureRunSettings &settings, AudioBackend &audio,
               QString *error);
    // Stops as soon as it can; finished(true) follows and every output is given back.
    void cancel();
    bool running() const { return m_running; }
    // Every output as it was before the first solo. False when the amplifier did not take it
    // all; the rest is owed (and tried again by the next restore or start).
    bool restore();
    QList<int> owed() const;
    // Gives nothing back any more (the amplifier's way is going away before this object).
    void forget();

signals:
    void measuring(int ci, double levelDbfs);
    // One output done: its take, ok or with the reason; `levelDbfs` it was played at.
    void taken(int ci, const TakeResult &result, double levelDbfs);
    void finished(bool cancelled);
    // No recording channel carried a loopback: output `reference` (from 0) plays the timing
    // reference from now on, as settings.reference would.
    void timedBy(int reference);

private:
    struct Pending {
        int ci;
        double levelDbfs;
    };
    // What one output's takes gave so far.
    struct Outcome {
        int takes = 0;
        bool replayed = false;   // played again after a dropout
        bool lengthened = false; // played again longer for the devices' latency
        bool quieter = false;    // played again quieter after clipping
        bool retimed = false;    // played again timed by a speaker, for want of a loopback
        TakeResult best;         // the clearest take
        double bestLevel = 0;
    };
    // What a take needs analysed, made on this thread.
    struct Take;

    void next();
    void play(int ci, double levelDbfs);
    void recorded(const std::shared_ptr<Take> &take);
    void played(int ci, double levelDbfs, const TakeResult &result, double peakDbfs);
    int findLoopback(const Sweep &sweep, const std::vector<std::vector<float>> &recorded,
                     bool *proven);
    int fallbackReference(const QList<int> &played, bool mutesAsLeft) const;
    void finish();
    void join();
    std::shared_ptr<const Sweep> sweepAt(double levelDbfs);

    QPointer<dspctrlservice> m_service;
    AudioBackend *m_audio = nullptr;
    int m_outputs;
    MeasureRunSettings m_settings;
    std::unique_ptr<OutputSolo> m_solo;
    std::thread m_worker;                // the take playing
    std::vector<std::thread> m_analyses; // of the takes recorded, joined when the run ends
    std::atomic<bool> m_cancelled{false}, m_switched{false};
    std::atomic<int> m_foundLoopback{0}; // the channel found, once found
    bool m_running = false;
    bool m_playing = false;
    int m_analysing = 0; // analyses not reported yet
    QList<Pending> m_queue;
    int m_fallbackReference = -1; // the speaker that times the run if there is no loopback
    bool m_channelsMixed = false; // ... because the recording channels carried one sound
    QHash<int, Outcome> m_outcomes;
    // The sweep of the last level played: every output's first take shares it.
    std::shared_ptr<const Sweep> m_sweep;
    double m_latestLag = -1; // the latest arrival in a recording so far (s), -1 before the first
};
