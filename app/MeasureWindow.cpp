#include "MeasureWindow.h"

#include "CarTune.h"
#include "ChannelMeasurements.h"
#include "EqMatch.h"
#include "FileDialogs.h"
#include "ImpulseAnalysis.h"
#include "ImpulseView.h"
#include "LanguageManager.h"
#include "ParamStore.h"
#include "Phase.h"
#include "ScrollingBody.h"
#include "Smoothing.h"
#include "SumPanel.h"
#include "SumView.h"
#include "TuneHistory.h"
#include "WholeFile.h"
#include "dspctrlservice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

MeasureWindow::MeasureWindow(dspctrlservice *service, TuneHistory *history,
                             ChannelMeasurements *measurements,
                             std::function<std::unique_ptr<AudioBackend>()> audio, QWidget *parent)
    : QDialog(parent), m_service(service), m_history(history), m_measurements(measurements),
      m_makeAudio(std::move(audio)), m_sweep(this)
{
    setWindowTitle(langText("norva.ui.measure"));
    auto *buttons = new QHBoxLayout;
    QVBoxLayout *layout = scrollingBody(this, buttons);
    auto *form = new QFormLayout;
    m_sweep.refused = [this](const QString &why) { m_status->setText(why); };
    m_sweep.addRows(form);
    m_positions = new QSpinBox(this);
    m_positions->setRange(1, CarTuneOptions::kMaxPositions);
    m_positions->setToolTip(langText("norva.ui.measurePositionsTip"));
    form->addRow(langText("norva.ui.positions"), m_positions);
    layout->addLayout(form);
    m_outputs = new QListWidget(this);
    m_outputs->setMaximumHeight(170);
    layout->addWidget(new QLabel(langText("norva.ui.outputsToMeasure"), this));
    layout->addWidget(m_outputs);
    m_progress = new QProgressBar(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    m_table = new QTableWidget(0, 5, this);
    m_table->setHorizontalHeaderLabels({langText("norva.ui.output"), langText("norva.ui.arrivalMs"),
                                        langText("norva.ui.sNDb"), langText("norva.ui.levelDb"),
                                        langText("norva.ui.result")});
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table);
    m_impulse = new ImpulseView(this);
    // Beside the impulse response, two of the outputs summed, their delay and polarity tried.
    m_sum = new SumPanel(this);
    m_views = new QTabWidget(this);
    m_views->addTab(m_impulse, langText("norva.ui.impulseTab"));
    // Its energy over time: the envelope, where a reflection stands out of the ringing.
    m_energy = new ImpulseView(this);
    m_views->addTab(m_energy, langText("norva.ui.energyTab"));
    m_phase = new SumView(this);
    m_phase->setScale({180.0, 360.0, 90.0, QStringLiteral("°"), true});
    m_groupDelay = new SumView(this);
    m_groupDelay->setScale({std::nan(""), 20.0, 5.0, QStringLiteral("ms"), false});
    m_views->addTab(m_phase, langText("norva.ui.phaseTab"));
    m_views->addTab(m_groupDelay, langText("norva.ui.groupDelayTab"));
    m_views->addTab(m_sum, langText("norva.ui.sumTab"));
    layout->addWidget(m_views);
    connect(m_sum, &SumPanel::send, this, &MeasureWindow::sendSum);
    connect(m_table, &QTableWidget::currentCellChanged, this,
            [this](int row) { showImpulse(row); });
    m_measure = new QPushButton(langText("norva.ui.measure"), this);
    m_continue = new QPushButton(langText("norva.ui.continue"), this);
    m_continue->hide();
    m_cancel = new QPushButton(langText("norva.ui.cancel"), this);
    auto *close = new QPushButton(langText("norva.ui.close"), this);
    buttons->addStretch();
    buttons->addWidget(m_measure);
    buttons->addWidget(m_continue);
    buttons->addWidget(m_cancel);
    buttons->addWidget(close);
    m_cancel->setEnabled(false);
    connect(m_measure, &QPushButton::clicked, this, [this] { start(); });
    connect(m_continue, &QPushButton::clicked, this, &MeasureWindow::nextPosition);
    connect(m_cancel, &QPushButton::clicked, this, &MeasureWindow::cancel);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // An amplifier that went away during a run is read again when it comes back; then it gets
    // back the mutes and inputs it still owes (queued: after the window has taken the read).
    if (m_service)
        connect(
            m_service, &dspctrlservice::updateSceneParams, this,
            [this] {
                if (m_run && !m_run->running() && !m_run->owed().isEmpty() && m_run->restore())
                    m_status->setText(langText("norva.ui.everyOutputIsBackAsIt"));
            },
            Qt::QueuedConnection);
    resize(680, openingHeight(this));
    refresh();
}

MeasureWindow::~MeasureWindow()
{
    giveBack();
}

// Can be called more than once: with no run left it only resumes the history. Afterwards running()
// is false, and a later start() would build a new run.
void MeasureWindow::giveBack()
{
    // Every output back, as long as there is still a way to the amplifier.
    if (m_run && !m_service)
        m_run->forget();
    // The run is torn down while the history is still paused, so nothing this sends to the
    // amplifier can become an undo step.
    m_run.reset();
    if (m_history)
        m_history->setPaused(false);
}

// Takes the output's number from 1, not its index: channel index 0 is kept in output-1.txt.
QString MeasureWindow::resultPath(int output)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("measurements/output-%1.txt").arg(output));
}

bool MeasureWindow::saveResult(int ci, const Measurement &speaker, QString *error)
{
    // The folder has to exist before the file is written; if it cannot be made, the write is
    // skipped and error holds the folder's reason.
    const QString path = resultPath(ci + 1);
    return makeOwnFolder(QFileInfo(path).path(), error) &&
           writeOwnFile(path,
                        MeasurementReader::toText(
                            speaker, langText("norva.ui.measurementSource").arg(ci + 1)),
                        error);
}

bool MeasureWindow::setCalibration(const QString &path)
{
    QString error;
    if (!m_sweep.setCalibration(path, &error)) {
        m_status->setText(error);
        return false;
    }
    return true;
}

QString MeasureWindow::status() const
{
    return m_status->text();
}

void MeasureWindow::refresh()
{
    if (running() || !m_continue->isHidden())
        return;
    listOutputs(m_outputs);
    // The acoustic references: a speaker that plays the reference's band (no tweeter, which
    // its bass would harm, and no subwoofer, which does not play it).
    // The reference chosen stays chosen while the list is made anew (removing the item it is
    // would land on another kind of reference).
    const QVariant chosen = m_sweep.timing->currentData();
    while (m_sweep.timing->count() > SweepFields::kLoopbackChoices)
        m_sweep.timing->removeItem(SweepFields::kLoopbackChoices);
    for (int ci = 0; ci < shownOutputs(); ++ci) {
        const int code = working().chn[ci].name_type;
        if (!MeasureRun::unsafe(working(), shownOutputs(), {}, ci).isEmpty())
            continue;
        m_sweep.timing->addItem(langText("norva.ui.acousticReferenceCh12")
                                    .arg(ci + 1)
                                    .arg(code > 0 ? speakerPositionName(code) : QString()),
                                -(ci + 1));
    }
    m_sweep.timing->setCurrentIndex(std::max(0, m_sweep.timing->findData(chosen)));
    m_audio = m_makeAudio ? m_makeAudio() : nullptr;
    QString error;
    if (!m_sweep.listDevices(m_audio.get(), &error)) {
        error[0] = error[0].toUpper();
        m_status->setText(error + QLatin1Char('.'));
        return;
    }
    m_status->setText(langText("norva.ui.audioThrough1").arg(m_audio->name()));
}

bool MeasureWindow::start()
{
    if (running() || !m_continue->isHidden())
        return false;
    const QList<int> queue = checkedOutputs(m_outputs);
    if (queue.isEmpty()) {
        m_status->setText(langText("norva.ui.chooseTheOutputsToMeasure"));
        return false;
    }
    if (const QString why = cannotMeasure(m_audio.get(), m_service); !why.isEmpty()) {
        m_status->setText(why);
        return false;
    }
    MeasureRunSettings settings;
    m_sweep.fill(*m_audio, &settings);
    // A response alone is worth having when nothing can time it (arrivals then unknown).
    settings.untimedAllowed = true;
    QString error;
    if (!m_run) {
        m_run = std::make_unique<MeasureRun>(*m_service, shownOutputs());
        connect(m_run.get(), &MeasureRun::measuring, this, [this](int ci, double level) {
            m_status->setText(
                langText("norva.ui.measuringCh1At2Dbfs").arg(ci + 1).arg(level, 0, 'f', 1));
        });
        connect(m_run.get(), &MeasureRun::taken, this, &MeasureWindow::taken);
        // The speaker that times the run stays the choice: the next run needs no looking.
        connect(m_run.get(), &MeasureRun::timedBy, this, [this](int reference) {
            m_sweep.timing->setCurrentIndex(
                std::max(0, m_sweep.timing->findData(-(reference + 1))));
            // The later microphone positions time by it too, without looking again.
            m_settings.reference = reference;
            m_status->setText(
                m_run->timedByText(outputLabel(reference, working().chn[reference].name_type)));
        });
        connect(m_run.get(), &MeasureRun::finished, this, &MeasureWindow::finished);
    }
    // Whatever was edited before is a step of its own; the solo is none.
    if (m_history) {
        m_history->checkpoint();
        m_history->setPaused(true);
    }
    // The microphone starts where a run begins, at the first position.
    m_audio->microphoneMoved(0);
    if (!m_run->start(queue, settings, *m_audio, &error)) {
        if (m_history)
            m_history->setPaused(false);
        error[0] = error[0].toUpper();
        m_status->setText(error + QLatin1Char('.'));
        return false;
    }
    m_table->setRowCount(0);
    m_results.clear();
    m_sum->clear();
    for (ImpulseView *v : {m_impulse, m_energy})
        v->setImpulse({}, 0, 0, QString());
    for (SumView *v : {m_phase, m_groupDelay})
        v->setCurves({}, 0, 0, QString());
    m_queue = queue;
    m_settings = settings;
    m_position = 0;
    m_incomplete = 0;
    m_positionCount = m_positions->value();
    m_taken.clear();
    m_rowOf.clear();
    m_positions->setEnabled(false);
    m_total = queue.size();
    m_done = m_measured = 0;
    m_progress->setRange(0, m_total);
    m_progress->setValue(0);
    m_measure->setEnabled(false);
    m_cancel->setEnabled(true);
    return true;
}

void MeasureWindow::taken(int ci, const TakeResult &r, double levelDbfs)
{
    if (m_position > 0) {
        // A later position: its response is kept for the mean, the row says how far it got.
        const int row = m_rowOf.value(ci, -1);
        if (row < 0)
            return;
        if (r.ok && m_taken.value(ci).size() == size_t(m_position))
            m_taken[ci].push_back(r.response);
        m_table->setItem(
            row, 4,
            new QTableWidgetItem(
                r.ok
                    ? langText("norva.ui.positionMeasured").arg(m_position + 1).arg(m_positionCount)
                    : r.error));
        return;
    }
    ++m_done;
    m_progress->setValue(m_done);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, 0, new QTableWidgetItem(outputLabel(ci, working().chn[ci].name_type)));
    QString result = r.ok ? langText("norva.ui.measuredAt").arg(levelDbfs, 0, 'f', 1) : r.error;
    if (r.ok) {
        QString why;
        // The graph and the match take a measurement for the speaker alone and put the
        // channel's EQ and crossovers on it themselves: what the channel did is taken out.
        const gcsx_chn &channel = working().chn[ci];
        const Measurement speaker = EqMatch::unprocessed(r.response, channel, channel.volOut);
        if (saveResult(ci, speaker, &why) && m_measurements->load(ci, resultPath(ci + 1), &why)) {
            ++m_measured;
            m_table->setItem(row, 1,
                             new QTableWidgetItem(r.arrivalUnknown
                                                      ? QStringLiteral("—")
                                                      : QString::number(r.arrivalMs, 'f', 3)));
            m_table->setItem(row, 2, new QTableWidgetItem(QString::number(r.snrDb, 'f', 1)));
            // How loud the output plays over its own band, as measured: the speakers of one
            // run compare at a glance (dB SPL with the microphone's sensitivity).
            const PassBand band = passBand(channel);
            const double level =
                EqMatch::meanLevel(smoothed(r.response, Smoothing{3}), band.lo, band.hi);
            m_table->setItem(row, 3, new QTableWidgetItem(QString::number(level, 'f', 1)));
            m_results.insert(row, r);
            m_taken[ci] = {r.response};
            m_rowOf[ci] = row;
            // The later positions use the loopback found, without looking again.
            if (r.loopbackChannel &&
                m_settings.loopbackChannel == MeasureRunSettings::kFindLoopback)
                m_settings.loopbackChannel = r.loopbackChannel;
            // Untimed, how it lies in time against the others is unknown: nothing to sum.
            if (!r.arrivalUnknown)
                m_sum->add(ci, r, channel.delay, channel.phase);
            else
                result = langText("norva.ui.measuredUntimed").arg(levelDbfs, 0, 'f', 1);
            m_table->setCurrentCell(row, 0);
        } else {
            result = why;
        }
    }
    m_table->setItem(row, 4, new QTableWidgetItem(result));
}

void MeasureWindow::sendSum(int ci, double delayMs, float phase)
{
    if (running() || !m_history)
        return;
    TuneState t = TuneState::fromStore();
    // In the delay editor's steps: a value it could have set.
    t.param.chn[ci].delay = float(std::round(delayMs * 100.0) / 100.0);
    t.param.chn[ci].phase = phase;
    if (t == TuneState::fromStore())
        return;
    m_history->applyAsStep(t, langText("norva.step.sumSend")
                                  .arg(ci + 1)
                                  .arg(double(t.param.chn[ci].delay), 0, 'f', 2)
                                  .arg(double(phase), 0, 'f', 0));
    m_status->setText(langText("norva.ui.sumSent").arg(ci + 1));
}

void MeasureWindow::showImpulse(int row)
{
    const auto it = m_results.constFind(row);
    if (it == m_results.constEnd() || !m_table->item(row, 0))
        return;
    const QString name = m_table->item(row, 0)->text().trimmed();
    m_impulse->setImpulse(it->impulse, it->sampleRate, it->arrivalMs, name);
    m_energy->setImpulse(ImpulseAnalysis::envelope(it->impulse), it->sampleRate, it->arrivalMs,
                         langText("norva.ui.energyTitle").arg(name));
    // Its phase with the arrival taken out (what the filters and the speaker turn), and how
    // late each frequency comes after the arrival.
    m_phase->setCurves({{phase::wrapped(it->response), name, QColor(90, 180, 255)}}, 0, 0,
                       langText("norva.ui.phaseTitle").arg(name));
    m_groupDelay->setCurves({{phase::groupDelayMs(it->response), name, QColor(120, 220, 140)}}, 0,
                            0, langText("norva.ui.groupDelayTitle").arg(name));
}

void MeasureWindow::finished(bool cancelled)
{
    if (!cancelled && m_position + 1 < m_positionCount && !m_taken.isEmpty()) {
        // Nothing plays while the installer moves the microphone.
        ++m_position;
        const QString name = m_audio ? m_audio->positionName(m_position) : QString();
        const QString where =
            name.isEmpty() ? langText("norva.tune.position").arg(m_position + 1)
                           : langText("norva.tune.positionNamed").arg(m_position + 1).arg(name);
        m_status->setText(langText("norva.tune.moveTo").arg(where).arg(m_positionCount));
        m_continue->show();
        m_continue->setFocus();
        return;
    }
    if (!cancelled && m_positionCount > 1)
        averagePositions();
    endRun(cancelled);
}

void MeasureWindow::nextPosition()
{
    if (!!m_continue->isHidden() || !m_run)
        return;
    m_continue->hide();
    if (m_audio)
        m_audio->microphoneMoved(m_position);
    // The outputs the first position measured, each again.
    QList<int> again;
    for (int ci : m_queue)
        if (m_rowOf.contains(ci))
            again << ci;
    QString error;
    if (!m_audio || !m_run->start(again, m_settings, *m_audio, &error)) {
        endRun(true);
        error[0] = error[0].toUpper();
        m_status->setText(error + QLatin1Char('.'));
    }
}

void MeasureWindow::averagePositions()
{
    m_incomplete = 0;
    for (auto it = m_taken.constBegin(); it != m_taken.constEnd(); ++it) {
        const int ci = it.key(), row = m_rowOf.value(ci, -1);
        if (row < 0)
            continue;
        // Its row says which position failed; its measurement stays the first position's.
        if (int(it.value().size()) < m_positionCount) {
            ++m_incomplete;
            continue;
        }
        const gcsx_chn &channel = working().chn[ci];
        const Measurement mean = powerAverage(it.value());
        const Measurement speaker = EqMatch::unprocessed(mean, channel, channel.volOut);
        QString why;
        if (!saveResult(ci, speaker, &why) || !m_measurements->load(ci, resultPath(ci + 1), &why)) {
            m_table->setItem(row, 4, new QTableWidgetItem(why));
            continue;
        }
        const PassBand band = passBand(channel);
        const double level = EqMatch::meanLevel(smoothed(mean, Smoothing{3}), band.lo, band.hi);
        m_table->setItem(row, 3, new QTableWidgetItem(QString::number(level, 'f', 1)));
        const double spread =
            spreadDb(it.value(), std::max(band.lo, 30.0), std::min(band.hi, 16000.0));
        m_table->setItem(
            row, 4,
            new QTableWidgetItem(
                langText("norva.ui.positionsMean").arg(m_positionCount).arg(spread, 0, 'f', 1)));
    }
}

void MeasureWindow::endRun(bool cancelled)
{
    m_continue->hide();
    m_positions->setEnabled(true);
    QString said = cancelled ? langText("norva.ui.cancelled")
                             : langText("norva.ui.outputsMeasured").arg(m_measured).arg(m_total);
    if (!cancelled && m_incomplete > 0)
        said += langText("norva.ui.positionsIncomplete").arg(m_incomplete);
    const QList<int> owedOutputs = m_run ? m_run->owed() : QList<int>();
    if (!owedOutputs.isEmpty()) {
        QStringList owed;
        for (int ci : owedOutputs)
            owed << QString::number(ci + 1);
        said += langText("norva.ui.mutesOwed").arg(owed.join(QStringLiteral(", ")));
    }
    if (m_history)
        m_history->setPaused(false);
    m_status->setText(said);
    m_measure->setEnabled(true);
    m_cancel->setEnabled(false);
    emit runFinished(m_measured == m_total && m_incomplete == 0 && !cancelled);
}

void MeasureWindow::cancel()
{
    if (!m_continue->isHidden()) {
        // Waiting for the microphone to move: nothing plays, the run ends here.
        endRun(true);
        return;
    }
    if (!running())
        return;
    m_run->cancel();
    m_status->setText(langText("norva.ui.cancelling"));
}

void MeasureWindow::closeEvent(QCloseEvent *event)
{
    // Does nothing when idle. The run object survives the closing, so it can still restore what it
    // owes.
    cancel();
    QDialog::closeEvent(event);
}

void MeasureWindow::done(int result)
{
    cancel();
    QDialog::done(result);
}
