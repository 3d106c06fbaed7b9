// "Measure...": each chosen output measured through the amplifier, one after another, with a
// sweep played on one audio device and recorded on another. The window stays responsive: the
// take plays and is analysed on a worker thread while the outputs are soloed from this one.
// Each result becomes that output's measurement on the EQ graph, with its arrival time and
// signal-to-noise ratio in the table. Cancel stops at once and gives every mute back.
#pragma once

#include "AudioBackend.h"
#include "OutputSolo.h"
#include "Sweep.h"
#include "TakeAnalysis.h"

#include <QDialog>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class ChannelMeasurements;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TuneHistory;
class dspctrlservice;

class MeasureWindow : public QDialog
{
    Q_OBJECT
public:
    MeasureWindow(dspctrlservice *service, TuneHistory *history, ChannelMeasurements *measurements,
                  std::function<std::unique_ptr<AudioBackend>()> audio, QWidget *parent = nullptr);
    ~MeasureWindow() override;

    // Lists the outputs (by speaker position) and the audio devices again.
    void refresh();
    // Measures the checked outputs; false (with the reason shown) when it cannot start.
    bool start();
    void cancel();
    bool running() const { return m_solo != nullptr; }

    QListWidget *outputList() const { return m_outputs; }
    QTableWidget *resultTable() const { return m_table; }
    QPushButton *measureButton() const { return m_measure; }
    QComboBox *timingBox() const { return m_timing; }
    // The microphone's calibration file ("" none); false with the reason shown.
    bool setCalibration(const QString &path);
    QString status() const;
    // Where a measured output's response is kept (and remembered by the graph's settings).
    static QString resultPath(int output);

signals:
    void runFinished(bool allMeasured);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void next();
    void taken(int ci, bool played, const QString &error, const TakeResult &result);
    void finish(const QString &text);
    void join();

    // Both belong to the main window, which may take them down before this window at exit.
    QPointer<dspctrlservice> m_service;
    QPointer<TuneHistory> m_history;
    ChannelMeasurements *m_measurements;
    std::function<std::unique_ptr<AudioBackend>()> m_makeAudio;
    std::unique_ptr<AudioBackend> m_audio;
    std::unique_ptr<OutputSolo> m_solo;
    std::unique_ptr<OutputSolo> m_owed; // a solo the amplifier has not taken back yet
    std::thread m_worker;
    std::atomic<bool> m_cancelled{false};
    Sweep m_sweep;
    QList<int> m_queue; // outputs (from 0) still to measure
    int m_total = 0, m_done = 0, m_measured = 0, m_loopback = 2;
    int m_reference = -1; // the acoustic reference output (from 0), or -1: a loopback
    AcousticPlan m_plan;
    std::atomic<bool> m_switched{true};

    QListWidget *m_outputs;
    QComboBox *m_playback, *m_record, *m_timing;
    QSpinBox *m_input;
    QDoubleSpinBox *m_seconds, *m_level, *m_sensitivity;
    QPushButton *m_calButton;
    Microphone m_mic;
    QProgressBar *m_progress;
    QLabel *m_status;
    QTableWidget *m_table;
    QPushButton *m_measure, *m_cancel;
};
