// Measured tuning in the main window against the virtual amplifier: the overlay on the graph,
// the match shown before it is sent and applied as one undo step, filter files in and out,
// and the measurement remembered in the user settings.
#include "CarTuneWindow.h"
#include "ChangeJournal.h"
#include "ChannelMeasurements.h"
#include "DemoTuning.h"
#include "FilterText.h"
#include "HistoryActions.h"
#include "ImpulseView.h"
#include "MainWindowBench.h"
#include "MeasureActions.h"
#include "MeasureWindow.h"
#include "RtaWindow.h"
#include "SixPositions.h"
#include "Smoothing.h"
#include "SumPanel.h"
#include "SumView.h"
#include "VirtualAudio.h"
#include "VirtualCar.h"
#include "WholeFile.h"
#include "biquad.h"
#include "eqwin.h"
#include "filterinput_lineedit.h"
#include "outchn_main.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUndoStack>
#include <cmath>
#include <cstring>

namespace
{

void idle(int ms = 20)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A woofer with three resonances, as a REW text export.
QString writeMeasurement(const QTemporaryDir &dir)
{
    QByteArray text = "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    for (double f = 15; f < 22000; f *= std::exp2(1.0 / 48)) {
        const double db = 84 + magnitudeDb(peakingBiquad(120, 8, 2), f, peakingRate(120)) +
                          magnitudeDb(peakingBiquad(2500, -4, 1.5), f, peakingRate(2500)) +
                          magnitudeDb(peakingBiquad(7000, 5, 3), f, peakingRate(7000));
        text += QByteArray::number(f, 'f', 6) + '\t' + QByteArray::number(db, 'f', 4) + "\t0\n";
    }
    const QString path = dir.filePath(QStringLiteral("woofer.txt"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

// Pixels of the predicted result's amber on the graph.
int amberPixels(QWidget *graph)
{
    const QImage img = graph->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 230 && std::abs(c.green() - 176) < 20 && c.blue() < 80;
        }
    return n;
}

struct Tuner : Window {
    Tuner()
    {
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    MeasureActions *m() { return w->measureActions(); }
    eqwin *g() { return w->eqGraph(); }
    // The demo tuning on the amplifier, read, and the windows measuring through the demo car
    // at once rather than in real time.
    bool onTheDemoCar()
    {
        applyDemoTuning(amp());
        if (!sync())
            return false;
        m()->setAudioFactory([this] {
            auto audio = std::make_unique<VirtualAudio>(CarModel::demo(),
                                                        [this] { return amp().heldParam(); });
            audio->setRealTime(false);
            return audio;
        });
        idle();
        return true;
    }
};

} // namespace

class tst_measuredtuning : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QDir::setCurrent(m_dir.path());
        // No channel of the demo tune has crossovers that would hide the resonances.
    }

    // The overlay appears with a measurement, follows the channel's EQ live, and goes with it.
    void overlayOnTheGraph()
    {
        Tuner win;
        QVERIFY(win.sync());
        for (int f : {kHpfIndex, kLpfIndex})
            working().chn[0].filter[f].enable = 0;
        idle();
        const int before = amberPixels(win.g());
        QString error;
        QVERIFY2(win.m()->loadMeasurement(writeMeasurement(m_dir), &error), qPrintable(error));
        idle();
        const QImage first = win.g()->grab().toImage();
        QVERIFY(amberPixels(win.g()) > before + 200);
        working().chn[0].filter[10].G = 9.0f; // an edit: the predicted result moves with it
        idle();
        QVERIFY(win.g()->grab().toImage() != first);
        win.m()->measurements()->clear(0);
        idle();
        QCOMPARE(amberPixels(win.g()), before);
    }

    // A room mode of +25 dB does not run along the border: the graph takes 10 dB divisions
    // while such a measurement is shown, and goes back without it.
    void roomModesWidenTheScale()
    {
        Tuner win;
        QVERIFY(win.sync());
        working().chn[0].filter[4].G = 6.0f;
        idle();
        QCOMPARE(win.g()->axis().dbPerDiv, 5.0f);
        QByteArray text;
        for (double f = 15; f < 22000; f *= std::exp2(1.0 / 48))
            text += QByteArray::number(f, 'f', 3) + ' ' +
                    QByteArray::number(
                        80 + magnitudeDb(peakingBiquad(40, 25, 4), f, peakingRate(40)), 'f', 3) +
                    '\n';
        const QString path = m_dir.filePath(QStringLiteral("mode.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QString error;
        QVERIFY(win.m()->loadMeasurement(path, &error));
        idle();
        QCOMPARE(win.g()->axis().dbPerDiv, 10.0f);
        // The band points follow the scale: a point is drawn where its gain reads back.
        const QPoint at = win.g()->pointPosition(4);
        QVERIFY(std::fabs(win.g()->axis().yToDb(float(win.g()->axis().zeroY - float(at.y()))) -
                          working().chn[0].filter[4].G) < 0.5f);
        win.m()->measurements()->clear(0);
        idle();
        QCOMPARE(win.g()->axis().dbPerDiv, 5.0f);
    }

    // Measure... through real clicks: the chosen outputs measured one after another on the
    // virtual car, each result on its graph and in the table; the amplifier holds every mute and
    // input as before, and no undo step was made. Cancel stops and gives everything back too.
    void measureWindow()
    {
        Tuner win;
        QVERIFY(win.sync());
        win.m()->setAudioFactory([&win] {
            return std::make_unique<VirtualAudio>(CarModel::demo(),
                                                  [&win] { return win.amp().heldParam(); });
        });
        win.amp().param().chn[1].enable = 0;    // muted by the installer, measured all the same
        win.amp().param().chn[0].name_type = 5; // a mid, which may play the acoustic reference
        QVERIFY(win.sync());
        idle();
        const gcsx_param before = win.amp().param();
        const int steps = win.w->tuneHistory()->history()->stack()->count();
        // The top bar's menu opens it, as the graph's does.
        QAction *open = nullptr;
        for (QAction *a : win.w->topBar()->optionsMenu()->actions())
            if (a->text() == QStringLiteral("Measure..."))
                open = a;
        QVERIFY(open);
        open->trigger();
        MeasureWindow *mw = win.m()->measureWindow();
        QVERIFY(mw && mw->isVisible());
        for (int i = 0; i < mw->outputList()->count(); ++i)
            mw->outputList()->item(i)->setCheckState(i < 2 ? Qt::Checked : Qt::Unchecked);
        QSignalSpy finished(mw, &MeasureWindow::runFinished);
        QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
        QVERIFY(mw->running());
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.takeFirst().at(0).toBool(), true);
        QCOMPARE(mw->resultTable()->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(mw->resultTable()->item(row, 4)->text(),
                     QStringLiteral("measured at -30.0 dBFS"));
            QVERIFY(mw->resultTable()->item(row, 1)->text().toDouble() > 0);
            QVERIFY(win.m()->measurements()->has(row));
        }
        // Each row says how loud its output played over its band, a level of its own (the
        // speakers compare at a glance), not the sweep's.
        for (int row = 0; row < 2; ++row) {
            bool ok = false;
            const double level = mw->resultTable()->item(row, 3)->text().toDouble(&ok);
            QVERIFY2(ok && level > -60 && level < 20 && std::fabs(level + 30) > 1,
                     qPrintable(mw->resultTable()->item(row, 3)->text()));
        }
        auto restored = [&] {
            for (int ci = 0; ci < kChannels; ++ci) {
                QCOMPARE(win.amp().param().chn[ci].enable, before.chn[ci].enable);
                QVERIFY(std::memcmp(&win.amp().param().chn[ci].in, &before.chn[ci].in,
                                    sizeof before.chn[ci].in) == 0);
            }
        };
        // The impulse response of the chosen row, its arrival marked.
        QTest::mouseClick(
            mw->resultTable()->viewport(), Qt::LeftButton, {},
            mw->resultTable()->visualItemRect(mw->resultTable()->item(0, 0)).center());
        QVERIFY2(mw->impulseView()->title().startsWith(QStringLiteral("Ch 1")),
                 qPrintable(mw->impulseView()->title()));
        restored();
        idle();
        QCOMPARE(win.w->tuneHistory()->history()->stack()->count(), steps);

        QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
        QVERIFY(!mw->measureButton()->isEnabled()); // one run at a time
        mw->cancel();
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.takeFirst().at(0).toBool(), false);
        QCOMPARE(mw->status(), QStringLiteral("Cancelled."));
        restored();
        idle();
        QCOMPARE(win.w->tuneHistory()->history()->stack()->count(), steps);

        // With output 1 as the acoustic reference, its own arrival is 0 and output 2's after it.
        mw->timingBox()->setCurrentIndex(mw->timingBox()->findData(-1));
        QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        QVERIFY2(finished.takeFirst().at(0).toBool(), qPrintable(mw->status()));
        QVERIFY(std::fabs(mw->resultTable()->item(0, 1)->text().toDouble()) < 0.005);
        QVERIFY(mw->resultTable()->item(1, 1)->text().toDouble() > 0);
        restored();

        // Closed and opened again, the window measures again with the devices it now lists and
        // the timing reference it had.
        mw->close();
        open->trigger();
        QCOMPARE(win.m()->measureWindow(), mw);
        QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        QVERIFY2(finished.takeFirst().at(0).toBool(), qPrintable(mw->status()));
        // The acoustic reference chosen before is still the one.
        QCOMPARE(mw->timingBox()->currentData().toInt(), -1);
        restored();
    }

    // Car tune... from the top bar: the run on the virtual car is a proposal the amplifier
    // plays; Apply keeps it as one undo step (sending nothing again) and Undo gives every
    // parameter back; a second run discarded leaves the amplifier as it was.
    // On a screen shorter than the windows' settings and results (the test's is 600 px), the
    // windows fit it and every button is on it: the settings and results scroll instead.
    void windowsFitTheScreen()
    {
        Tuner win;
        QVERIFY(win.sync());
        for (const QString &name : {QStringLiteral("Measure..."), QStringLiteral("Car tune...")}) {
            QAction *open = nullptr;
            for (QAction *a : win.w->topBar()->optionsMenu()->actions())
                if (a->text() == name)
                    open = a;
            QVERIFY(open);
            open->trigger();
            QWidget *shown = name == QLatin1String("Measure...")
                                 ? static_cast<QWidget *>(win.m()->measureWindow())
                                 : win.m()->carTuneWindow();
            QVERIFY(shown && shown->isVisible());
            QTest::qWait(50);
            const QRect screen = shown->screen()->availableGeometry();
            QVERIFY2(shown->height() <= screen.height(),
                     qPrintable(QStringLiteral("%1: %2 px on a screen of %3")
                                    .arg(name)
                                    .arg(shown->height())
                                    .arg(screen.height())));
            // Every button in sight, on every page of every tab.
            for (QTabWidget *tabs : shown->findChildren<QTabWidget *>())
                for (int page = 0; page < tabs->count(); ++page) {
                    tabs->setCurrentIndex(page);
                    QTest::qWait(20);
                    for (QPushButton *b : shown->findChildren<QPushButton *>()) {
                        if (!b->isVisibleTo(shown))
                            continue;
                        // In the scrolling body a button is reached by scrolling down, never
                        // sideways; the others stand in the window.
                        QScrollArea *scroll = nullptr;
                        for (QWidget *w = b; w && w != shown && !scroll; w = w->parentWidget())
                            scroll = qobject_cast<QScrollArea *>(w);
                        const QRect at =
                            scroll ? QRect(b->mapTo(scroll->widget(), QPoint(0, 0)), b->size())
                                   : QRect(b->mapTo(shown, QPoint(0, 0)), b->size());
                        const bool inSight =
                            scroll ? at.left() >= 0 && at.right() < scroll->widget()->width() &&
                                         scroll->widget()->width() <= scroll->width()
                                   : shown->rect().contains(at);
                        QVERIFY2(inSight,
                                 qPrintable(QStringLiteral("%1: %2").arg(name, b->text())));
                    }
                }
            shown->close();
        }
    }

    void carTuneWindow()
    {
        Tuner win;
        QVERIFY(win.onTheDemoCar());
        auto sameChannels = [](const gcsx_param &a, const gcsx_param &b) {
            return std::memcmp(a.chn, b.chn, sizeof a.chn) == 0 && a.vol_output == b.vol_output &&
                   a.on_output == b.on_output;
        };
        const gcsx_param before = win.amp().param();
        const QString delayBefore = win.w->strip(2)->delayField()->text();
        QUndoStack *stack = win.w->tuneHistory()->history()->stack();
        const int steps = stack->count();
        QAction *open = nullptr;
        for (QAction *a : win.w->topBar()->optionsMenu()->actions())
            if (a->text() == QStringLiteral("Car tune..."))
                open = a;
        QVERIFY(open);
        open->trigger();
        CarTuneWindow *t = win.m()->carTuneWindow();
        QVERIFY(t && t->isVisible());
        // A microphone that reads everything 6 dB hot: its calibration is taken out of every
        // take, so the tune sees the car, not the microphone.
        QTemporaryDir dir;
        const QString cal = dir.filePath(QStringLiteral("hot.txt"));
        QVERIFY(writeWholeFile(cal, "10 6\n24000 6\n", nullptr));
        QVERIFY(t->setCalibration(cal));
        QSignalSpy done(t, &CarTuneWindow::runFinished);
        QTest::mouseClick(t->tuneButton(), Qt::LeftButton);
        QVERIFY(t->running());
        QVERIFY(done.wait(240000));
        QCOMPARE(done.takeFirst().at(0).toBool(), true);
        {
            // Output 3 alone, hearing the sweep's input at 0 dB, as the car renders it.
            gcsx_param solo = before;
            for (int ci = 0; ci < kChannels; ++ci) {
                solo.chn[ci].enable = ci == 2 ? 1.0f : 0.0f;
                for (int i = 0; i < kAnalogInputs; ++i) {
                    solo.chn[ci].in[solo.in_source].InEnables[i] = i == 0 ? 1.0f : 0.0f;
                    solo.chn[ci].in[solo.in_source].InLevels[i] = 0.0f;
                }
            }
            const Measurement model =
                smoothed(VirtualCar(CarModel::demo()).outputMeasurement(solo, 3), Smoothing{6});
            const Measurement got = smoothed(t->report()->outputs[2].response, Smoothing{6});
            QVERIFY2(std::fabs(got.dbAt(1500) - (model.dbAt(1500) - 6.0)) < 0.5,
                     qPrintable(QStringLiteral("%1 dB, the car %2 dB")
                                    .arg(got.dbAt(1500))
                                    .arg(model.dbAt(1500))));
        }
        QVERIFY2(t->proposing(), qPrintable(t->status()));
        QCOMPARE(t->reportTable()->rowCount(), 10);
        // The crossovers and pairs: each listed, the one changed most drawn with the two alone,
        // their sum before and after and the ideal; the demo car's right woofer, wired the
        // wrong way round, is named and its phase switch turned.
        QVERIFY(t->pairTable()->rowCount() >= 10);
        QCOMPARE(int(t->sumView()->curves().size()), 5);
        QVERIFY(t->pairTable()->currentRow() >= 0);
        QVERIFY(
            std::any_of(t->report()->notes.begin(), t->report()->notes.end(), [](const QString &n) {
                return n.startsWith(
                    QStringLiteral("output 6 (FR WF) is wired inverted: its phase is set to 180°"));
            }));
        QCOMPARE(win.amp().param().chn[5].phase, 180.0f);
        // Before and after on the graph: each output's result, and dotted, as it was before.
        QVERIFY(win.g()->showsBefore());
        QVERIFY(win.m()->measurements()->has(0));
        const gcsx_param tuned = win.amp().param();
        QVERIFY(!sameChannels(tuned, before));
        QCOMPARE(stack->count(), steps); // a proposal is no step yet
        // The car's vehicle file, with the installer's notes, saved from the proposal.
        auto cells = [t] {
            QStringList all;
            for (int r = 0; r < t->reportTable()->rowCount(); ++r)
                for (int c = 0; c < t->reportTable()->columnCount(); ++c)
                    all << t->reportTable()->item(r, c)->text();
            return all;
        };
        const QStringList tunedCells = cells();
        // The strips show the proposal the amplifier plays, as the graph does.
        const QString proposedDelay = win.w->strip(2)->delayField()->text();
        QVERIFY(proposedDelay != delayBefore);
        const QString car = dir.filePath(QStringLiteral("golf"));
        t->carNotes()->setPlainText(QStringLiteral("Golf VII, customer's own subwoofer"));
        QVERIFY2(t->saveVehicle(car), qPrintable(t->status()));
        QTest::mouseClick(t->applyButton(), Qt::LeftButton);
        idle();
        QCOMPARE(stack->count(), steps + 1);
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Car tune: 10 outputs"));
        QCOMPARE(win.w->strip(2)->delayField()->text(), proposedDelay);
        QVERIFY(sameChannels(win.amp().param(), tuned));
        QVERIFY(sameChannels(working(), tuned)); // the screen shows what the amplifier plays
        stack->undo();
        idle();
        QVERIFY(sameChannels(win.amp().param(), before));
        QVERIFY(sameChannels(working(), before));
        // The window and its report say the amplifier no longer plays the run.
        QVERIFY2(t->status().startsWith(QStringLiteral("Undone: the amplifier no longer plays")),
                 qPrintable(t->status()));
        QVERIFY(t->report()->toMarkdown().contains(QStringLiteral("Undone after the run")));

        QTest::mouseClick(t->tuneButton(), Qt::LeftButton);
        QVERIFY(done.wait(240000));
        QCOMPARE(done.takeFirst().at(0).toBool(), true);
        QVERIFY(!sameChannels(win.amp().param(), before));
        QTest::mouseClick(t->discardButton(), Qt::LeftButton);
        idle();
        QVERIFY(!win.g()->showsBefore());
        QVERIFY(sameChannels(win.amp().param(), before));
        QVERIFY(sameChannels(working(), before));
        QCOMPARE(stack->count(), steps + 1);

        // Closed and opened again (the audio devices listed anew) and run twice more, with
        // Close and Discard between: each run ends as the first did.
        for (int round = 0; round < 2; ++round) {
            t->close();
            open->trigger();
            QCOMPARE(win.m()->carTuneWindow(), t);
            QTest::mouseClick(t->tuneButton(), Qt::LeftButton);
            QVERIFY(done.wait(240000));
            QCOMPARE(done.takeFirst().at(0).toBool(), true);
            if (round == 0)
                t->close(); // closing a proposal discards it
            else
                QTest::mouseClick(t->discardButton(), Qt::LeftButton);
            idle();
            QVERIFY(sameChannels(win.amp().param(), before));
        }
        QCOMPARE(stack->count(), steps + 1);

        // Opened again later: the report and the notes as saved, nothing sent, no step made.
        t->carNotes()->clear();
        QVERIFY2(t->openVehicle(car), qPrintable(t->status()));
        QCOMPARE(cells(), tunedCells);
        QCOMPARE(t->carNotes()->toPlainText(),
                 QStringLiteral("Golf VII, customer's own subwoofer"));
        QVERIFY2(t->status().startsWith(QStringLiteral("The car as tuned on ")),
                 qPrintable(t->status()));
        QVERIFY(!t->proposing() && !t->applyButton()->isEnabled());
        idle();
        QVERIFY(sameChannels(win.amp().param(), before));
        QCOMPARE(stack->count(), steps + 1);
    }

    // The sum view: the demo car's woofers, the right one wired inverted, sum badly as
    // measured; with one turned over and delayed on the screen they sum as they should, and
    // Send gives the amplifier that delay and polarity as one undo step.
    void sumViewFindsThePolarity()
    {
        Tuner win;
        QVERIFY(win.onTheDemoCar());
        QUndoStack *stack = win.w->tuneHistory()->history()->stack();
        const int steps = stack->count();
        win.m()->openMeasure();
        MeasureWindow *mw = win.m()->measureWindow();
        QVERIFY(mw);
        for (int i = 0; i < mw->outputList()->count(); ++i)
            mw->outputList()->item(i)->setCheckState(i == 4 || i == 5 ? Qt::Checked
                                                                      : Qt::Unchecked);
        QSignalSpy finished(mw, &MeasureWindow::runFinished);
        QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        // The chosen row's phase (within a turn) and group delay: a woofer's filters make its
        // bass later than its top, by milliseconds, after its arrival.
        QCOMPARE(int(mw->phaseView()->curves().size()), 1);
        QVERIFY(mw->energyView()->title().endsWith(QStringLiteral("energy-time curve")));
        for (double p : mw->phaseView()->curves()[0].m.db)
            QVERIFY(p > -180.0 && p <= 180.0);
        const Measurement &gd = mw->groupDelayView()->curves().at(0).m;
        QVERIFY2(gd.dbAt(100) > gd.dbAt(500) && gd.dbAt(100) > 0.5 && gd.dbAt(100) < 20,
                 qPrintable(QStringLiteral("%1 ms at 100 Hz, %2 ms at 500 Hz")
                                .arg(gd.dbAt(100))
                                .arg(gd.dbAt(500))));
        mw->views()->setCurrentWidget(mw->sumPanel());
        SumPanel *sum = mw->sumPanel();
        // The farther right woofer first; the left one, nearer, is the one to delay.
        sum->first()->setCurrentIndex(sum->first()->findData(5));
        sum->second()->setCurrentIndex(sum->second()->findData(4));
        QVERIFY(sum->measured().ok);
        QVERIFY2(sum->measured().worst > 3.0, qPrintable(QString::number(sum->measured().worst)));
        QCOMPARE(int(sum->view()->curves().size()), 5);
        // The installer turns the delay: only with the polarity turned too does it sum well.
        auto best = [sum] {
            double worst = 1e9, at = 0;
            for (double ms = 0; ms <= 5.0; ms += 0.05) {
                sum->delay()->setValue(ms);
                if (sum->tried().worst < worst) {
                    worst = sum->tried().worst;
                    at = ms;
                }
            }
            sum->delay()->setValue(at);
            return worst;
        };
        const double asWired = best();
        sum->invert()->setChecked(true);
        const double inverted = best();
        QVERIFY2(inverted < 1.5 && asWired > inverted + 1.0,
                 qPrintable(
                     QStringLiteral("%1 dB inverted, %2 dB as wired").arg(inverted).arg(asWired)));
        const gcsx_chn was = win.amp().param().chn[4];
        QCOMPARE(stack->count(), steps); // nothing sent yet
        QTest::mouseClick(sum->sendButton(), Qt::LeftButton);
        idle();
        QCOMPARE(win.amp().param().chn[4].phase, was.phase == 0.0f ? 180.0f : 0.0f);
        QCOMPARE(double(win.amp().param().chn[4].delay),
                 std::round(sum->delay()->value() * 100) / 100);
        QCOMPARE(stack->count(), steps + 1);
        QVERIFY2(
            stack->text(stack->count() - 1).startsWith(QStringLiteral("Sum view: Ch 5 delay ")),
            qPrintable(stack->text(stack->count() - 1)));
        stack->undo();
        idle();
        QCOMPARE(win.amp().param().chn[4].phase, was.phase);
        QCOMPARE(win.amp().param().chn[4].delay, was.delay);
    }

    // Two microphone positions from the window: the run asks for each move and waits for
    // Continue, then tunes as from one; Cancel while it waits gives everything back.
    void carTuneAtTwoPositions()
    {
        Tuner win;
        QVERIFY(win.onTheDemoCar());
        const gcsx_param before = win.amp().param();
        win.m()->openCarTune();
        CarTuneWindow *t = win.m()->carTuneWindow();
        QVERIFY(t);
        t->positionsBox()->setValue(2);
        for (int i = 0; i < t->outputList()->count(); ++i)
            t->outputList()->item(i)->setCheckState(i == 2 ? Qt::Checked : Qt::Unchecked);
        QSignalSpy done(t, &CarTuneWindow::runFinished);
        for (const bool cancel : {true, false}) {
            QTest::mouseClick(t->tuneButton(), Qt::LeftButton);
            // The demo car names its places around the head.
            for (const char *asked : {"Move the microphone to position 2 (left 15 cm) of 2",
                                      "Every position is measured: put the microphone back"}) {
                QTRY_VERIFY_WITH_TIMEOUT(t->continueButton()->isVisible(), 60000);
                QVERIFY2(t->status().startsWith(QLatin1String(asked)), qPrintable(t->status()));
                if (cancel)
                    break;
                QTest::mouseClick(t->continueButton(), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(!t->continueButton()->isVisible(), 5000);
            }
            if (cancel) {
                // Nothing plays while it waits: the run ends at once.
                QTest::mouseClick(t->cancelButton(), Qt::LeftButton);
                QCOMPARE(done.size(), 1);
                QCOMPARE(done.takeFirst().at(0).toBool(), false);
                QVERIFY(!t->continueButton()->isVisible());
                QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
                continue;
            }
            QVERIFY(done.wait(60000));
            QCOMPARE(done.takeFirst().at(0).toBool(), true);
            QCOMPARE(t->report()->outputs[0].positions, 2);
            QVERIFY(
                t->report()->toMarkdown().contains(QStringLiteral("- Microphone positions: 2")));
            QTest::mouseClick(t->discardButton(), Qt::LeftButton);
        }
    }

    // Measure at two microphone positions: the window asks for the move and waits, each
    // output's response becomes the power mean of both, and the row says how far they differ;
    // cancelled while it waits, the run ends there with every output given back.
    void measureAtTwoPositions()
    {
        Tuner win;
        QVERIFY(win.onTheDemoCar());
        win.m()->setAudioFactory([&win] {
            auto audio = std::make_unique<VirtualAudio>(sixpositions::car(),
                                                        [&win] { return win.amp().heldParam(); });
            audio->setRealTime(false);
            return audio;
        });
        const gcsx_param before = win.amp().param();
        const int steps = win.w->tuneHistory()->history()->stack()->count();
        win.m()->openMeasure();
        MeasureWindow *mw = win.m()->measureWindow();
        QVERIFY(mw);
        mw->positionsBox()->setValue(2);
        for (int i = 0; i < mw->outputList()->count(); ++i)
            mw->outputList()->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
        QSignalSpy finished(mw, &MeasureWindow::runFinished);
        for (const bool cancel : {false, true}) {
            QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(mw->continueButton()->isVisible(), 60000);
            QCOMPARE(mw->status(), QStringLiteral("Move the microphone to position 2 (left 15 cm) "
                                                  "of 2, then continue."));
            QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
            if (cancel) {
                // Put away with Esc while it waits: the run ends there.
                QTest::keyClick(mw, Qt::Key_Escape);
                QVERIFY(!mw->isVisible());
                QCOMPARE(finished.size(), 1);
                QCOMPARE(finished.takeFirst().at(0).toBool(), false);
                QVERIFY(!mw->continueButton()->isVisible());
                break;
            }
            QTest::mouseClick(mw->continueButton(), Qt::LeftButton);
            QVERIFY(finished.wait(60000));
            QCOMPARE(finished.takeFirst().at(0).toBool(), true);
            const QString result = mw->resultTable()->item(0, 4)->text();
            const QString lead = QStringLiteral("the power mean of 2 positions, which differ by "
                                                "up to ");
            QVERIFY2(result.startsWith(lead), qPrintable(result));
            // The tweeter's dip moves between the two: they differ by far more than noise.
            QVERIFY2(result.mid(lead.size()).section(QLatin1Char(' '), 0, 0).toDouble() > 1.0,
                     qPrintable(result));
            QVERIFY(win.m()->measurements()->has(0));
        }
        idle();
        QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
        QCOMPARE(win.w->tuneHistory()->history()->stack()->count(), steps);
        QVERIFY(!win.w->tuneHistory()->history()->paused());
    }

    // The live analyser beside the main window: an edit made there while the noise plays
    // shows at once (the average starts again) and is one undo step once it stops, whose undo
    // gives back the level and leaves the mutes as the installer had them; a measurement
    // opened meanwhile stops the noise first.
    void rtaWhileEditing()
    {
        Tuner win;
        QVERIFY(win.onTheDemoCar());
        // As fast as it plays, as a device's stream.
        win.m()->setAudioFactory([&win] {
            return std::make_unique<VirtualAudio>(CarModel::demo(),
                                                  [&win] { return win.amp().heldParam(); });
        });
        const gcsx_param before = win.amp().param();
        QUndoStack *stack = win.w->tuneHistory()->history()->stack();
        const int steps = stack->count();
        QAction *open = nullptr;
        for (QAction *a : win.w->topBar()->optionsMenu()->actions())
            if (a->text() == QStringLiteral("Live analyser (RTA)..."))
                open = a;
        QVERIFY(open);
        open->trigger();
        RtaWindow *r = win.m()->rtaWindow();
        QVERIFY(r && r->isVisible() && !r->isModal());
        for (int i = 0; i < r->outputList()->count(); ++i)
            r->outputList()->item(i)->setCheckState(i == 8 ? Qt::Checked : Qt::Unchecked);
        QVERIFY2(r->start(), qPrintable(r->status()));
        QTRY_VERIFY_WITH_TIMEOUT(r->analyser()->periods() >= 4, 20000);
        // Output 9 alone plays.
        for (int ci = 0; ci < kChannels; ++ci)
            QCOMPARE(win.amp().param().chn[ci].enable, ci == 8 ? before.chn[ci].enable : 0.0f);
        r->hold();
        auto curve = [r](const QString &name) {
            for (const SumView::Curve &c : r->view()->curves())
                if (c.name == name)
                    return c.m;
            return Measurement();
        };
        QVERIFY(!curve(QStringLiteral("Held")).empty());
        // Turned down 6 dB from the main window while the noise plays.
        working().chn[8].volOut -= 6.0f;
        QVERIFY(win.w->service()->SenOutChnVol(8));
        idle(200);
        QCOMPARE(stack->count(), steps);
        QTRY_VERIFY_WITH_TIMEOUT(r->analyser()->periods() < 4, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(r->analyser()->periods() >= 4, 20000);
        const Measurement live = curve(QStringLiteral("Live")),
                          held = curve(QStringLiteral("Held"));
        for (double f : {200.0, 1000.0, 5000.0})
            QVERIFY2(std::fabs(live.dbAt(f) - held.dbAt(f) + 6.0) < 1.0,
                     qPrintable(QStringLiteral("%1 Hz: %2 dB, held %3 dB")
                                    .arg(f)
                                    .arg(live.dbAt(f))
                                    .arg(held.dbAt(f))));
        r->stop();
        QVERIFY(r->status().contains(QStringLiteral("Every output is back as it was")));
        gcsx_param edited = before;
        edited.chn[8].volOut -= 6.0f;
        QVERIFY(std::memcmp(win.amp().param().chn, edited.chn, sizeof edited.chn) == 0);
        QCOMPARE(stack->count(), steps + 1);
        stack->undo();
        idle(200);
        QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);

        QVERIFY2(r->start(), qPrintable(r->status()));
        win.m()->openMeasure();
        QVERIFY(!r->running());
        QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
        win.m()->measureWindow()->close();
        // Put away with Esc, it stops as closed: nothing plays behind a hidden window.
        QVERIFY2(r->start(), qPrintable(r->status()));
        QTest::keyClick(r, Qt::Key_Escape);
        QVERIFY(!r->isVisible() && !r->running());
        QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
        QVERIFY(!win.w->tuneHistory()->history()->paused());
    }

    // A logout (SIGTERM) while a measurement holds outputs solo: the window gives every
    // output back before the device closes, and leaves no journal behind.
    void logoutDuringAMeasurement()
    {
        Tuner win;
        QVERIFY(win.sync());
        win.m()->setAudioFactory([&win] {
            return std::make_unique<VirtualAudio>(CarModel::demo(),
                                                  [&win] { return win.amp().heldParam(); });
        });
        const gcsx_param before = win.amp().param();
        win.m()->openMeasure();
        MeasureWindow *mw = win.m()->measureWindow();
        for (int i = 0; i < mw->outputList()->count(); ++i)
            mw->outputList()->item(i)->setCheckState(i < 2 ? Qt::Checked : Qt::Unchecked);
        QTest::mouseClick(mw->measureButton(), Qt::LeftButton);
        QVERIFY2(mw->running(), qPrintable(mw->status()));
        for (int i = 0; i < 500 && win.amp().param().chn[1].enable == before.chn[1].enable; ++i)
            idle(5);
        QVERIFY(win.amp().param().chn[1].enable != before.chn[1].enable);
        win.w->interrupted();
        QCOMPARE(win.exitCode, 0);
        QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
        QVERIFY(QDir(ChangeJournal::dir()).entryList({QStringLiteral("*.json")}).isEmpty());
    }

    // The windows keep each output's measurement in a folder of their own: a link planted
    // for a file is replaced by a regular file, a linked folder is refused with its name, and
    // what either points to is untouched.
    void measurementsBehindLinks()
    {
        QTemporaryDir elsewhere;
        Measurement m;
        m.freq = {100, 1000, 10000};
        m.db = {80, 80, 80};
        const QString path = MeasureWindow::resultPath(1);
        const QString folder = QFileInfo(path).path();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString target = elsewhere.filePath(QStringLiteral("target.txt"));
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious\n");
        f.close();
        QVERIFY(QFile::link(target, path));
        QString why;
        QVERIFY2(MeasureWindow::saveResult(0, m, &why), qPrintable(why));
        QVERIFY(!QFileInfo(path).isSymLink() && QFileInfo(path).isFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("precious\n"));
        f.close();

        QDir(folder).removeRecursively();
        QVERIFY(QFile::link(elsewhere.path(), folder));
        QVERIFY(!MeasureWindow::saveResult(0, m, &why));
        QVERIFY2(why.contains(QStringLiteral("measurements is a link, not a folder")),
                 qPrintable(why));
        QVERIFY(!QFileInfo::exists(elsewhere.filePath(QStringLiteral("output-1.txt"))));
        QFile::remove(folder);
    }

    // A run that was killed outright left a journal: at the next connection the window names
    // what the amplifier was left holding and, once the installer agrees, gives it back with
    // no undo step.
    void interruptedRunGivenBack()
    {
        Tuner win;
        QVERIFY(win.sync());
        const gcsx_param before = win.amp().param();
        ChangeJournal::Entry e;
        e.amplifier = ChangeJournal::amplifierKey(*win.w->service());
        e.started = QDateTime::currentDateTimeUtc();
        ChangeJournal::Output muted, tuned;
        muted.ci = 1;
        muted.holds = ChangeJournal::Solo;
        muted.before = before.chn[1];
        tuned.ci = 0;
        tuned.holds = ChangeJournal::Tune;
        tuned.before = before.chn[0];
        e.outputs = {muted, tuned};
        QDir().mkpath(ChangeJournal::dir());
        QVERIFY(writeWholeFile(ChangeJournal::path(e.amplifier), ChangeJournal::image(e)));
        win.amp().param().chn[1].enable = 0;
        win.amp().param().chn[0].volOut = -12.0f;
        win.amp().param().chn[0].filter[3].G = 4.0f;
        QStringList asked;
        win.m()->confirmRecovery = [&asked](const QString &text) {
            asked << text;
            return true;
        };
        // As at the next start: the amplifier is connected and read anew.
        win.w->topBar()->usbcon(false);
        idle();
        QVERIFY(win.sync());
        const int steps = win.w->tuneHistory()->history()->stack()->count();
        idle(100);
        QCOMPARE(asked,
                 QStringList{QStringLiteral(
                     "the last car tune on this amplifier was interrupted: output 2 was left "
                     "muted and output 1's volume, delay, phase or EQ changed")});
        QVERIFY(std::memcmp(win.amp().param().chn, before.chn, sizeof before.chn) == 0);
        QVERIFY(std::memcmp(working().chn, before.chn, sizeof before.chn) == 0);
        QVERIFY(!QFileInfo::exists(ChangeJournal::path(e.amplifier)));
        QCOMPARE(win.w->tuneHistory()->history()->stack()->count(), steps);
    }

    // The match is shown before anything is sent; Apply sends the changed bands as one undo
    // step and the amplifier then meets the goal; Cancel changes nothing.
    void matchThenApplyOrCancel()
    {
        Tuner win;
        QVERIFY(win.sync());
        for (int f : {kHpfIndex, kLpfIndex}) {
            working().chn[0].filter[f].enable = 0;
            win.w->service()->SendHpf(0);
            win.w->service()->SendLpf(0);
        }
        idle();
        QString error;
        QVERIFY(win.m()->loadMeasurement(writeMeasurement(m_dir), &error));
        // Channel 2 shares channel 1's Link EQ group: it takes the bands too, in the same step.
        paramStore().linkEQ[0] = paramStore().linkEQ[1] = 1;
        win.w->tuneHistory()->history()->checkpoint();
        const int steps = win.w->tuneHistory()->history()->stack()->count();
        const gcsx_param held = win.amp().param();

        win.m()->openMatch();
        MatchDialog *d = win.m()->matchDialog();
        QVERIFY(d && d->isVisible());
        QVERIFY(d->result().ok);
        QVERIFY(!d->lines().isEmpty());
        QVERIFY2(d->summary().contains(QStringLiteral(" dB RMS before). ")) &&
                     d->summary().contains(QStringLiteral(" bands used, ")),
                 qPrintable(d->summary()));
        QVERIFY(std::memcmp(&win.amp().param(), &held, sizeof held) == 0); // nothing sent yet
        d->reject();
        idle();
        QVERIFY(std::memcmp(&win.amp().param(), &held, sizeof held) == 0);
        QCOMPARE(win.w->tuneHistory()->history()->stack()->count(), steps);

        win.m()->openMatch();
        d->protectField()->setText(QStringLiteral("31"));
        QVERIFY(d->run(0));
        const MatchResult r = d->result();
        d->accept();
        idle();
        QCOMPARE(win.w->tuneHistory()->history()->stack()->count(), steps + 1);
        const gcsx_chn &now = win.amp().param().chn[0];
        for (int b = 0; b < kEqBands; ++b) {
            QVERIFY(std::memcmp(&now.filter[b], &r.bands[size_t(b)], sizeof(paramfilter)) == 0);
            const paramfilter &linked = win.amp().param().chn[1].filter[b];
            QVERIFY(linked.freq == now.filter[b].freq && linked.G == now.filter[b].G &&
                    linked.Q == now.filter[b].Q);
        }
        QVERIFY(std::memcmp(&now.filter[30], &held.chn[0].filter[30], sizeof(paramfilter)) == 0);
        double worst = 0, rms = 0;
        const ChannelMeasurement &mc = win.m()->measurements()->at(0);
        QVERIFY(EqMatch::deviation(smoothed(mc.raw, mc.smoothing), mc.target, now, r.range, &worst,
                                   &rms));
        QVERIFY2(worst <= 1.0 && rms <= 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(worst).arg(rms)));

        win.w->tuneHistory()->history()->stack()->undo();
        for (int ch : {0, 1})
            QVERIFY(std::memcmp(win.amp().param().chn[ch].filter, held.chn[ch].filter,
                                sizeof held.chn[ch].filter) == 0);
        paramStore().linkEQ[0] = paramStore().linkEQ[1] = 0;
    }

    // Filter text through the window: the choice of channel, the refusal of what cannot be
    // placed, and an export that reads back.
    void filterFiles()
    {
        Tuner win;
        QVERIFY(win.sync());
        idle();
        const QString apo = m_dir.filePath(QStringLiteral("apo.txt"));
        QFile f(apo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Channel: L\nFilter 1: ON PK Fc 150 Hz Gain -3 dB Q 2\n"
                "Channel: R\nFilter 2: ON PK Fc 300 Hz Gain 2 dB Q 1\nFilter 3: ON HS Fc 8000 Hz "
                "Gain 2 dB\n");
        f.close();
        QStringList offered;
        bool asked = false;
        const gcsx_chn before = win.amp().param().chn[0];
        QString error;
        QVERIFY(!win.m()->importFilters(
            apo, &error,
            [&](const QStringList &c) {
                offered = c;
                return QStringLiteral("R");
            },
            [&](const QStringList &) {
                asked = true;
                return false;
            }));
        QCOMPARE(offered, (QStringList{QStringLiteral("L"), QStringLiteral("R")}));
        QVERIFY(asked);
        QVERIFY(std::memcmp(&win.amp().param().chn[0], &before, sizeof before) == 0);
        QVERIFY(win.m()->importFilters(
            apo, &error, [](const QStringList &) { return QStringLiteral("R"); },
            [](const QStringList &) { return true; }));
        QCOMPARE(win.amp().param().chn[0].filter[0].freq, 300.0f);
        QCOMPARE(win.amp().param().chn[0].filter[0].G, 2.0f);

        const QString out = m_dir.filePath(QStringLiteral("out.txt"));
        QVERIFY(win.m()->exportFilters(out, false, &error));
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        FilterSet set;
        QVERIFY(FilterText::parse(back.readAll(), QStringLiteral("out.txt"), &set, &error));
        QCOMPARE(int(set.peaks.size()), kEqBands);
        QVERIFY(set.skippedLines.empty());
    }

    // The measurement is remembered by file path, with its smoothing, target and level, across
    // any number of starts; a start with the file gone keeps them for when it returns.
    void rememberedInTheSettings()
    {
        const QString path = writeMeasurement(m_dir);
        {
            Tuner win;
            QString error;
            win.w->slot_channelchanged_outchn(4);
            QVERIFY(win.m()->loadMeasurement(path, &error));
            win.m()->measurements()->setSmoothing(4, Smoothing{12});
            QVERIFY(win.m()->measurements()->setTarget(
                4, QStringLiteral("bass rise +6 dB below 80 Hz"), &error));
            win.m()->measurements()->setLevel(4, 81.5);
        }
        auto kept = [&](const ChannelMeasurements &c) {
            QCOMPARE(c.at(4).path, path);
            QCOMPARE(c.at(4).smoothing.n, 12);
            QCOMPARE(c.at(4).targetName, QStringLiteral("bass rise +6 dB below 80 Hz"));
            QCOMPARE(c.at(4).level, 81.5);
        };
        for (int start = 0; start < 2; ++start) {
            ChannelMeasurements again;
            again.restore();
            QVERIFY(again.has(4));
            kept(again);
        }
        const QString away = path + QStringLiteral(".away");
        QVERIFY(QFile::rename(path, away));
        {
            ChannelMeasurements gone;
            gone.restore();
            QVERIFY(!gone.has(4));
            kept(gone);
        }
        QVERIFY(QFile::rename(away, path));
        ChannelMeasurements again;
        again.restore();
        QVERIFY(again.has(4));
        kept(again);
        again.clear(4);
        ChannelMeasurements cleared;
        cleared.restore();
        QVERIFY(!cleared.has(4));
    }
};

QTEST_MAIN(tst_measuredtuning)
#include "tst_measuredtuning.moc"
