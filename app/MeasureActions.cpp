/*
 * Turns a right-click on the graph into measurement and filter commands, and keeps the windows for
 * matching, measuring, car tuning and live analysis. They share one ChannelMeasurements owned
 * here, to which the graph also holds a pointer. Filter changes from a match or an import follow
 * one path: copy the tune with TuneState::fromStore, change the channel's bands, spread them to
 * linked channels, then hand the copy to m_applyTune. Windows are made on first use from the
 * service, history and audio factory set at that moment, so the setters come before the first
 * opening.
 */
#include "MeasureActions.h"

#include "BackendFactory.h"
#include "ChannelLinker.h"
#include "FileDialogs.h"
#include "FilterText.h"
#include "LanguageManager.h"
#include "Logging.h"
#include "ParamStore.h"
#include "RunRecovery.h"
#include "StatusLine.h"
#include "TargetCurve.h"
#include "TuneHistory.h"
#include "TuneState.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "eqwin.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

MeasureActions::MeasureActions(QWidget *window, eqwin *graph,
                               std::function<void(const TuneState &, const QString &)> applyTune)
    : QObject(window), m_window(window), m_graph(graph), m_applyTune(std::move(applyTune))
{
    // Restored before the graph gets its pointer, so the graph never sees the list half filled.
    m_measurements.restore();
    m_graph->setMeasurements(&m_measurements);
    // With this policy Qt emits customContextMenuRequested, with a position in the graph's own
    // coordinates; a popup needs screen coordinates, hence mapToGlobal.
    m_graph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_graph, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { popup(m_graph->mapToGlobal(p)); });
}

MeasureActions::~MeasureActions()
{
    // The graph may outlive this object and would keep a pointer to m_measurements, which dies
    // with it. It may also be gone already, and then the QPointer is null.
    if (m_graph)
        m_graph->setMeasurements(nullptr);
    // The main window is the parent of these, but they use members of this object, so they go
    // while those still exist. One already deleted has left its QPointer null, and deleting null
    // does nothing. Deleting the measure window also gives back what its run holds, through its
    // destructor.
    delete m_match;
    delete m_carTuneWindow;
    delete m_measureWindow;
    delete m_menu;
}

bool MeasureActions::loadMeasurement(const QString &path, QString *error)
{
    return m_measurements.load(m_graph->currentChannel(), path, error);
}

// The menu belongs to m_window and stays valid only until the next call, which deletes it. Ticks
// and enabled states are worked out once, while it is built.
QMenu *MeasureActions::menu()
{
    delete m_menu;
    m_menu = new QMenu(m_window);
    const int ch = m_graph->currentChannel();
    const bool has = m_measurements.has(ch);
    // This reference is read only during building. The lambdas run later, so they capture ch by
    // value: an entry acts on the channel the menu was built for.
    const ChannelMeasurement &mc = m_measurements.at(ch);
    // The entries capture this by copy, because they run after menu() has returned.
    auto warn = [this](const QString &text) {
        QMessageBox::warning(m_window, QStringLiteral("NORVA"), text);
    };

    m_menu->addAction(langText("norva.loadMeasurement").arg(ch + 1), this, [this, warn] {
        const QString path = filedialogs::openFile(m_window, QStringLiteral("measurement"),
                                                   langText("norva.ui.measurement"),
                                                   langText("norva.file.measurements"));
        QString error;
        // An empty path means no file was chosen, which is no error and gets no message.
        if (!path.isEmpty() && !loadMeasurement(path, &error))
            warn(error);
    });
    m_menu
        ->addAction(langText("norva.clearMeasurement"), this,
                    [this, ch] { m_measurements.clear(ch); })
        ->setEnabled(has);

    QMenu *smoothing = m_menu->addMenu(langText("norva.smoothing"));
    // An action group is exclusive by default, so one smoothing is ticked at a time; as a child of
    // the submenu it goes when the menu is rebuilt.
    auto *group = new QActionGroup(smoothing);
    for (int n : {1, 2, 3, 6, 12, 24, 48, int(Smoothing::kVariable)}) {
        const Smoothing s{n};
        QAction *a = smoothing->addAction(n == Smoothing::kVariable
                                              ? langText("norva.ui.variable")
                                              : langText("norva.ui.octaveOf").arg(s.name()));
        a->setCheckable(true);
        a->setChecked(mc.smoothing.n == n);
        group->addAction(a);
        connect(a, &QAction::triggered, this,
                [this, ch, s] { m_measurements.setSmoothing(ch, s); });
    }
    QMenu *target = m_menu->addMenu(langText("norva.target"));
    // These need no group: the next menu is built anew and takes its ticks from the stored target
    // name.
    for (const QString &name : TargetCurve::builtInNames()) {
        QAction *a = target->addAction(name);
        a->setCheckable(true);
        a->setChecked(mc.targetName == name);
        connect(a, &QAction::triggered, this, [this, ch, name] {
            QString error;
            m_measurements.setTarget(ch, name, &error);
        });
    }
    target->addSeparator();
    target->addAction(langText("norva.ui.fromFile"), this, [this, ch, warn] {
        const QString path = filedialogs::openFile(m_window, QStringLiteral("target"),
                                                   langText("norva.ui.targetCurve"));
        QString error;
        if (!path.isEmpty() && !m_measurements.setTarget(ch, path, &error))
            warn(error);
    });
    m_menu
        ->addAction(langText("norva.ui.targetLevel"), this,
                    [this, ch] {
                        // The level the match range has now is the value the input opens with, so
                        // accepting it unchanged fixes the present level, rounded to one decimal.
                        MatchRange r;
                        m_measurements.range(ch, working().chn[ch], &r);
                        const double level = r.level;
                        bool ok = false;
                        const double v = QInputDialog::getDouble(
                            m_window, langText("norva.ui.targetLevel2"),
                            langText("norva.ui.levelOfTheTargetS0Db"), level, -200, 200, 1, &ok);
                        if (ok)
                            m_measurements.setLevel(ch, v);
                    })
        ->setEnabled(has);
    m_menu
        ->addAction(langText("norva.ui.targetLevelAuto"), this,
                    [this, ch] { m_measurements.setLevel(ch, std::nan("")); })
        ->setEnabled(has && std::isfinite(mc.level));
    m_menu->addAction(langText("norva.matchTarget"), this, &MeasureActions::openMatch)
        ->setEnabled(has);
    // Without a service from setMeasuring there is no amplifier to measure through, and the entry
    // stays grey.
    m_menu->addAction(langText("norva.measure"), this, &MeasureActions::openMeasure)
        ->setEnabled(m_service != nullptr);
    m_menu->addAction(langText("norva.rta"), this, &MeasureActions::openRta)
        ->setEnabled(m_service != nullptr);
    m_menu->addSeparator();
    m_menu->addAction(langText("norva.importFilters"), this, [this, warn] {
        const QString path = filedialogs::openFile(m_window, QStringLiteral("filters"),
                                                   langText("norva.ui.filtersRewOrEqualizerApo"),
                                                   langText("norva.file.filters"));
        if (path.isEmpty())
            return;
        QString error;
        // The two questions are passed in as functions, so importFilters itself opens no dialog.
        const bool ok = importFilters(
            path, &error,
            [this](const QStringList &channels) {
                return QInputDialog::getItem(
                    m_window, langText("norva.ui.importFilters"),
                    langText("norva.ui.theFileHasFiltersForSeveralChannels"), channels, 0, false);
            },
            [this](const QStringList &skipped) {
                return QMessageBox::question(m_window, langText("norva.ui.importFilters"),
                                             langText("norva.ui.theseLinesCannotBePlacedN1")
                                                 .arg(skipped.join(QLatin1Char('\n')))) ==
                       QMessageBox::Yes;
            });
        // Declining the skipped lines returns false without writing an error; only a failure with
        // a text is shown.
        if (!ok && !error.isEmpty())
            warn(error);
    });
    m_menu->addAction(langText("norva.exportFilters"), this, [this, warn] {
        QString chosen;
        // Both filter texts are kept because the chosen one comes back as text and is compared
        // with apo below. A choice that is not apo is written as REW. The ";;" is Qt's separator
        // between file filters.
        const QString rew = langText("norva.file.rew"), apo = langText("norva.file.apo");
        const QString path = filedialogs::saveFile(m_window, QStringLiteral("filters"),
                                                   langText("norva.ui.exportFilters"), QString(),
                                                   rew + QStringLiteral(";;") + apo, &chosen);
        QString error;
        if (!path.isEmpty() && !exportFilters(path, chosen == apo, &error))
            warn(error);
    });
    return m_menu;
}

void MeasureActions::popup(const QPoint &at)
{
    // QMenu::popup returns at once, so the menu has to live on in m_menu rather than in this
    // function.
    menu()->popup(at);
}

void MeasureActions::openMatch()
{
    if (!m_match) {
        m_match = new MatchDialog(&m_measurements, m_graph, m_window);
        // Set once per dialog. The tune is read when Apply is pressed, not when the dialog opens,
        // so edits made in between to anything but these bands are kept. The channel is the one
        // the dialog passes, which need not be the graph's current one by then.
        m_match->apply = [this](int ch, const std::array<paramfilter, kEqBands> &bands) {
            TuneState t = TuneState::fromStore();
            for (int b = 0; b < kEqBands; ++b)
                t.param.chn[ch].filter[b] = bands[size_t(b)];
            copyBandsToLinked(t, ch);
            m_applyTune(t, langText("norva.step.match").arg(ch + 1));
        };
    }
    // The match is computed before the dialog is shown, and again at each opening, so a reused
    // dialog does not appear with an old channel's result.
    m_match->run(m_graph->currentChannel());
    m_match->show();
}

bool MeasureActions::importFilters(const QString &path, QString *error,
                                   const std::function<QString(const QStringList &)> &chooseChannel,
                                   const std::function<bool(const QStringList &)> &acceptSkipped)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    FilterSet set;
    // One byte past the limit is enough to tell a file that is too long from one that just fits,
    // without reading the rest.
    if (!FilterText::parse(f.read(FilterText::kMaxBytes + 1), QFileInfo(path).fileName(), &set,
                           error))
        return false;
    QString apoChannel;
    // A file that names no channels skips the question and goes on with an empty apoChannel.
    if (!set.channels.isEmpty()) {
        apoChannel = chooseChannel(set.channels);
        if (apoChannel.isEmpty())
            return false;
    }
    const FilterSet::Selection chosen = set.select(apoChannel);
    // The question makes sense only if some filters can be placed and some lines cannot. With
    // nothing to place it is skipped, and FilterText::apply below decides the outcome.
    if (chosen.any() && !chosen.skipped.isEmpty() && !acceptSkipped(chosen.skipped))
        return false;
    // Channel and tune are read after the questions, so they are current. The filters go into a
    // copy: if apply fails, the tune in use is untouched.
    const int ch = m_graph->currentChannel();
    TuneState t = TuneState::fromStore();
    if (!FilterText::apply(set, apoChannel, &t.param.chn[ch], error))
        return false;
    // Copied before m_applyTune, so the channel and those linked to it change in one undo step.
    copyBandsToLinked(t, ch);
    m_applyTune(t, langText("norva.step.importFilters").arg(ch + 1));
    return true;
}

namespace
{
// The static functions setCarFile and defaultAudio share this path. It is created empty on first
// use, which avoids depending on the order of static initialisation.
QString &carFile()
{
    static QString path;
    return path;
}
} // namespace

void MeasureActions::setCarFile(const QString &path)
{
    carFile() = path;
}

std::unique_ptr<AudioBackend> MeasureActions::defaultAudio()
{
    QString error;
    // Null on failure, with the reason only logged here; callers have to check the pointer.
    std::unique_ptr<AudioBackend> audio = audioBackendFor(
        BackendFactory::defaultDevice(), AudioChoice::ByAmplifier, carFile(), &error);
    if (!audio)
        qWarning("%s", qPrintable(error));
    return audio;
}

// Neither pointer is owned. A window already made keeps the ones it was given.
void MeasureActions::setMeasuring(dspctrlservice *service, TuneHistory *history)
{
    m_service = service;
    m_history = history;
}

void MeasureActions::checkInterrupted()
{
    // The question below runs its own event loop, in which another read can end and call this
    // again; m_recovering keeps a second question from opening.
    if (!m_service || !m_history || !m_service->isOpen() || m_recovering)
        return;
    // Not into a read or a scene transfer under way: once the amplifier is free.
    if (m_service->transferRunning()) {
        // The new call repeats all the checks above, as the amplifier may have closed meanwhile.
        // With this as context, the timer is dropped if the object is deleted.
        QTimer::singleShot(100, this, &MeasureActions::checkInterrupted);
        return;
    }
    m_recovering = true;
    // Clears the flag on every return below, so a refused or failed recovery does not block later
    // ones.
    const auto done = qScopeGuard([this] { m_recovering = false; });
    const InterruptedRun run = InterruptedRun::find(*m_service);
    // Logged without returning: whether there is something to give back depends on the text alone.
    if (!run.error.isEmpty())
        qCWarning(lcUi) << "a journal of an interrupted measurement was set aside:" << run.error;
    if (run.text.isEmpty())
        return;
    // The box is built in a lambda called on the spot, so it exists only if no confirmRecovery is
    // set.
    const bool yes = confirmRecovery ? confirmRecovery(run.text) : [this, &run] {
        QMessageBox box(QMessageBox::Warning, langText("Warning"),
                        langText("norva.recover.ask").arg(run.text),
                        QMessageBox::Yes | QMessageBox::No, m_window);
        box.setObjectName(QStringLiteral("recoverInterrupted"));
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }();
    if (!yes)
        return;
    QString error;
    // The result is checked only after the history has taken over the store, so the screen is
    // brought up to date after a failure too.
    const bool back = run.giveBack(*m_service, &error);
    // The screen shows what the amplifier now holds, with no undo step: the soloed state was
    // never the installer's.
    m_history->apply(TuneState::fromStore(), false);
    if (!back) {
        qCWarning(lcUi) << "what the interrupted run left could not be given back:" << error;
        QMessageBox box(QMessageBox::Warning, langText("Warning"),
                        langText("norva.recover.failed").arg(error), QMessageBox::Ok, m_window);
        box.setObjectName(QStringLiteral("recoverFailed"));
        // Where confirmRecovery answers for the user, no modal box may wait for a click; the log
        // line is then the only report.
        if (!confirmRecovery)
            box.exec();
    }
}

void MeasureActions::endRuns()
{
    // Given back without closing them: a file dialog of theirs may be open up the stack.
    if (m_carTuneWindow)
        m_carTuneWindow->giveBack();
    if (m_measureWindow)
        m_measureWindow->giveBack();
    if (m_rtaWindow)
        m_rtaWindow->stop();
}

void MeasureActions::retranslate()
{
    // Deleting a window sets its QPointer to null, and the matching open function then makes a new
    // one with texts in the new language.
    if (m_measureWindow && !m_measureWindow->isVisible() && !m_measureWindow->running())
        delete m_measureWindow;
    if (m_carTuneWindow && !m_carTuneWindow->isVisible() && !m_carTuneWindow->running() &&
        !m_carTuneWindow->proposing())
        delete m_carTuneWindow;
    if (m_match && !m_match->isVisible())
        delete m_match;
    if (m_rtaWindow && !m_rtaWindow->isVisible())
        delete m_rtaWindow;
}

void MeasureActions::openRta()
{
    if (!m_rtaWindow) {
        m_rtaWindow = new RtaWindow(m_service, m_history, &m_measurements, m_audio, m_window);
        // Closing only hides the window, so the pointer stays valid and the next opening takes the
        // refresh branch.
        m_rtaWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    } else {
        m_rtaWindow->refresh();
    }
    m_rtaWindow->show();
    m_rtaWindow->raise();
}

void MeasureActions::stopRta()
{
    if (m_rtaWindow)
        m_rtaWindow->stop();
}

void MeasureActions::openMeasure()
{
    // Comes before the window is made or refreshed, since both already create an audio backend.
    stopRta();
    if (!m_measureWindow) {
        m_measureWindow =
            new MeasureWindow(m_service, m_history, &m_measurements, m_audio, m_window);
        m_measureWindow->setWindowModality(Qt::WindowModal);
        // The actions are taken over only when the window is made, so setShortcuts must be called
        // before the first opening.
        m_measureWindow->addActions(m_shortcuts);
    } else {
        m_measureWindow->refresh();
    }
    m_measureWindow->show();
    m_measureWindow->raise();
}

void MeasureActions::openCarTune()
{
    stopRta();
    if (!m_carTuneWindow) {
        m_carTuneWindow = new CarTuneWindow(
            m_service, m_history, &m_measurements, m_audio,
            [this](const gcsx_chn *before) {
                // The car tune window keeps this function, and the graph can be deleted before it
                // is called.
                if (m_graph)
                    m_graph->setBefore(before);
            },
            m_window);
        m_carTuneWindow->setWindowModality(Qt::WindowModal);
        m_carTuneWindow->addActions(m_shortcuts);
    } else {
        m_carTuneWindow->refresh();
    }
    m_carTuneWindow->show();
    m_carTuneWindow->raise();
}

// Expects channel ch in t to hold its new bands already. Which channels are linked is asked of
// ChannelLinker, not read from t. With ch 0 linked to 2, for example, chn[2].filter[0] to
// filter[kEqBands - 1] take the values of chn[0], and filters from kEqBands on are left alone.
void MeasureActions::copyBandsToLinked(TuneState &t, int ch)
{
    // As a band edit on the graph: the bands go to every channel of the Link EQ group (or the
    // bridged pair), the crossovers stay each channel's own.
    for (int other = 0; other < kChannels; ++other) {
        if (!ChannelLinker::linkedEQ(ch, other))
            continue;
        for (int b = 0; b < kEqBands; ++b) {
            paramfilter &dst = t.param.chn[other].filter[b];
            const paramfilter &src = t.param.chn[ch].filter[b];
            dst.enable = src.enable;
            dst.freq = src.freq;
            dst.G = src.G;
            dst.Q = src.Q;
        }
    }
}

bool MeasureActions::exportFilters(const QString &path, bool apo, QString *error)
{
    const int ch = m_graph->currentChannel();
    const gcsx_chn &c = working().chn[ch];
    // Channels count from 0 here and from 1 in the text: index 0 is written as channel 1.
    const QString text = apo ? FilterText::toApo(c, ch + 1) : FilterText::toRew(c, ch + 1);
    if (!writeWholeFile(path, text.toUtf8(), error))
        return false;
    // Said only once the whole file is written; on failure the reason is left in error for the
    // caller to show.
    StatusLine::say(langText("norva.ui.exportWritten"), QFileInfo(path).fileName());
    return true;
}
