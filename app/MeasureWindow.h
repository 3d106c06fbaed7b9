// "Measure...": each chosen output measured through the amplifier, one after another, with a
// sweep played on one audio device and recorded on another. The window stays responsive: the
// take plays and is analysed on a worker thread while the outputs are soloed from this one.
// Each result becomes that output's measurement on the EQ graph, with its arrival time and
// signal-to-noise ratio in the table. Cancel stops at once and gives every mute back.
#pragma once

#include "AudioBackend.h"
#include "MeasureRun.h"
#include "SweepFields.h"
#include "TakeAnalysis.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>

class ChannelMeasurements;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class ImpulseView;
class QTabWidget;
class SumPanel;
class SumView;
class TuneHistory;
class dspctrlservice;

class MeasureWindow : public QDialog
{
    Q_OBJECT
public:
    MeasureWindow(dspctrlservice *service, TuneHistory *history, ChannelMeasurements *measurements,
                  std::function<std::unique_ptr<AudioBackend>()> audio, QWidget *parent = nullptr);
    ~MeasureWindow() override;
    // Ends a run at once and gives every output back (the program is closing); the window
    // itself stays, as a dialog of it may still be open.
    void giveBack();

    // Lists the outputs (by speaker position) and the audio devices again.
    void refresh();
    // Measures the checked outputs; false (with the reason shown) when it cannot start.
    bool start();
    void cancel();
    bool running() const { return m_run && m_run->running(); }

    QListWidget *outputList() const { return m_outputs; }
    QTableWidget *resultTable() const { return m_table; }
    QPushButton *measureButton() const { return m_measure; }
    QSpinBox *positionsBox() const { return m_positions; }
    QPushButton *continueButton() const { return m_continue; }
    QComboBox *timingBox() const { return m_sweep.timing; }
    ImpulseView *impulseView() const { return m_impulse; }
    ImpulseView *energyView() const { return m_energy; }
    SumPanel *sumPanel() const { return m_sum; }
    SumView *phaseView() const { return m_phase; }
    SumView *groupDelayView() const { return m_groupDelay; }
    QTabWidget *views() const { return m_views; }
    // The microphone's calibration file ("" none); false with the reason shown.
    bool setCalibration(const QString &path);
    QString status() const;
    // Where a measured output's response is kept (and remembered by the graph's settings).
    static QString resultPath(int output);
    // Writes an output's measurement (from 0) there: a link planted in its place is replaced,
    // a linked folder refused.
    static bool saveResult(int ci, const Measurement &speaker, QString *error);

signals:
    void runFinished(bool allMeasured);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Esc too: a window put away ends its run, as one closed does.
    void done(int result) override;

private:
    void taken(int ci, const TakeResult &result, double levelDbfs);
    void finished(bool cancelled);
    // The run at the next microphone position, once the installer has moved it.
    void nextPosition();
    // Every position measured: each output's response their power mean.
    void averagePositions();
    void endRun(bool cancelled);
    void showImpulse(int row);
    // The sum view's choice for output `ci`, as one undo step.
    void sendSum(int ci, double delayMs, float phase);

    // Both belong to the main window, which may take them down before this window at exit.
    QPointer<dspctrlservice> m_service;
    QPointer<TuneHistory> m_history;
    ChannelMeasurements *m_measurements;
    std::function<std::unique_ptr<AudioBackend>()> m_makeAudio;
    std::unique_ptr<AudioBackend> m_audio;
    // Kept between runs: what the amplifier has not taken back yet is owed by it.
    std::unique_ptr<MeasureRun> m_run;
    int m_total = 0, m_done = 0, m_measured = 0;
    QMap<int, TakeResult> m_results; // by table row
    // Several microphone positions: the run's outputs and settings for each, where it stands
    // (from 0), and each output's responses so far with its row in the table.
    QList<int> m_queue;
    MeasureRunSettings m_settings;
    int m_position = 0, m_positionCount = 1;
    QMap<int, std::vector<Measurement>> m_taken;
    QMap<int, int> m_rowOf;
    int m_incomplete = 0; // outputs a later position did not measure

    QListWidget *m_outputs;
    SweepFields m_sweep;
    QProgressBar *m_progress;
    QLabel *m_status;
    QTableWidget *m_table;
    ImpulseView *m_impulse, *m_energy;
    SumPanel *m_sum;
    SumView *m_phase, *m_groupDelay;
    QTabWidget *m_views;
    QSpinBox *m_positions;
    QPushButton *m_measure, *m_continue, *m_cancel;
};
