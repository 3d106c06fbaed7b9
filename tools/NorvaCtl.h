// norva-ctl: what an installer or a script does with an amplifier without the window. Built on
// the same service, scene and upgrade code as the window; no protocol code of its own.
#pragma once

#include "AudioBackend.h"
#include "Sweep.h"
#include "TakeAnalysis.h"
#include "gcsx_param.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <cmath>
#include <memory>

class dspctrlservice;
class AudioBackend;

struct MeasureRunSettings;
class CarTune;

// The measuring options that measure and tune share.
struct CtlMeasure {
    QList<int> outputs; // from 1
    QString outDir = QStringLiteral(".");
    SweepSettings sweep;
    double ceiling = std::nan(""); // unset: the default, or the start level when above it
    QString playback, record, calibration, car;
    double sensitivity = std::nan("");
    AudioChoice audio = AudioChoice::ByAmplifier;
    int loopbackChannel = 0; // the recording channel wired to the playback; 0: found
    int reference = 0;       // an acoustic reference: this output (from 1) plays first
    int input = 0;           // the analog input the playback is wired to (from 1); 0: default
    double rate = 0;         // the sweep's sample rate; 0: the recording device's own
};
class mScenesManager_com;
class QTimer;

class NorvaCtl
{
public:
    enum Exit { Ok = 0, DeviceError = 1, UsageError = 2, Differ = 3 };

    explicit NorvaCtl(QStringList args);
    ~NorvaCtl();
    int run();

private:
    int usage(const QString &command = QString());
    int fail(int code, const QString &message);
    int connectAndSync();
    // After the read: what an interrupted measurement or tune left on the amplifier is given
    // back (or, for a command that only reads, named).
    int recoverInterrupted();
    int cmdRecover();
    // Why no amplifier could be opened: none there, or another program holds it.
    QString notFound() const;
    int checkSlot(const QString &text, int *idx);

    int cmdInfo();
    int cmdDump(const QStringList &a);
    int cmdScene(const QStringList &a);
    int cmdBackup(const QStringList &a);
    int cmdRestore(const QStringList &a);
    int cmdShow(const QStringList &a);
    int cmdCurve(const QStringList &a);
    int cmdDiff(const QStringList &a);
    int cmdMatch(const QStringList &a);
    int cmdEq(const QStringList &a);
    int cmdAudio(const QStringList &a);
    int cmdMeasure(const QStringList &a);
    int cmdAlign(const QStringList &a);
    int cmdTune(const QStringList &a);
    int cmdRta(const QStringList &a);
    // The tune's measurements and report as files in `dir` (norva-ctl tune --out).
    bool writeTuneFiles(const QString &dir, const CarTune &tune);
    // One measuring option at a[i] (i moves past its value): 1 taken, 0 not one, -1 refused
    // (and said).
    int parseMeasureOption(const QStringList &a, int &i, CtlMeasure *o);
    // The outputs named ("3", "5": from 1, each once) into `outputs`; a word that is none is
    // refused.
    int outputsFrom(const QStringList &words, QList<int> *outputs);
    // --positions N and --positions-wait S at a[i], as parseMeasureOption takes its options.
    int parsePositionsOption(const QStringList &a, int &i, int *positions, double *wait);
    // Two measured outputs summed, from 1 (measure --sum A,B): how far their sum lies from
    // the two in phase where they meet, and as tried with B at `tryDelayMs` (NaN: as it is)
    // and inverted when `invert`; the sum as tried written to `dir`.
    struct SumAsked {
        int a = 0, b = 0;
    };
    int parseSumOption(const QStringList &a, int &i, QList<SumAsked> *sums, double *tryDelayMs,
                       bool *invert);
    int reportSums(const QList<SumAsked> &sums, const QHash<int, TakeResult> &takes,
                   double tryDelayMs, bool invert, const QString &dir);
    // Says `text` and waits for Enter, or `seconds` when not negative; false when there is no
    // Enter to come (the input closed) or a signal came. It leaves no signal handler set.
    bool waitForMove(const QString &text, double seconds);
    // The audio to measure through and the run's settings; before the amplifier is read.
    int prepareMeasure(CtlMeasure &o, MeasureRunSettings *settings,
                       std::unique_ptr<AudioBackend> *audio);
    // What the microphone's calibration file says of it, as measure and rta print it.
    void sayMicrophone(const Microphone &microphone);
    // After the read: the chosen outputs exist and the source is one a sweep reaches.
    int checkMeasurable(const QList<int> &outputs);
    std::unique_ptr<AudioBackend> audioBackend(AudioChoice choice, const QString &carPath,
                                               QString *error);
    // Sends the filters of a channel that differ from `before` (the amplifier's as read).
    int sendChangedFilters(int ci, const gcsx_chn &before);
    // The other output channels in ci's Link EQ group (from 0), and the send of ci's changed
    // bands to all of them.
    QList<int> linkedEqChannels(int ci) const;
    int sendBandsWithLinked(int ci, const gcsx_chn &before);
    // Reads the amplifier and checks that it has output channel `ch` (from 1).
    int syncWithChannel(int ch);
    int cmdCopy(const QStringList &a);
    int cmdSet(const QStringList &a);
    int cmdUpgrade(const QStringList &a);
    int backUpFirst();
    QString writeFailure(int idx) const;
    int recoverFromLoader(int mode, const QString &path, const QByteArray &image);
    int upgradeFailed(int result, int percent);
    static QString loaderHint(int mode);
    void makeService();
    bool canWrite(const QString &path);
    int runUpgrade(int mode, const QByteArray &image, bool recover);

    bool readFile(const QString &path, QByteArray *out, qint64 maxBytes);
    bool writeFile(const QString &path, const QByteArray &bytes);
    void startProgress(const QString &what);
    void stopProgress();

    QStringList m_args;
    QString m_command;
    bool m_readsOnly = false, m_recovered = false, m_journalUnusable = false;
    std::unique_ptr<dspctrlservice> m_service;
    std::unique_ptr<mScenesManager_com> m_scenes;
    gcsx_param m_synced{}; // the parameter set as the last sync read it
    std::unique_ptr<QTimer> m_progressTimer;
    QString m_progressWhat;
    int m_lastPercent = -1;
};
