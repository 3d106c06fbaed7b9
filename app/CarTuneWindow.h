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

#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <functional>
#include <memory>

class ChannelMeasurements;
class QCheckBox;
class QComboBox;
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
    bool running() const { return m_tune && m_tune->running(); }
    bool proposing() const { return m_proposal; }

    QListWidget *outputList() const { return m_outputs; }
    QTableWidget *reportTable() const { return m_table; }
    QTableWidget *pairTable() const { return m_pairs; }
    SumView *sumView() const { return m_sum; }
    QTabWidget *results() const { return m_results; }
    QPushButton *tuneButton() const { return m_start; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *discardButton() const { return m_discard; }
    QString status() const;
    const CarTuneReport *report() const { return m_tune ? &m_tune->report() : nullptr; }

signals:
    void runFinished(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void finished(bool ok);
    void showReport();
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
    bool m_proposal = false;

    QComboBox *m_target;
    QCheckBox *m_align, *m_levels, *m_eq;
    SweepFields m_sweep;
    QDoubleSpinBox *m_maxBoost;
    QListWidget *m_outputs;
    QProgressBar *m_progress;
    QLabel *m_status;
    QTableWidget *m_table, *m_pairs;
    QTabWidget *m_results;
    SumView *m_sum;
    QPlainTextEdit *m_notes;
    QPushButton *m_start, *m_cancel, *m_apply, *m_discard, *m_save;
};
