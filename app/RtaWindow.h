// "Live analyser (RTA)": pink noise through the chosen outputs and the microphone's spectrum
// drawn live in fractional-octave bands, with the target over it and a trace held to compare
// against. The window leaves the main window free: an EQ band, a level or a delay edited there
// is heard here within a second (the average starts again at each change). Everything edited
// while the noise plays becomes one undo step once it stops.
#pragma once

#include "AudioBackend.h"
#include "LiveRta.h"
#include "Measurement.h"
#include "SweepFields.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class ChannelMeasurements;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class SumView;
class TuneHistory;
class dspctrlservice;

class RtaWindow : public QDialog
{
    Q_OBJECT
public:
    RtaWindow(dspctrlservice *service, TuneHistory *history, ChannelMeasurements *measurements,
              std::function<std::unique_ptr<AudioBackend>()> audio, QWidget *parent = nullptr);
    ~RtaWindow() override;

    // Lists the outputs and the audio devices again (not while the noise plays).
    void refresh();
    // Plays the noise through the checked outputs; false (with the reason shown) when it
    // cannot start.
    bool start();
    // Stops the noise and gives every output back.
    void stop();
    bool running() const { return m_rta && m_rta->running(); }
    // Keeps the live trace as it is now, to compare with; clearHeld() lets it go.
    void hold();
    void clearHeld();

    QListWidget *outputList() const { return m_outputs; }
    QComboBox *resolutionBox() const { return m_resolution; }
    QComboBox *averagingBox() const { return m_averaging; }
    QComboBox *microphoneBox() const { return m_microphone; }
    SumView *view() const { return m_view; }
    QString status() const;
    LiveRta *analyser() const { return m_rta.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Esc too: the noise never plays on behind a window put away.
    void done(int result) override;

private:
    void draw();
    void viewChanged();
    void setRunning(bool on);
    // "Every output is back as it was", or which outputs the amplifier still owes.
    QString givenBack() const;

    QPointer<dspctrlservice> m_service;
    QPointer<TuneHistory> m_history;
    ChannelMeasurements *m_measurements;
    std::function<std::unique_ptr<AudioBackend>()> m_makeAudio;
    std::unique_ptr<AudioBackend> m_audio;
    std::unique_ptr<LiveRta> m_rta;
    Measurement m_held;
    Measurement m_target; // the first output's target curve

    SweepFields m_fields;
    QListWidget *m_outputs;
    QComboBox *m_resolution, *m_averaging, *m_microphone;
    SumView *m_view;
    QLabel *m_status;
    QPushButton *m_start, *m_stop, *m_hold, *m_clearHeld;
};
