// "Car tune...": the whole car measured, aligned, levelled and equalised in one run, with the
// steps and outputs chosen first, progress while it runs and Cancel at any time. The result is a
// proposal: the amplifier already plays it, Apply keeps it as one undo step, Discard (or closing
// the window) gives the amplifier back what it had. The report table shows each output's
// figures, each output's measurement goes onto its graph, and a second page lists each
// crossover and left/right pair with how it sums, the chosen one drawn against its ideal.
#pragma once

#include "AudioBackend.h"
#include "CarTune.h"
#include "SweepFields.h"
#include "VehicleFile.h"

#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <memory>

class ChannelMeasurements;
class QCheckBox;
class QComboBox;
class QAction;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class SumView;
class TuneHistory;
class dspctrlservice;

class CarTuneWindow : public QDialog
{
    Q_OBJECT
public:
    // `showBefore` draws every output as it was before the run beside the result on the graph
    // (nullptr: no more).
    CarTuneWindow(dspctrlservice *service, TuneHistory *history, ChannelMeasurements *measurements,
                  std::function<std::unique_ptr<AudioBackend>()> audio,
                  std::function<void(const gcsx_chn *)> showBefore, QWidget *parent = nullptr);
    ~CarTuneWindow() override;
    // Ends a run and discards a proposal at once, giving the amplifier back what they hold
    // (the program is closing); the window itself stays, as a dialog of it may be open.
    void giveBack();

    // Lists the outputs and the audio devices again.
    void refresh();
    bool start();
    // The microphone's calibration file ("" none): its response is taken out of every take, so
    // the tune does not equalise the microphone into the car. False with the reason shown.
    bool setCalibration(const QString &path);
    void cancel();
    // The proposal kept as one undo step, or given back.
    void apply();
    void discard();
    // The vehicle file: the run's report (or the opened one's), its curves, the tune as
    // scenes and the notes for this car into the folder `dir`; and a folder opened again,
    // shown as its run left it, nothing sent. False with the reason shown.
    bool saveVehicle(const QString &dir);
    bool openVehicle(const QString &path);
    bool running() const { return m_tune && m_tune->running(); }
    bool proposing() const { return m_proposal; }

    QListWidget *outputList() const { return m_outputs; }
    QTableWidget *reportTable() const { return m_table; }
    QTableWidget *pairTable() const { return m_pairs; }
    SumView *sumView() const { return m_sum; }
    QTabWidget *results() const { return m_results; }
    QPushButton *tuneButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *discardButton() const { return m_discard; }
    QSpinBox *positionsBox() const { return m_positions; }
    // Shown while the run waits for the microphone to be moved.
    QPushButton *continueButton() const { return m_continue; }
    QString status() const;
    QPlainTextEdit *carNotes() const { return m_carNotes; }
    // The report shown; one undone since it was applied says so.
    const CarTuneReport *report() const
    {
        return m_opened ? &m_opened->report : m_tune ? &m_shown : nullptr;
    }

signals:
    void runFinished(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finished(bool ok);
    // `onGraph`: each output's measurement onto its graph too (a run's, through the amplifier
    // it was taken on; not an opened file's).
    void showReport(bool onGraph = true);
    // The pair in row `row` of the pairs' table onto the sum view (-1: none).
    void showPair(int row);
    void setRunning(bool on);

    QPointer<dspctrlservice> m_service;
    QPointer<TuneHistory> m_history;
    ChannelMeasurements *m_measurements;
    std::function<std::unique_ptr<AudioBackend>()> m_makeAudio;
    std::function<void(const gcsx_chn *)> m_showBefore;
    std::unique_ptr<AudioBackend> m_audio;
    std::unique_ptr<CarTune> m_tune;
    std::unique_ptr<Vehicle> m_opened; // a vehicle file shown instead of the last run
    CarTuneReport m_shown;             // the last run's report, as it stands since
    int m_appliedAt = -1;              // the undo stack's index once the run was applied
    bool m_proposal = false;

    QComboBox *m_target;
    QCheckBox *m_align, *m_levels, *m_eq;
    SweepFields m_sweep;
    QDoubleSpinBox *m_maxBoost;
    QSpinBox *m_positions;
    QListWidget *m_outputs;
    QProgressBar *m_progress;
    QLabel *m_status;
    QTableWidget *m_table, *m_pairs;
    QTabWidget *m_results;
    SumView *m_sum;
    QPlainTextEdit *m_notes, *m_carNotes;
    QPushButton *m_start, *m_continue, *m_cancel, *m_apply, *m_discard;
    QAction *m_saveVehicle, *m_openVehicle, *m_saveReport;
};
