// The live analyser: periodic pink noise played into the amplifier through the chosen outputs
// (soloed as for a sweep, every output given back however it ends), the microphone heard as a
// stream and analysed a quarter of a period at a time, so the spectrum moves several times a
// second. When the amplifier's settings change (an EQ band, a level, a delay edited in the main
// window) the average starts again from the first period heard wholly after the change.
#pragma once

#include "AudioBackend.h"
#include "Measurement.h"
#include "OutputSolo.h"
#include "Rta.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class dspctrlservice;

struct LiveRtaSettings {
    QString playback, record; // device names; "" the default
    double sampleRate = 48000;
    int input = 1;             // the analog input (from 1) the playback is wired to
    QList<int> outputs;        // from 0: one alone, or several at the gain music reaches them with
    double levelDbfs = -30;    // the noise's peak
    double ceilingDbfs = -10;  // never above this
    int fraction = 6;          // 1/N octave
    int averages = 4;          // periods, or RtaAverage::kInfinite
    int microphoneChannel = 1; // the recording channel (from 1) the microphone is on
    Measurement calibration;   // the microphone's response, taken out
    double sensitivityDbfs = std::nan(""); // at 94 dB SPL: the spectrum then reads dB SPL
};

class LiveRta : public QObject
{
    Q_OBJECT
public:
    LiveRta(dspctrlservice &service, int outputs, QObject *parent = nullptr);
    ~LiveRta() override;

    // Solos the outputs and starts the stream through `audio` (which outlives the analyser);
    // false with the reason when it cannot (nothing is changed then).
    bool start(const LiveRtaSettings &settings, AudioBackend &audio, QString *error);
    // Ends the stream and gives every output back; false when the amplifier did not take it
    // all (the rest is owed, and tried again by the next stop or start).
    bool stop();
    bool running() const { return m_running; }
    QList<int> owed() const { return m_solo ? m_solo->owed() : QList<int>(); }

    // Another resolution or averaging: the average starts again.
    void setView(int fraction, int averages);
    // Starts the average again from the first period heard whole once the change has had
    // time to reach the amplifier and pass the devices' buffers (kSettleSeconds).
    void restart();
    static constexpr double kSettleSeconds = 0.2;

    // The latest average (dB against the noise, the microphone's calibration taken out); empty
    // before the first period.
    Measurement spectrum() const;
    // How many periods of the noise the average spans now.
    int periods() const;
    // The loudest sample of the last period heard (dBFS).
    double peakDbfs() const;
    const LiveRtaSettings &settings() const { return m_settings; }

signals:
    // A new average is ready (at most a few times a second).
    void updated();
    // The stream broke off (`why`), and every output was given back as far as the amplifier
    // took it.
    void failed(const QString &why);

private:
    void heard(const float *frames, size_t count, bool afterGap);
    void ended(const QString &why);
    void watch();
    void join();
    void makeAverage(); // with m_lock held

    QPointer<dspctrlservice> m_service;
    int m_outputs;
    AudioBackend *m_audio = nullptr;
    LiveRtaSettings m_settings;
    std::unique_ptr<OutputSolo> m_solo;
    PinkNoise m_noise;
    std::thread m_worker;
    std::atomic<bool> m_stopping{false}, m_finished{true};
    bool m_running = false;
    QTimer m_watch;      // compares the amplifier's settings with the last seen
    gcsx_param m_seen{}; // what they were

    // Shared with the stream's thread.
    mutable std::mutex m_lock;
    std::unique_ptr<RtaAverage> m_average;
    std::vector<float> m_history; // the last period heard, as a ring
    size_t m_heard = 0;           // frames heard since the last restart
    size_t m_skip = 0;            // frames still to pass before hearing again
    size_t m_sinceAnalysis = 0;
    std::array<float, 4> m_quarterPeaks{}; // of the last period, by quarter
    size_t m_quarter = 0;
    bool m_announced = false; // an update is on its way to this thread
};
