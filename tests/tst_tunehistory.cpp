// Undo and redo, A/B and the comparison with the amplifier, in the main window against the
// virtual amplifier: what the amplifier holds after each step, the steps a user's gestures
// make, and the shortcuts as real key presses.
#include "ChannelCopyActions.h"
#include "CompareDialog.h"
#include "EditRouting.h"
#include "HistoryActions.h"
#include "MainWindowBench.h"
#include "MeasureActions.h"
#include "eqParam.h"
#include "eqwin.h"
#include "filterInput.h"
#include "mScenesManager.h"
#include "mVolume.h"
#include "menuindex.h"
#include "outchn_delay.h"
#include "outchn_main.h"
#include "outchn_router.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoView>
#include <QWheelEvent>
#include <cstring>

namespace
{

// Lets the event loop go idle (it sleeps, as between two things a user does).
void idle(int ms = 20)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The parts of the parameter set a user edits (what the amplifier holds).
bool sameTune(const gcsx_param &a, const gcsx_param &b)
{
    return std::memcmp(a.chn, b.chn, sizeof a.chn) == 0 && a.vol_output == b.vol_output &&
           a.on_output == b.on_output && a.in_source == b.in_source;
}

struct Editor : Window {
    explicit Editor(const SimConfig &cfg = SimConfig()) : Window(cfg)
    {
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    HistoryActions *h() { return w->tuneHistory(); }
    QUndoStack *stack() { return h()->history()->stack(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::ControlModifier)
    {
        QTest::keyClick(w.get(), Qt::Key(k), m);
        idle();
    }
    void drag(int band, QPoint by)
    {
        eqwin *g = w->eqGraph();
        const QPoint at = g->pointPosition(band);
        mouse(g, QEvent::MouseButtonPress, at);
        for (int i = 1; i <= 4; ++i) {
            mouse(g, QEvent::MouseMove, at + by * i / 4);
            idle(5); // the loop goes idle mid-drag: still one step
        }
        mouse(g, QEvent::MouseButtonRelease, at + by);
        idle();
    }
};

} // namespace

class tst_tunehistory : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    // Ctrl+C / Ctrl+V, "Copy to..." and "Mirror left to right": what the amplifier holds after
    // each, one undo step each, and the Link EQ group of the output pasted on follows.
    void copyPasteAndMirror()
    {
        Editor win;
        gcsx_param &amp = win.amp().param();
        amp.chn[0].name_type = 3; // FL TW
        amp.chn[1].name_type = 4; // FR TW
        amp.chn[0].filter[4] = paramfilter{1.0f, 400.0f, -4.5f, 2.0f, amp.chn[0].filter[4].type};
        amp.chn[0].filter[kHpfIndex].freq = 3000.0f;
        amp.chn[0].delay = 2.0f;
        paramStore().linkEQ[4] = paramStore().linkEQ[5] = 2;
        QVERIFY(win.sync());
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        idle();
        ChannelCopyActions *copy = win.w->copyActions();
        QVERIFY(!copy->pasteAction()->isEnabled());

        win.key(Qt::Key_C); // output 1 is current
        win.w->selectChannel(4);
        win.key(Qt::Key_V);
        QCOMPARE(win.stack()->count(), 1);
        for (int ci : {4, 5}) { // 6 shares 5's bands; crossovers are no Link EQ matter
            QCOMPARE(amp.chn[ci].filter[4].G, -4.5f);
            QCOMPARE(amp.chn[ci].filter[4].freq, 400.0f);
        }
        QCOMPARE(amp.chn[4].filter[kHpfIndex].freq, 3000.0f);
        QVERIFY(amp.chn[5].filter[kHpfIndex].freq != 3000.0f);
        QVERIFY(amp.chn[4].delay != 2.0f);
        win.key(Qt::Key_Z);
        QCOMPARE(amp.chn[4].filter[4].G, 0.0f);
        QCOMPARE(amp.chn[5].filter[4].G, 0.0f);

        QVERIFY(copy->copy(0, {2, 3}, channelcopy::Delay));
        QCOMPARE(amp.chn[2].delay, 2.0f);
        QCOMPARE(amp.chn[3].delay, 2.0f);
        QCOMPARE(amp.chn[2].filter[4].G, 0.0f);
        QVERIFY(!copy->copy(0, {2}, channelcopy::Delay)); // nothing left to change: no step

        const int steps = win.stack()->count();
        copy->mirrorAction()->trigger();
        idle();
        QCOMPARE(win.stack()->count(), steps + 1);
        QCOMPARE(amp.chn[1].filter[4].G, -4.5f);
        QCOMPARE(amp.chn[1].filter[kHpfIndex].freq, 3000.0f);
        QVERIFY(amp.chn[1].delay != 2.0f); // the delays stay each side's own
    }

    // The top bar's status line says what was read, sent, undone and redone, in one line that
    // fits its room (the whole text in its tooltip).
    void statusLineSaysWhatHappened()
    {
        Editor win;
        QVERIFY(win.sync());
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        idle();
        QLabel *line = win.w->topBar()->statusLabel();
        auto said = [line] { return line->toolTip(); };
        QVERIFY2(said().startsWith(QStringLiteral("Read the amplifier: ")), qPrintable(said()));
        win.drag(6, QPoint(0, -30));
        QVERIFY2(said().startsWith(QStringLiteral("Sent: ")) &&
                     said().contains(QStringLiteral("band 7")),
                 qPrintable(said()));
        win.key(Qt::Key_Z);
        QVERIFY2(said().startsWith(QStringLiteral("Undone: ")), qPrintable(said()));
        win.key(Qt::Key_Y);
        QVERIFY2(said().startsWith(QStringLiteral("Redone: ")), qPrintable(said()));
        win.h()->clear(); // a cleared history undid nothing
        QVERIFY2(said().startsWith(QStringLiteral("Redone: ")), qPrintable(said()));
        QVERIFY(line->isVisible() && line->width() > 100);
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());

        // A karaoke model's mix selectors share the bar and leave the line its room.
        SimConfig karaoke;
        karaoke.modelCode = 0x8C00AA02;
        Editor mix(karaoke);
        QVERIFY(mix.sync());
        idle();
        menuindex *bar = mix.w->topBar();
        QVERIFY(bar->subGainSelector()->isVisible());
        QLabel *mixLine = bar->statusLabel();
        QVERIFY2(mixLine->toolTip().startsWith(QStringLiteral("Read the amplifier: ")),
                 qPrintable(mixLine->toolTip()));
        QVERIFY(mixLine->geometry().left() > bar->subGainSelector()->geometry().right());
        QVERIFY2(mixLine->width() > line->width() / 3,
                 qPrintable(QStringLiteral("%1 of %2").arg(mixLine->width()).arg(line->width())));
    }

    // The "Copy to..." dialog a strip's context menu opens: its choices become the copy.
    void copyToDialog()
    {
        Editor win;
        QVERIFY(win.sync());
        win.amp().param().chn[2].volOut = -12.0f;
        working().chn[2].volOut = -12.0f;
        CopyDialog d(2, win.w.get());
        QVERIFY(!d.targetBox(2)->isEnabled());
        QCOMPARE(d.parts(), unsigned(channelcopy::EqAndCrossovers));
        d.targetBox(0)->setChecked(true);
        d.partBox(0)->setChecked(false);
        d.partBox(1)->setChecked(false);
        d.partBox(3)->setChecked(true);
        QCOMPARE(d.targets(), QList<int>{0});
        QCOMPARE(d.parts(), unsigned(channelcopy::Volume));
        QVERIFY(win.w->copyActions()->copy(2, d.targets(), d.parts()));
        QCOMPARE(win.amp().param().chn[0].volOut, -12.0f);
    }

    // Edits across the panels, each one step; Ctrl+Z back to the start puts the amplifier
    // back where it was, Ctrl+Shift+Z and Ctrl+Y forward to the end.
    void undoAllRedoAll()
    {
        Editor win;
        paramStore().linkEQ[0] = paramStore().linkEQ[1] = 1; // a link rule rides along
        QVERIFY(win.sync());
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        idle();
        const gcsx_param first = win.amp().param();
        QCOMPARE(win.stack()->count(), 0);

        win.drag(10, QPoint(30, -40));
        QCOMPARE(win.stack()->count(), 1);
        QCOMPARE(win.amp().param().chn[1].filter[10].G, working().chn[0].filter[10].G);
        QVERIFY2(win.stack()->text(0).startsWith(QStringLiteral("2 changes: Ch 1 band 11:")),
                 qPrintable(win.stack()->text(0)));

        typeInto(win.w->bandEditors()->input(4)->field(0), QStringLiteral("55"));
        idle();
        QCOMPARE(win.stack()->count(), 2);
        QCOMPARE(win.stack()->text(1).left(19), QStringLiteral("2 changes: Ch 1 ban"));

        QTest::mouseClick(win.w->muteButton(), Qt::LeftButton);
        idle();
        QCOMPARE(win.amp().param().on_output, 0.0f);
        working().chn[3].delay = 2.5f; // as the delay window does it
        win.w->edits()->slot_outdelaychanged(3);
        idle();
        QCOMPARE(win.stack()->count(), 4);
        QCOMPARE(win.stack()->text(3), QStringLiteral("Ch 4 delay: 0.00 ms \u2192 2.50 ms"));
        const gcsx_param last = win.amp().param();
        QVERIFY(!sameTune(first, last));

        for (int i = 0; i < 4; ++i)
            win.key(Qt::Key_Z);
        QCOMPARE(win.stack()->index(), 0);
        QVERIFY(sameTune(win.amp().param(), first));
        QVERIFY(sameTune(working(), first));
        QVERIFY(!win.w->muteButton()->isChecked()); // the panels show it too

        win.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        win.key(Qt::Key_Y);
        win.key(Qt::Key_Y);
        win.key(Qt::Key_Y);
        QCOMPARE(win.stack()->index(), 4);
        QVERIFY(sameTune(win.amp().param(), last));
        QVERIFY(win.w->muteButton()->isChecked());

        // Undo sends exactly what changes: one filter for each channel of the linked band.
        win.key(Qt::Key_Z);
        win.key(Qt::Key_Z);
        win.key(Qt::Key_Z);
        win.amp().clearHistory();
        win.key(Qt::Key_Z);
        int filters = 0, others = 0;
        for (const CommPacket &p : win.amp().received())
            (p.CmdCode == CmdCode_PeqFilter ? filters : others) +=
                p.CmdCode == CmdCode_KeepAlive ? 0 : 1;
        QCOMPARE(filters, 2);
        QCOMPARE(others, 0);
    }

    // Wheel notches on one band within 500 ms are one step; a pause starts the next.
    void wheelBurstsMerge()
    {
        Editor win;
        QVERIFY(win.sync());
        idle();
        eqwin *g = win.w->eqGraph();
        const QPoint at = g->pointPosition(12);
        mouse(g, QEvent::MouseButtonPress, at); // the wheel acts on the point clicked
        mouse(g, QEvent::MouseButtonRelease, at);
        idle();
        QCOMPARE(win.stack()->count(), 0);
        const float q0 = working().chn[0].filter[12].Q;
        for (int i = 0; i < 3; ++i) {
            wheel(g, at, 120);
            idle(10);
        }
        QCOMPARE(win.stack()->count(), 1);
        idle(TuneHistory::kBurstMs + 100);
        wheel(g, at, 120);
        idle();
        QCOMPARE(win.stack()->count(), 2);
        win.stack()->undo();
        win.stack()->undo();
        QCOMPARE(win.amp().param().chn[0].filter[12].Q, q0);
        // Notches that end where they began leave no step at all.
        wheel(g, at, 120);
        idle(10);
        wheel(g, at, -120);
        idle();
        QCOMPARE(win.stack()->index(), 0);
    }

    // A reconnect of the same unit in the same state keeps the history; a sync that finds
    // another state or another unit starts anew.
    void historyFollowsTheUnit()
    {
        Editor win;
        QVERIFY(win.sync());
        idle();
        working().chn[2].delay = 1.0f;
        win.w->edits()->slot_outdelaychanged(2);
        idle();
        QCOMPARE(win.stack()->count(), 1);
        win.w->service()->closeDevice();
        QVERIFY(!win.h()->undoAction()->isEnabled()); // never to a unit that is not there
        QVERIFY(win.sync());
        idle();
        QCOMPARE(win.stack()->count(), 1);
        QVERIFY(win.h()->undoAction()->isEnabled());

        win.w->service()->closeDevice();
        win.amp().param().chn[2].delay = 4.0f; // changed elsewhere while away
        QVERIFY(win.sync());
        idle();
        QCOMPARE(win.stack()->count(), 0);
        QCOMPARE(working().chn[2].delay, 4.0f);
    }

    // A and B: a switch sends only what differs, shows which one plays, is a step of its own,
    // and both survive a restart.
    void abComparison()
    {
        Editor win;
        QVERIFY(win.sync());
        idle();
        HistoryActions *h = win.h();
        h->storeAAction()->trigger();
        QCOMPARE(win.w->topBar()->playingLabel()->text(), QStringLiteral("A/B: A"));
        working().chn[0].filter[5].G = 4.0f;
        win.w->edits()->slot_filterchanged_eqwin(0, 5, &working().chn[0].filter[5]);
        idle();
        h->storeBAction()->trigger();
        QCOMPARE(win.w->topBar()->playingLabel()->text(), QStringLiteral("A/B: B"));

        win.amp().clearHistory();
        win.key(Qt::Key_B); // Ctrl+B
        QCOMPARE(win.w->topBar()->playingLabel()->text(), QStringLiteral("A/B: A"));
        QCOMPARE(win.amp().param().chn[0].filter[5].G, 0.0f);
        int writes = 0;
        for (const CommPacket &p : win.amp().received())
            writes += p.CmdCode != CmdCode_KeepAlive;
        QCOMPARE(writes, 1);
        QCOMPARE(win.stack()->text(win.stack()->index() - 1),
                 QStringLiteral("Compare: B \u2192 A"));
        win.key(Qt::Key_Z); // the switch is undone like any step
        QCOMPARE(win.amp().param().chn[0].filter[5].G, 4.0f);
        QCOMPARE(win.w->topBar()->playingLabel()->text(), QStringLiteral("A/B: B"));
        win.key(Qt::Key_Y);
        QCOMPARE(win.w->topBar()->playingLabel()->text(), QStringLiteral("A/B: A"));

        AbSlots again;
        again.setModel(h->abSlots()->model());
        QVERIFY(again.has(AbSlots::A) && again.has(AbSlots::B));
        QCOMPARE(again.tune(AbSlots::B).param.chn[0].filter[5].G, 4.0f);
        QCOMPARE(again.playing(), AbSlots::A);
        AbSlots otherModel;
        otherModel.setModel(QStringLiteral("00000000"));
        QVERIFY(!otherModel.has(AbSlots::A));
    }

    // "Compare with amplifier" lists what differs in words, then sends the screen's values or
    // takes the amplifier's.
    void compareWithTheAmplifier_data()
    {
        QTest::addColumn<int>("productId");
        QTest::newRow("0x0101") << 0x0101;
        QTest::newRow("0x0102 (read by channel pairs)") << 0x0102;
    }
    void compareWithTheAmplifier()
    {
        QFETCH(int, productId);
        SimConfig cfg;
        cfg.productId = productId;
        Editor win(cfg);
        QVERIFY(win.sync());
        idle();
        working().chn[1].delay = 1.25f;
        win.w->edits()->slot_outdelaychanged(1);
        idle();
        win.amp().param().chn[1].delay = 1.2f;
        win.amp().param().chn[4].filter[kLpfIndex].freq = 5000.0f;
        const gcsx_param screen = working();
        win.h()->compareAmplifierAction()->trigger();
        CompareDialog *d = win.h()->compareDialog();
        QVERIFY(d && d->isVisible());
        const QStringList lines = d->lines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Ch 2 delay: screen 1.25 ms, amplifier 1.20 ms"));
        QVERIFY(lines[1].startsWith(QStringLiteral("Ch 5 low-pass: screen ")));
        QVERIFY(std::memcmp(&working(), &screen, sizeof screen) == 0); // untouched by the read
        // Read as the rest of the program reads this model.
        QCOMPARE(win.amp().countOf(CmdCode_FxParam_ReadAll) > 0, productId == 0x0101);

        const int steps = win.stack()->count();
        d->takeButton()->click();
        QCOMPARE(working().chn[1].delay, 1.2f);
        QCOMPARE(working().chn[4].filter[kLpfIndex].freq, 5000.0f);
        QVERIFY(d->lines().isEmpty());
        QCOMPARE(win.stack()->count(), steps + 1);

        d->close();
        win.key(Qt::Key_Z); // the screen's values again, and sent
        QCOMPARE(win.amp().param().chn[1].delay, 1.25f);
        win.amp().param().chn[1].delay = 0.5f;
        win.h()->compareAmplifierAction()->trigger();
        d->sendButton()->click();
        QCOMPARE(win.amp().param().chn[1].delay, 1.25f);
        QVERIFY(d->lines().isEmpty());
        d->close();
    }

    void historyList()
    {
        Editor win;
        QVERIFY(win.sync());
        idle();
        for (float d : {1.0f, 2.0f, 3.0f}) {
            working().chn[0].delay = d;
            win.w->edits()->slot_outdelaychanged(0);
            idle();
        }
        win.h()->historyAction()->trigger();
        QUndoView *view = win.h()->historyView();
        QVERIFY(view && view->isVisible());
        idle(50); // laid out, as the list is by the time a user clicks in it
        QCOMPARE(view->model()->rowCount(), 4);            // the starting point and three steps
        view->setCurrentIndex(view->model()->index(1, 0)); // back to the first step
        idle();
        QCOMPARE(win.amp().param().chn[0].delay, 1.0f);
    }

    // A jump over several rows sends once, what differs between where the amplifier is and
    // where the user lands: a louder step in between never plays.
    void aJumpSendsOnce()
    {
        Editor win;
        win.amp().param().vol_output = -30.0f;
        QVERIFY(win.sync());
        idle();
        for (float db : {6.0f, -30.0f}) {
            win.w->masterVolume()->slot_valueChanged_db_knob(db);
            idle();
        }
        working().chn[1].delay = 1.5f;
        win.w->edits()->slot_outdelaychanged(1);
        idle();
        QCOMPARE(win.stack()->count(), 3);
        win.amp().clearHistory();
        win.stack()->setIndex(0); // the bottom row of the list
        idle();
        QCOMPARE(win.amp().countOf(CmdCode_MainVolume), 0u);
        QCOMPARE(win.amp().countOf(CmdCode_OutChnVol), 1u);
        QCOMPARE(win.amp().param().chn[1].delay, 0.0f);
        QCOMPARE(win.amp().param().vol_output, -30.0f);

        // Back up to the top: the volume ends where it started, so again nothing but the delay.
        win.amp().clearHistory();
        win.stack()->setIndex(3);
        idle();
        QCOMPARE(win.amp().countOf(CmdCode_MainVolume), 0u);
        QCOMPARE(win.amp().param().chn[1].delay, 1.5f);
    }

    // Connecting records no step the user did not make: not the sub record that arrives after
    // the parameters, nor the bytes that belong to the unit.
    void connectingIsNoStep()
    {
        SimConfig cfg;
        cfg.karaoke = true;
        Editor win(cfg);
        win.amp().subinfo().sub_source = 3;
        QVERIFY(win.sync());
        idle(50);
        QCOMPARE(win.stack()->count(), 0);
        paramStore().subinfo.present = 7; // the unit's own marker
        paramStore().param.scene_mask ^= 1;
        idle(50);
        QCOMPARE(win.stack()->count(), 0);
    }

    // An undo whose command does not arrive: named to the user, and the screen shows what the
    // amplifier still holds.
    void anUndoThatDoesNotArrive()
    {
        Editor win;
        QVERIFY(win.sync());
        idle();
        working().chn[2].delay = 3.0f;
        win.w->edits()->slot_outdelaychanged(2);
        idle();
        QCOMPARE(win.amp().param().chn[2].delay, 3.0f);
        // The unit answers the undo's command with another one and does not carry it out.
        bool refuse = true;
        win.amp().onRequest = [&refuse](const CommPacket &req) {
            if (refuse && req.CmdCode == CmdCode_OutChnVol) {
                auto &taken = const_cast<CommPacket &>(req); // the amplifier's own copy
                taken.CmdCode = CmdCode_KeepAlive;
                FillCrc(taken);
                refuse = false;
            }
        };
        QString seen;
        answerNextBox(QMessageBox::Ok, &seen);
        win.stack()->undo();
        QTRY_VERIFY(!seen.isEmpty());
        win.amp().onRequest = nullptr;
        QVERIFY2(seen.contains(QStringLiteral("did not take: Ch 3 delay")), qPrintable(seen));
        // Read back: the window shows the delay the amplifier still has.
        QCOMPARE(win.amp().param().chn[2].delay, 3.0f);
        QCOMPARE(working().chn[2].delay, 3.0f);
        QCOMPARE(win.w->strip(2)->delayField()->text().toFloat(), 3.0f);

        // A reply lost on the way while the value arrived is no failure: nothing to say.
        win.stack()->redo();
        idle();
        working().chn[2].delay = 4.0f;
        win.w->edits()->slot_outdelaychanged(2);
        idle();
        const uint64_t next = win.amp().requestCount() + 1;
        win.w->service()->setTimeouts(200, 200);
        win.amp().config().faults.push_back(fault(SimFault::NoReply, next));
        QTimer watch;
        int boxes = 0;
        QObject::connect(&watch, &QTimer::timeout, [&boxes] {
            for (QWidget *t : QApplication::topLevelWidgets())
                boxes += qobject_cast<QMessageBox *>(t) && t->isVisible();
        });
        watch.start(20);
        win.stack()->undo();
        idle(300);
        QCOMPARE(boxes, 0);
        QCOMPARE(win.amp().param().chn[2].delay, working().chn[2].delay);
    }

    // A full stack drops its oldest steps; the bottom row then says what it restores.
    void aFullHistorySaysWhatItsBottomRestores()
    {
        Editor win;
        QVERIFY(win.sync());
        idle();
        win.h()->historyAction()->trigger();
        QUndoView *view = win.h()->historyView();
        QCOMPARE(view->emptyLabel(), QStringLiteral("As read from the amplifier"));
        for (int i = 1; i <= TuneHistory::kUndoLimit + 1; ++i) {
            working().chn[0].delay = float(i % 900) * 0.01f;
            win.h()->history()->checkpoint();
        }
        QCOMPARE(win.stack()->count(), TuneHistory::kUndoLimit);
        QVERIFY(view->emptyLabel().startsWith(QStringLiteral("Before the oldest kept step")));
    }

    // The shortcuts work while an application-modal window is open.
    void shortcutsInEveryWindow_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"router", "delay", "scenes", "measure", "cartune"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void shortcutsInEveryWindow()
    {
        QFETCH(QString, window);
        Editor win;
        QVERIFY(win.sync());
        idle();
        working().chn[0].delay = 2.0f;
        win.w->edits()->slot_outdelaychanged(0);
        idle();
        QWidget *floating = win.w->sceneManager();
        if (window == QLatin1String("router"))
            floating = win.w->routerWindow();
        else if (window == QLatin1String("delay"))
            floating = win.w->delayWindow();
        if (window == QLatin1String("measure") || window == QLatin1String("cartune")) {
            // Window-modal dialogs of their own.
            if (window == QLatin1String("measure"))
                win.w->measureActions()->openMeasure();
            else
                win.w->measureActions()->openCarTune();
            floating = QApplication::activeModalWidget();
            QVERIFY(floating && floating != win.w.get());
        } else {
            floating->setWindowModality(Qt::ApplicationModal);
        }
        floating->show();
        QApplication::setActiveWindow(floating);
        QVERIFY(QTest::qWaitForWindowActive(floating));
        QTest::keyClick(floating, Qt::Key_Z, Qt::ControlModifier);
        idle();
        QCOMPARE(win.amp().param().chn[0].delay, 0.0f);
        QTest::keyClick(floating, Qt::Key_Y, Qt::ControlModifier);
        idle();
        QCOMPARE(win.amp().param().chn[0].delay, 2.0f);
        floating->hide();
    }
};

QTEST_MAIN(tst_tunehistory)
#include "tst_tunehistory.moc"
