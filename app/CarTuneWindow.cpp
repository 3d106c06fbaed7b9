/*
 * Runs a whole-car tune from one window and shows its report. start() checks the choices, pauses
 * the undo history and hands the options to a CarTune object, whose signals drive the progress bar
 * and end in finished(). A successful run leaves m_proposal true, and from then on apply() or
 * discard() has to settle it before another run, a refresh or an opened vehicle file is accepted.
 * The tables, the sum view and the saving all read report(), which prefers an opened file to the
 * last run. setRunning() derives the buttons from this state, so it is called after the state has
 * changed.
 */
#include "CarTuneWindow.h"

#include "ChannelMeasurements.h"
#include "FileDialogs.h"
#include "LanguageManager.h"
#include "MeasureWindow.h"
#include "ParamStore.h"
#include "ScrollingBody.h"
#include "Smoothing.h"
#include "StatusLine.h"
#include "SumView.h"
#include "TargetCurve.h"
#include "TuneHistory.h"
#include "WholeFile.h"
#include "dspctrlservice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>

namespace
{

QString number(double v, int decimals)
{
    // Infinite and not-a-number values become a dash, so a figure that could not be worked out
    // does not look like a measured one; number(2.5, 1) gives "2.5".
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

} // namespace

// Builds every widget before any of the methods that use them may run: setRunning() and refresh(),
// called at the end, go through the buttons, the output list and the status label without testing
// the pointers.
CarTuneWindow::CarTuneWindow(dspctrlservice *service, TuneHistory *history,
                             ChannelMeasurements *measurements,
                             std::function<std::unique_ptr<AudioBackend>()> audio,
                             std::function<void(const gcsx_chn *)> showBefore, QWidget *parent)
    : QDialog(parent), m_service(service), m_history(history), m_measurements(measurements),
      m_makeAudio(std::move(audio)), m_showBefore(std::move(showBefore)), m_sweep(this)
{
    setWindowTitle(langText("norva.ui.carTune"));
    auto *buttons = new QHBoxLayout;
    QVBoxLayout *layout = scrollingBody(this, buttons);
    auto *form = new QFormLayout;
    m_target = new QComboBox(this);
    m_target->addItems(TargetCurve::builtInNames());
    m_target->addItem(langText("norva.ui.file"));
    // activated() comes only from the user's own choice, so the index changes made in this handler
    // do not call it again, and picking the file entry a second time opens the dialog a second
    // time.
    connect(m_target, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (m_target->itemText(i) != langText("norva.ui.file"))
            return;
        const QString path =
            filedialogs::openFile(this, QStringLiteral("target"), langText("norva.ui.targetCurve"),
                                  langText("norva.file.target"));
        if (path.isEmpty()) {
            // Back to the first built-in curve: start() passes the selected text to
            // TargetCurve::load(), and the file entry's own label is not the name of a curve.
            m_target->setCurrentIndex(0);
            return;
        }
        // The path takes the file entry's place and pushes that entry one down. With the file
        // entry at index 3, the path becomes 3 and the file entry 4, so another file can still be
        // picked.
        m_target->insertItem(i, path);
        m_target->setCurrentIndex(i);
    });
    auto *steps = new QHBoxLayout;
    m_align = new QCheckBox(langText("norva.ui.timeAlignment"), this);
    m_levels = new QCheckBox(langText("norva.ui.levels"), this);
    m_eq = new QCheckBox(QStringLiteral("EQ"), this);
    for (QCheckBox *b : {m_align, m_levels, m_eq}) {
        b->setChecked(true);
        steps->addWidget(b);
    }
    m_align->setToolTip(langText("norva.ui.eachOutputSDelaySoThatEvery"));
    m_levels->setToolTip(langText("norva.ui.eachOutputSVolumeSoThatAll"));
    m_eq->setToolTip(langText("norva.ui.eachOutputSBandsFittedToThe"));
    m_maxBoost = new QDoubleSpinBox(this);
    m_maxBoost->setRange(0.0, 12.0);
    m_maxBoost->setDecimals(1);
    // The box opens at the default that MatchOptions itself carries, so an untouched box asks for
    // the same limit as options nobody has changed.
    m_maxBoost->setValue(MatchOptions().maxBoost);
    m_maxBoost->setSuffix(QStringLiteral(" dB"));
    m_maxBoost->setToolTip(langText("norva.ui.theMostTheEqBandsMayAdd"));
    form->addRow(langText("norva.ui.target"), m_target);
    form->addRow(langText("norva.ui.steps"), steps);
    form->addRow(langText("norva.ui.largestBoost"), m_maxBoost);
    m_positions = new QSpinBox(this);
    m_positions->setRange(1, CarTuneOptions::kMaxPositions);
    m_positions->setToolTip(langText("norva.ui.positionsTip"));
    form->addRow(langText("norva.ui.positions"), m_positions);
    // m_status is created further down and is read only when the hook is called, so the hook must
    // not be called before the label exists.
    m_sweep.refused = [this](const QString &why) { m_status->setText(why); };
    m_sweep.addRows(form);
    layout->addLayout(form);
    layout->addWidget(new QLabel(langText("norva.ui.outputsToTune"), this));
    m_outputs = new QListWidget(this);
    m_outputs->setMaximumHeight(110);
    layout->addWidget(m_outputs);
    m_progress = new QProgressBar(this);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    m_table = new QTableWidget(0, 8, this);
    // The eight labels stand in the order of the cells that showReport() builds for each output; a
    // column added or moved here needs the same change there.
    m_table->setHorizontalHeaderLabels(
        {langText("norva.ui.output"), langText("norva.ui.arrivalMs"), langText("norva.ui.delayMs"),
         langText("norva.ui.arrivalAfter"), langText("norva.ui.levelDb"),
         langText("norva.ui.bands"), langText("norva.ui.beforeDbRms"),
         langText("norva.ui.afterDbRms")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each crossover and left/right pair, and how the chosen one sums.
    auto *sums = new QWidget(this);
    auto *sumsLayout = new QVBoxLayout(sums);
    sumsLayout->setContentsMargins(0, 0, 0, 0);
    m_pairs = new QTableWidget(0, 5, sums);
    // These five labels match the second list of cells in showReport(), the one for the pairs.
    m_pairs->setHorizontalHeaderLabels(
        {langText("norva.ui.output"), langText("norva.ui.meetHz"), langText("norva.ui.phases"),
         langText("norva.ui.sumBeforeDb"), langText("norva.ui.sumAfterDb")});
    m_pairs->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pairs->verticalHeader()->hide();
    m_pairs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pairs->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pairs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pairs->setMinimumHeight(110);
    m_sum = new SumView(sums);
    sumsLayout->addWidget(m_pairs, 1);
    sumsLayout->addWidget(m_sum, 2);
    // The row number is all that showPair() needs, as the table's rows are filled in the order of
    // the report's pairs. With no current cell the row is -1, which empties the view.
    connect(m_pairs, &QTableWidget::currentCellChanged, this, [this](int row) { showPair(row); });
    m_results = new QTabWidget(this);
    m_results->addTab(m_table, langText("norva.ui.resultsOutputs"));
    m_results->addTab(sums, langText("norva.ui.resultsPairs"));
    // The installer's own words about this car, kept in its vehicle file.
    m_carNotes = new QPlainTextEdit(this);
    m_carNotes->setPlaceholderText(langText("norva.ui.carNotesHint"));
    m_results->addTab(m_carNotes, langText("norva.ui.carNotes"));
    layout->addWidget(m_results, 1);
    m_notes = new QPlainTextEdit(this);
    m_notes->setReadOnly(true);
    m_notes->setMaximumHeight(90);
    layout->addWidget(m_notes);
    m_start = new QPushButton(langText("norva.ui.tune"), this);
    m_continue = new QPushButton(langText("norva.ui.continue"), this);
    m_continue->hide();
    m_cancel = new QPushButton(langText("norva.ui.cancel"), this);
    m_apply = new QPushButton(langText("norva.ui.apply"), this);
    m_discard = new QPushButton(langText("norva.ui.discard"), this);
    // The car's own file, and the report on its own for whoever wants only that.
    auto *file = new QPushButton(langText("norva.ui.vehicleFile"), this);
    auto *menu = new QMenu(file);
    m_saveVehicle = menu->addAction(langText("norva.ui.saveVehicle"));
    m_openVehicle = menu->addAction(langText("norva.ui.openVehicle"));
    m_saveReport = menu->addAction(langText("norva.ui.saveReport"));
    file->setMenu(menu);
    auto *close = new QPushButton(langText("norva.ui.close"), this);
    m_apply->setToolTip(langText("norva.ui.keepTheTuneTheAmplifierPlays"));
    m_discard->setToolTip(langText("norva.ui.giveTheAmplifierBackWhatIt"));
    buttons->addWidget(file);
    buttons->addStretch();
    for (QPushButton *b : {m_start, m_continue, m_cancel, m_apply, m_discard, close})
        buttons->addWidget(b);
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    // The button hides before the run goes on, so one move of the microphone is confirmed once.
    // m_tune is tested because giveBack() can drop the run while the window stays open.
    connect(m_continue, &QPushButton::clicked, this, [this] {
        m_continue->hide();
        if (m_tune)
            m_tune->microphoneMoved();
    });
    connect(m_cancel, &QPushButton::clicked, this, &CarTuneWindow::cancel);
    connect(m_apply, &QPushButton::clicked, this, &CarTuneWindow::apply);
    connect(m_discard, &QPushButton::clicked, this, &CarTuneWindow::discard);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_saveVehicle, &QAction::triggered, this, [this] {
        const QString path = filedialogs::saveFile(
            this, QStringLiteral("vehicle"), langText("norva.ui.saveVehicle"),
            QStringLiteral("car-%1").arg(QDate::currentDate().toString(Qt::ISODate)));
        // Picking the manifest of an existing vehicle folder means that folder, so the save goes
        // into the folder around the file. Any other name is taken as the folder itself.
        if (!path.isEmpty())
            saveVehicle(QFileInfo(path).fileName() == QLatin1String(vehiclefile::kManifest)
                            ? QFileInfo(path).absolutePath()
                            : path);
    });
    connect(m_openVehicle, &QAction::triggered, this, [this] {
        const QString path = filedialogs::openFile(
            this, QStringLiteral("vehicle"), langText("norva.ui.openVehicle"),
            langText("norva.file.vehicle") + QStringLiteral(" (vehicle.json)"));
        if (!path.isEmpty())
            openVehicle(path);
    });
    connect(m_saveReport, &QAction::triggered, this, [this] {
        const QString path =
            filedialogs::saveFile(this, QStringLiteral("report"), langText("norva.file.report"),
                                  QStringLiteral("car-tune.md"), langText("norva.file.markdown"));
        // A cancelled dialog or a missing report ends the test before anything is written; only a
        // failed write reaches the message.
        QString why;
        if (!path.isEmpty() && report() &&
            !writeWholeFile(path, report()->toMarkdown().toUtf8(), &why))
            m_status->setText(why);
    });
    // The run applied, then undone (or redone) in the main window: the window and what it
    // saves say whether the amplifier still plays it.
    if (m_history)
        connect(m_history->stack(), &QUndoStack::indexChanged, this, [this](int index) {
            // Acts only when the index crosses the applied step. With m_appliedAt at 5, an undo to
            // 4 marks the report undone, a further undo to 3 changes nothing, and a redo to 5
            // clears the mark. A negative m_appliedAt means that no run is applied.
            if (m_appliedAt < 0 || !m_tune || (index < m_appliedAt) == m_shown.undone)
                return;
            m_shown.undone = index < m_appliedAt;
            m_status->setText(
                m_shown.undone
                    ? langText("norva.ui.tuneUndone")
                    : langText("norva.ui.applied1UndoTakesItBack").arg(m_shown.stepText()));
        });
    // The buttons get their resting state first; refresh() comes last as it fills the output list
    // and leaves the opening message, or the audio error, in the status label.
    setRunning(false);
    resize(980, openingHeight(this));
    refresh();
}

CarTuneWindow::~CarTuneWindow()
{
    // At exit the graph may be going too: it is not drawn on any more.
    m_showBefore = nullptr;
    // With the callback emptied, a discard() made from here still gives the tune back but skips
    // the drawing.
    giveBack();
}

void CarTuneWindow::giveBack()
{
    // The proposal goes first because discard() takes the earlier tune from m_tune, which the next
    // step destroys.
    if (m_proposal)
        discard();
    m_tune.reset();
    // discard() has already resumed the history when there was a proposal. A run ended halfway
    // never gets there, so it is resumed here for both cases.
    if (m_history)
        m_history->setPaused(false);
}

QString CarTuneWindow::status() const
{
    return m_status->text();
}

// Reads m_proposal and report(), so callers update those first. After a successful run `on` is
// false and m_proposal true: Tune and Open are off, Apply and Discard are on. With no proposal the
// two pairs swap.
void CarTuneWindow::setRunning(bool on)
{
    m_start->setEnabled(!on && !m_proposal);
    m_cancel->setEnabled(on);
    m_apply->setEnabled(!on && m_proposal);
    m_discard->setEnabled(!on && m_proposal);
    // report() is null before the first run and after giveBack(), unless a vehicle file is open. A
    // report without outputs is not worth a file either, so both cases keep the save entries off.
    const bool something = !on && report() && !report()->outputs.empty();
    m_saveVehicle->setEnabled(something);
    m_saveReport->setEnabled(something);
    m_openVehicle->setEnabled(!on && !m_proposal);
}

void CarTuneWindow::refresh()
{
    // The run was given *m_audio by reference, and the code below replaces that object and clears
    // the ticks, so nothing is touched until the run and its proposal are over.
    if (running() || m_proposal)
        return;
    m_outputs->clear();
    for (int ci = 0; ci < shownOutputs(); ++ci) {
        const int code = working().chn[ci].name_type;
        auto *item = new QListWidgetItem(code > 0 ? outputLabel(ci, code)
                                                  : langText("norva.ui.chNotUsed").arg(ci + 1),
                                         m_outputs);
        // The zero-based channel index travels with the item, while the label counts from one:
        // channel 0 appears as output 1.
        item->setData(Qt::UserRole, ci);
        item->setCheckState(code > 0 ? Qt::Checked : Qt::Unchecked);
        // An output marked not used is left alone: give it a position in the router first.
        if (code <= 0)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    m_audio = m_makeAudio ? m_makeAudio() : nullptr;
    QString error;
    // m_audio is null when there is no factory or it made nothing. Its name is read only after
    // this call has succeeded, so a null backend has to be refused here.
    if (!m_sweep.listDevices(m_audio.get(), &error)) {
        error[0] = error[0].toUpper();
        m_status->setText(error + QLatin1Char('.'));
        return;
    }
    m_status->setText(langText("norva.ui.audioThrough1ChooseTheStepsAnd").arg(m_audio->name()));
}

// Every refusal up to the creation of the CarTune leaves the last report and an opened vehicle
// file as they were. From there on the order matters: connect, checkpoint and pause the history,
// start, and only then clear the old report.
bool CarTuneWindow::start()
{
    if (running() || m_proposal)
        return false;
    // Turns an error into a sentence and returns false, so a check can report and leave in one
    // statement: "no device" is shown as "No device.".
    auto refuse = [this](QString why) {
        // Index 0 exists only in a text that has characters, hence the test.
        if (!why.isEmpty())
            why[0] = why[0].toUpper();
        m_status->setText(why + QLatin1Char('.'));
        return false;
    };
    if (!m_audio)
        return refuse(langText("norva.audio.noDevice"));
    // m_service is a QPointer and turns null by itself when the service is deleted, so both the
    // object and its connection are tested.
    if (!m_service || !m_service->isOpen())
        return refuse(langText("norva.tune.noAmplifier"));
    CarTuneOptions options;
    options.outputs = checkedOutputs(m_outputs);
    if (options.outputs.isEmpty())
        return refuse(langText("norva.tune.chooseOutputs"));
    options.align = m_align->isChecked();
    options.levels = m_levels->isChecked();
    options.eq = m_eq->isChecked();
    options.targetName = m_target->currentText();
    options.match.maxBoost = m_maxBoost->value();
    options.positions = m_positions->value();
    QString error;
    // The name is the text of the combo box, either a built-in curve or the path inserted after a
    // file was picked; load() gets both in the same way.
    if (!TargetCurve::load(options.targetName, &options.target, &error))
        return refuse(error);
    m_sweep.fill(*m_audio, &options.measure);
    // Replaces the last run's object, and with it the tunes before and after that run. The signals
    // are connected before start() is called, so one emitted during that call is not lost.
    m_tune = std::make_unique<CarTune>(*m_service, shownOutputs());
    connect(m_tune.get(), &CarTune::progress, this,
            [this](const QString &text, int done, int total) {
                m_progress->setRange(0, total);
                m_progress->setValue(done);
                m_status->setText(text);
            });
    connect(m_tune.get(), &CarTune::finished, this, &CarTuneWindow::finished);
    // The run waits here for the installer. The button takes the focus so that the keyboard
    // reaches it at once, and its click hides it and calls microphoneMoved().
    connect(m_tune.get(), &CarTune::moveMicrophone, this, [this](int, int, const QString &text) {
        m_status->setText(text);
        m_continue->show();
        m_continue->setFocus();
    });
    // Whatever was edited before is a step of its own; the run becomes one when applied.
    if (m_history) {
        // The pause lasts beyond this method: apply(), discard(), a failed finished(), giveBack()
        // or the failed start below ends it. A new way out of a run has to resume the history too.
        m_history->checkpoint();
        m_history->setPaused(true);
    }
    // A run that did not start leaves no object and no pause behind. `error` then holds the reason
    // that refuse() shows.
    if (!m_tune->start(options, *m_audio, &error)) {
        m_tune.reset();
        if (m_history)
            m_history->setPaused(false);
        return refuse(error);
    }
    // Only a run that has started takes the place of what was shown. Setting m_appliedAt to -1
    // also stops the undo watcher from relating later steps to the earlier run.
    m_opened.reset();
    m_shown = CarTuneReport();
    m_appliedAt = -1;
    m_table->setRowCount(0);
    m_notes->clear();
    setRunning(true);
    return true;
}

void CarTuneWindow::cancel()
{
    if (!running())
        return;
    // This only asks the run to stop. The buttons and the history are put back in finished(), so
    // they stay in their running state until that is called.
    m_tune->cancel();
    m_status->setText(langText("norva.ui.cancellingEverythingSentIsGivenBack"));
}

// m_shown is copied before showReport() reads it through report(), and m_proposal is set before
// setRunning(false) derives the buttons from it. After success the history stays paused, since the
// tune is still undecided; after a failure or a cancel it is resumed at once.
void CarTuneWindow::finished(bool ok)
{
    m_continue->hide();
    m_shown = m_tune->report();
    const CarTuneReport &r = m_shown;
    showReport();
    m_proposal = ok;
    if (ok && m_showBefore)
        m_showBefore(m_tune->before().param.chn);
    if (ok) {
        // The strips and the band editors show the proposal the amplifier plays, as the graph
        // does: nothing is sent, no step is made.
        if (m_history)
            m_history->apply(m_tune->after(), false);
        m_progress->setValue(m_progress->maximum());
        m_status->setText(langText("norva.tune.proposal").arg(r.outputs.size()));
    } else {
        if (m_history)
            m_history->setPaused(false);
        // The screen shows what the amplifier holds again.
        if (m_history)
            m_history->apply(m_tune->before(), false);
        m_status->setText(r.cancelled ? langText("norva.ui.cancelledHolds").arg(r.holds)
                                      : langText("norva.ui.notTunedHolds").arg(r.error, r.holds));
    }
    // The signal follows last, so whoever receives it finds the final buttons, status and report.
    setRunning(false);
    emit runFinished(ok);
}

// Needs a report, as report() is dereferenced without a test: finished() has just filled m_shown,
// and openVehicle() has set m_opened.
void CarTuneWindow::showReport(bool onGraph)
{
    QStringList unsaved; // measurements that could not be written
    const CarTuneReport &r = *report();
    m_table->setRowCount(int(r.outputs.size()));
    for (int row = 0; row < int(r.outputs.size()); ++row) {
        const OutputTune &o = r.outputs[size_t(row)];
        const QStringList cells = {
            QStringLiteral("Ch %1 %2").arg(o.ci + 1).arg(o.position),
            number(o.arrivalBefore, 3),
            number(o.delaySet, 2),
            number(o.arrivalAfter, 3),
            QStringLiteral("%1 → %2").arg(number(o.volumeBefore, 1), number(o.volumeSet, 1)),
            QString::number(o.bandsUsed),
            number(o.rmsBefore, 2),
            number(o.rmsAfter, 2)};
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(row, c, new QTableWidgetItem(cells[c]));
        // Each speaker's measurement onto its graph: the graph draws it through the channel as
        // it now is, which is the curve after the tune.
        if (onGraph && !o.speaker.empty()) {
            // The measurement is written to its file and loaded back from there. saveResult() and
            // load() take the zero-based channel, but resultPath() counts from one, so channel 2
            // uses path number 3. A failed write is noted and the other outputs still go on.
            QString why;
            if (MeasureWindow::saveResult(o.ci, o.speaker, &why))
                m_measurements->load(o.ci, MeasureWindow::resultPath(o.ci + 1), &why);
            else
                unsaved << why;
        }
    }
    m_pairs->setRowCount(int(r.pairs.size()));
    // A pair may name an output that has no row in this report; it is then shown by its number
    // alone, channel 3 as "Ch 4".
    auto name = [&r](int ci) {
        for (const OutputTune &o : r.outputs)
            if (o.ci == ci)
                return QStringLiteral("Ch %1 %2").arg(ci + 1).arg(o.position);
        return QStringLiteral("Ch %1").arg(ci + 1);
    };
    // For the same reason a channel without a row gets a dash instead of a phase.
    auto phase = [&r](int ci) {
        for (const OutputTune &o : r.outputs)
            if (o.ci == ci)
                return QStringLiteral("%1°").arg(double(o.phaseSet), 0, 'f', 0);
        return QStringLiteral("-");
    };
    for (int row = 0; row < int(r.pairs.size()); ++row) {
        const PairTune &t = r.pairs[size_t(row)];
        const QStringList cells = {
            QStringLiteral("%1 + %2").arg(name(t.a), name(t.b)),
            QStringLiteral("%1-%2").arg(number(t.lo, 0), number(t.hi, 0)),
            QStringLiteral("%1 / %2").arg(phase(t.a), phase(t.b)),
            QStringLiteral("%1 / %2").arg(number(t.worstBefore, 1), number(t.meanBefore, 1)),
            QStringLiteral("%1 / %2").arg(number(t.worstAfter, 1), number(t.meanAfter, 1))};
        for (int c = 0; c < cells.size(); ++c)
            m_pairs->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // The pair the tune changed most is shown first.
    int most = -1;
    // The score is how far the worst figure fell: from 9 to 3 gives 6, from 4 to 5 gives -1. A
    // pair with a missing figure gets -1e299, below any real score but above the starting -1e300,
    // so some row is chosen even when no pair can be compared. Equal scores keep the earlier row.
    double gain = -1e300;
    for (int row = 0; row < int(r.pairs.size()); ++row) {
        const PairTune &t = r.pairs[size_t(row)];
        const double g = std::isfinite(t.worstBefore) && std::isfinite(t.worstAfter)
                             ? t.worstBefore - t.worstAfter
                             : -1e299;
        if (g > gain) {
            gain = g;
            most = row;
        }
    }
    if (most >= 0)
        m_pairs->setCurrentCell(most, 0);
    else
        showPair(-1);
    // What needs the installer's hands (a speaker wired the wrong way round) comes first.
    QStringList notes = r.notes;
    for (const OutputTune &o : r.outputs)
        for (const QString &n : o.notes)
            notes << QStringLiteral("Ch %1: %2").arg(o.ci + 1).arg(n);
    notes << unsaved;
    m_notes->setPlainText(notes.join(QLatin1Char('\n')));
}

void CarTuneWindow::apply()
{
    if (!m_proposal || !m_tune)
        return;
    // From here on discard() does nothing, so closing the window leaves the applied tune alone.
    m_proposal = false;
    if (m_history) {
        m_history->setPaused(false);
        // The amplifier plays it already: the step records it without sending it again (from
        // the tune before, which the history takes as its own again first).
        m_history->apply(m_tune->before(), false);
        m_history->applyAsStep(m_tune->after(), m_tune->report().stepText(), false);
    }
    m_tune->keep();
    // Read after the step was added, so the step counts: if it took the stack from 4 to 5, this is
    // 5, and an undo to 4 falls below it. While the step was being added m_appliedAt was still -1
    // and the watcher ignored the change.
    m_appliedAt = m_history ? m_history->stack()->index() : -1;
    m_status->setText(
        langText("norva.ui.applied1UndoTakesItBack").arg(m_tune->report().stepText()));
    setRunning(false);
}

// Returns at once without a proposal, so closing the window may call it in any state. The flag is
// cleared before setRunning(false), which turns Tune back on.
void CarTuneWindow::discard()
{
    if (!m_proposal || !m_tune)
        return;
    m_proposal = false;
    if (m_history) {
        m_history->setPaused(false);
        // The earlier tune is sent only while the service still exists; without it the history
        // just shows that tune again.
        m_history->apply(m_tune->before(), m_service != nullptr);
    }
    m_tune->settle();
    // Null takes the curves of the earlier tune off the graph; there is no longer a result to
    // compare them with.
    if (m_showBefore)
        m_showBefore(nullptr);
    m_status->setText(langText("norva.ui.discardedTheAmplifierHasWhatIt"));
    // Said where it stays in sight too: closing the window discards as well.
    StatusLine::say(langText("norva.ui.discardedTheAmplifierHasWhatIt"));
    setRunning(false);
}

void CarTuneWindow::closeEvent(QCloseEvent *event)
{
    // Both calls return at once when there is nothing for them to end, so a running tune, an open
    // proposal and an idle window all close the same way.
    cancel();
    discard();
    // Needed after apply() as well, which leaves the earlier curves on the graph until the window
    // closes.
    if (m_showBefore)
        m_showBefore(nullptr);
    QDialog::closeEvent(event);
}

void CarTuneWindow::showPair(int row)
{
    const CarTuneReport *r = report();
    // Covers the -1 of an empty selection, a report that is gone and a row beyond the pairs; each
    // of them empties the view.
    if (!r || row < 0 || row >= int(r->pairs.size())) {
        m_sum->setCurves({}, 0, 0, QString());
        return;
    }
    const PairTune &t = r->pairs[size_t(row)];
    Smoothing sixth;
    sixth.n = 6;
    // Smoothing is for the drawing only, and a measurement without points is passed on as it is.
    auto curve = [&sixth](const Measurement &m) { return m.empty() ? m : smoothed(m, sixth); };
    // The sum before at the level of the ideal after over the band where the two meet (the
    // tune moved the levels): what changed is how the two add up, at a glance.
    Measurement before = curve(t.sumBefore);
    const Measurement ideal = curve(t.ideal);
    if (!before.empty() && !ideal.empty() && t.hi > t.lo) {
        // The average distance between the two curves, taken in steps of 1/24 octave so that each
        // octave weighs the same. From 60 to 120 Hz that is about 25 points. If the ideal lies 3
        // dB higher on average, the whole earlier curve is raised by 3 dB and keeps its shape.
        // t.lo has to be above zero, as multiplying zero would not move f on.
        double shift = 0;
        int n = 0;
        for (double f = t.lo; f <= t.hi; f *= std::exp2(1.0 / 24), ++n)
            shift += ideal.dbAt(f) - before.dbAt(f);
        for (double &db : before.db)
            db += n ? shift / n : 0.0;
    }
    const QString a = QStringLiteral("Ch %1").arg(t.a + 1),
                  b = QStringLiteral("Ch %1").arg(t.b + 1);
    // The two figures in the title are the report's own, not read off the smoothed curves.
    m_sum->setCurves(
        {{curve(t.playedA), a, QColor(90, 180, 255)},
         {curve(t.playedB), b, QColor(120, 220, 140)},
         {before, langText("norva.ui.sumWas"), QColor(150, 150, 150), true},
         {ideal, langText("norva.ui.sumIdeal"), QColor(240, 240, 240), true},
         {curve(t.sum), langText("norva.ui.sumTogether"), QColor(255, 170, 40)}},
        t.lo, t.hi,
        langText("norva.ui.sumTitle").arg(a, b, number(t.worstAfter, 1), number(t.meanAfter, 1)));
}

bool CarTuneWindow::setCalibration(const QString &path)
{
    QString error;
    // A refused file leaves its reason in the status label.
    if (!m_sweep.setCalibration(path, &error)) {
        m_status->setText(error);
        return false;
    }
    return true;
}
