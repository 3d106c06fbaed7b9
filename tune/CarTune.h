// The car tune in one run: every chosen output measured alone at the listening position; its
// EQ fitted to the target by the match and its volume set so that all stand at the level of the
// quietest as it plays over their own bands (cutting the louder only); its delay set so that the
// direct sounds arrive together, then each crossover and each left/right pair brought to sum as
// close to ideal as delay and the phase switch allow (which also finds a speaker wired the
// wrong way round). Once sent, every output, every pair and the whole system are measured again:
// what the report calls "after" is measured, not computed. Crossovers, the master volume and
// the mutes are never changed, and no volume is ever raised. What was sent is given back on
// cancel or on an error (and, through the journal of temporary changes, after anything that
// ends the program), and what the amplifier then holds is read back; the window offers the
// result as a proposal.
#pragma once

#include "EqMatch.h"
#include "MeasureRun.h"
#include "PairSum.h"
#include "TuneState.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class AudioBackend;
class dspctrlservice;

struct CarTuneOptions {
    QList<int> outputs; // from 0; empty: every output with a speaker position
    bool align = true, levels = true, eq = true;
    bool dryRun = false; // measure and propose, send nothing
    Measurement target;  // the response aimed at (flat when empty)
    QString targetName = QStringLiteral("flat");
    MatchOptions match;
    MeasureRunSettings measure;
    // Where the microphone stands in turn (1: one place). Every output is measured at each;
    // the run asks for each move (CarTune::moveMicrophone) and goes on once told.
    int positions = 1;
    static constexpr int kMaxPositions = 16;
};

struct OutputTune {
    int ci = 0;       // from 0
    QString position; // "FL TW"
    bool measured = false;
    QString error;
    double arrivalBefore = std::nan(""), arrivalAfter = std::nan(""); // ms, as measured
    // When the direct sound arrives, the amplifier's own filters taken out (ms).
    double soundBefore = std::nan("");
    double delayBefore = 0, delaySet = 0;   // ms
    float phaseBefore = 0, phaseSet = 0;    // the phase switch (0 or 180)
    double volumeBefore = 0, volumeSet = 0; // dB
    int bandsUsed = 0;
    double rmsBefore = std::nan(""), rmsAfter = std::nan(""); // dB from the target
    std::vector<double> dips; // cancellations the EQ left alone (Hz)
    // Where it stays more than the tolerance off its target after the tune, the cancellations
    // aside: a limit the report names.
    struct Limit {
        double lo, hi, worstHz, worstDb;
    };
    std::vector<Limit> limits;
    double lateMs = 0; // still arriving this much after the rest: the delay's limit
    int positions = 1; // the microphone positions it was measured at
    // The most its measurements differ between positions over its band (1/6 octave, dB).
    double spreadDb = std::nan("");
    bool miswired = false; // its sound came turned over: its wiring is to be checked
    QStringList notes;
    Measurement response; // as measured, through the channel as it was
    Measurement speaker;  // the same with the channel's EQ, crossovers and volume taken out
    Measurement after;    // as measured once the tune was sent
    bool flipped() const { return phaseSet != phaseBefore; }
};

// A crossover or a left/right pair, and how it sums against its ideal (the two magnitudes
// added), worst and mean over the band where the two meet, 1/6 octave.
struct PairTune {
    int a = 0, b = 0; // outputs from 0
    bool sameBand = false;
    double hz = 0, lo = 0, hi = 0; // where they meet (Hz)
    double worstBefore = std::nan(""), meanBefore = std::nan("");
    double worstAfter = std::nan(""), meanAfter = std::nan(""); // as measured after
    // The two alone and their sum, as measured after (each at the level music reaches it
    // with), and the ideal; and the sum as it was before, from the takes of the two alone.
    Measurement playedA, playedB, sum, ideal, sumBefore;
};

// What the report's header names, so that a report handed over says what it was taken with.
struct TuneHeader {
    QString amplifier, serial; // the model as the unit names it, its serial number ("" none)
    QDateTime when;            // the run's start
    QString microphone;        // its calibration file and sensitivity, or that it had none
    QString timing;            // the timing reference, as the run found it
    QString sweep;             // its length, rate and levels
    QString positions;         // the microphone's positions, when more than one

    static TuneHeader of(const MeasureRunSettings &settings, const QString &amplifier,
                         const QString &serial, const QDateTime &when);
    // The reference as one take found it (a loopback's channel, a speaker's sound).
    static QString timingOf(const TakeResult &taken);
};

struct CarTuneReport {
    bool ok = false, cancelled = false;
    QString error;
    TuneHeader header;
    QString targetName;
    bool aligned = true, levelled = true, equalised = true; // the steps the run was asked for
    bool proposed = false; // a dry run: nothing was sent, nothing measured after
    bool undone = false;   // applied, then undone: the amplifier no longer plays it
    std::vector<OutputTune> outputs;
    std::vector<PairTune> pairs;
    Measurement system;             // every output playing, after the tune
    std::vector<double> systemDips; // its cancellations (Hz)
    QStringList notes;              // about the whole system (cancellations)
    // After a run that did not finish: what the amplifier holds, as read back from it.
    QString holds;

    // The report as Markdown: the verdict first (what was done, how close the car now is, what
    // needs the installer's hands), then the table per output and the notes, with the numbers.
    QString toMarkdown() const;
    QString verdict() const;
    // "Car tune: 12 outputs", the undo step's name.
    QString stepText() const;
};

class CarTune : public QObject
{
    Q_OBJECT
public:
    // An output's level is taken where its crossovers pass within 1 dB of their peak, inside
    // what a car's measurement holds reliably.
    static constexpr double kLevelBandDb = 1.0, kLevelLoHz = 30.0, kLevelHiHz = 16000.0;
    static PassBand levelBand(const gcsx_chn &channel);
    // How far (dB, 1/6 octave) an output may stay off its target, shaped by its crossovers,
    // wherever they pass more than -6 dB, less what a measurement may be off the truth (so a
    // stretch the report does not name is within the tolerance in the car, not only on paper);
    // a named cancellation covers this much either side.
    static constexpr double kToleranceDb = 1.5, kMeasureMarginDb = 0.3, kDipOctaves = 1.0 / 6.0;
    using Limit = OutputTune::Limit;
    // The stretches where `response` (through `channel`) stays off the target.
    static std::vector<Limit> residual(const Measurement &response, const gcsx_chn &channel,
                                       const Measurement &target, const std::vector<double> &dips);

    // Dips left alone, as the report names them: "176 Hz (9.2 dB deep; outputs 3, 5 play
    // there)", how deep against what lies a third of an octave either side (1/12 octave), the
    // deepest kDipsNamed by frequency and how many more; `playing` (may be empty) says who
    // plays at a frequency (outputs from 1).
    static constexpr int kDipsNamed = 5;
    // With `playing`, only dips this deep where two outputs or more play count.
    static constexpr double kCancelDb = 3.0;
    static QString dipText(const Measurement &m, const std::vector<double> &hz,
                           const std::function<QList<int>(double)> &playing);

    // "output 4 (FR MR)": an output as the tune's texts name it.
    static QString outputName(const gcsx_param &p, int ci);

    CarTune(dspctrlservice &service, int outputs, QObject *parent = nullptr);
    ~CarTune() override;

    // Why the run cannot start on these outputs (from 0) of `p`, or "": two outputs on one
    // speaker position, no position assigned, a tweeter without a high-pass at 1 kHz or above.
    static QString problem(const gcsx_param &p, const QList<int> &outputs);
    // The outputs a run takes when none are named: every output with a speaker position.
    static QList<int> assignedOutputs(const gcsx_param &p, int outputs);

    bool start(const CarTuneOptions &options, AudioBackend &audio, QString *error);
    // Stops as soon as it can, gives back what was sent and lifts the solo; finished follows.
    void cancel();
    // The microphone stands where moveMicrophone asked: the run goes on.
    void microphoneMoved();
    bool waitingForMicrophone() const { return m_waiting; }
    bool running() const { return m_running; }
    const CarTuneReport &report() const { return m_report; }
    // The tune as it was before the run and as the run left it (equal after a dry run).
    const TuneState &before() const { return m_before; }
    const TuneState &after() const { return m_after; }
    // The installer keeps what the run sent (norva-ctl once it is done, the window's Apply):
    // nothing of it is given back after an interruption any more.
    void keep();
    // The outputs the amplifier holds as before the run again (a proposal discarded) are no
    // longer owed.
    void settle();

signals:
    void progress(const QString &text, int done, int total);
    void finished(bool ok);
    // The run waits for the microphone to stand at `position` (from 0, of `count`; `text`
    // says so in words) and goes on at microphoneMoved(). After the last it asks for the
    // first again, where the rest is measured.
    void moveMicrophone(int position, int count, const QString &text);

private:
    void measured(int ci, const TakeResult &result, double levelDbfs);
    void measuringDone(bool cancelled);
    // The next position asked for; false when every position is in (and the microphone back
    // at the first).
    bool askNextPosition();
    // Each output's level and EQ from every position: the power average's broad trend, and of
    // the finer detail only what every position agrees on (a dip that moves with the
    // microphone is not boosted, a peak at every position is cut).
    void averagePositions();
    QString positionText(int position) const;
    void systemDone(bool cancelled);
    bool compute(QString *error);
    // The delays and phase switches, from the direct sounds and then the pairs' sums.
    bool align(QString *error);
    // The pairs' sums as measured after the tune, against the ideal from the outputs' takes.
    void judgePairs();
    // An output's response as the run measured it, complex, at the gain music reaches it with.
    PairSum::Response heard(const OutputTune &o, const Measurement &m, double arrivalMs,
                            const gcsx_param &p) const;
    OutputTune *tuneOf(int ci);
    // Sends what differs from the working copy, or from `wasSent` (a tune that was sent, maybe
    // in part) when one is given.
    bool send(const TuneState &to, QString *error, const TuneState *wasSent = nullptr);
    void end(bool ok, const QString &error = QString());
    // "The amplifier holds what it had before the tune." or which outputs it holds changed.
    QString readBack();

    QPointer<dspctrlservice> m_service; // may go before this object at exit
    int m_count;                        // the amplifier's outputs
    std::unique_ptr<MeasureRun> m_run;
    AudioBackend *m_audio = nullptr;
    CarTuneOptions m_options;
    CarTuneReport m_report;
    TuneState m_before{}, m_after{};
    bool m_running = false, m_cancelled = false, m_sent = false, m_final = false;
    std::vector<PairSum::Pair> m_pairs;
    // Each output's take before the tune: its level, clearness and the microphone's peak.
    QHash<int, double> m_levels, m_snr, m_peaks;
    double m_latestLag = -1;
    std::vector<PairSum::Response> m_pairTakes; // per pair, as measured after
    int m_done = 0, m_total = 0;
    // The position the microphone stands at (-1: back at the first after the last) and each
    // output's responses from the positions after the first.
    int m_position = 0;
    bool m_waiting = false;
    QHash<int, std::vector<Measurement>> m_positionTakes;
};
