// The router window inside the main window, against the virtual amplifier: levels (with their
// 300 ms debounce), speaker types and their crossover presets, rows per model.
#include "DesignScale.h"
#include "EditRouting.h"
#include "LanguageManager.h"
#include "MainWindowBench.h"
#include "filterinput_lineedit.h"
#include "mCheckBox.h"
#include "outchn_main.h"
#include "outchn_router.h"
#include "outchn_router_out.h"
#include "outchn_router_out_inlevel.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// What the list of output k offers, as type indices.
QList<int> offered(outchn_router *r, int k)
{
    // A type taken by another output is hidden in the list and not removed, so a row number stays
    // equal to its type index.
    auto *view = qobject_cast<QListView *>(r->column(k)->typeList()->view());
    QList<int> out;
    for (int i = 0; i < kSpeakerPositions; ++i)
        if (!view->isRowHidden(i))
            out << i;
    return out;
}

// The debounce has sent what it holds.
void settle()
{
    // qWait keeps the event loop running, which the debounce timer needs in order to fire; the
    // extra 150 ms allow for a slow machine.
    QTest::qWait(outchn_router_out_inlevel::kDebounceMs + 150);
}

} // namespace

// An edited cell waits for its debounce, writes the level to the store and announces channel and
// input; the main window then sends it and updates the strip. The tests therefore call settle()
// between an edit and its check.
class tst_routerwindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void fieldStepsSendWholeDb()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_router *r = win.w->routerWindow();
        // The cells show what they were last given, so refresh() brings in the values loaded by
        // the sync.
        r->refresh();
        outchn_router_out_inlevel *cell = r->column(2)->cell(0);
        typeInto(cell->field(), QStringLiteral("-10"));
        settle();
        QCOMPARE(win.amp().param().chn[2].in[0].InLevels[0], -10.0f);
        // The field steps by 0.5 dB but whole decibels are sent: -10 becomes -9.5 on screen and -9
        // on the amplifier. Only the next refresh() shows the -9.0 that was really stored.
        QTest::keyClick(cell->field(), Qt::Key_Up);
        QCOMPARE(cell->field()->text(), QStringLiteral("-9.5"));
        settle();
        QCOMPARE(win.amp().param().chn[2].in[0].InLevels[0], -9.0f);
        r->refresh();
        QCOMPARE(cell->field()->text(), QStringLiteral("-9.0"));
        QCOMPARE(win.w->currentChannel(), 2); // a level change selects its output
    }

    void levelOnTheLowSource()
    {
        Window win;
        // The low source keeps its levels in in[1], apart from those of the high source in in[0].
        win.amp().param().in_source = 1;
        QVERIFY(win.sync());
        outchn_router *r = win.w->routerWindow();
        QSignalSpy level(r, &outchn_router::inLevelChanged_chn);
        QSignalSpy selected(r, &outchn_router::channelchanged);
        // The slider counts tenths of a decibel: -125 is -12.5 dB, and the fraction is dropped to
        // give -12.
        r->column(5)->cell(3)->slider()->setValue(-125);
        settle();
        QCOMPARE(level.count(), 1);
        // The signal carries only channel and input; the receiver takes the level from the store,
        // which must be written first.
        QCOMPARE(level.first(), (QVariantList{5, 3}));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().at(0).toInt(), 5);
        QCOMPARE(paramStore().param.chn[5].in[1].InLevels[3], -12.0f);
        QCOMPARE(win.amp().param().chn[5].in[1].InLevels[3], -12.0f);
        // The strip's check mark follows the level: input 4 of channel 5 is now heard.
        QCOMPARE(win.amp().param().chn[5].in[1].InEnables[3], 1.0f);
        QVERIFY(win.w->strip(5)->lowBox(3)->isChecked());

        // -400 is -40.0 dB, the off level, so the input is disabled and the strip's check mark
        // goes with it.
        r->column(5)->cell(3)->slider()->setValue(-400);
        settle();
        QCOMPARE(win.amp().param().chn[5].in[1].InEnables[3], 0.0f);
        QVERIFY(!win.w->strip(5)->lowBox(3)->isChecked());
    }

    // A level waiting for its debounce goes to the cell that was edited or nowhere: a source
    // change or a scene load in between drops it.
    void aPendingLevelNeverLandsElsewhere()
    {
        Window win;
        // The same cell holds -20 on one source and -30 on the other, so a level landing in the
        // wrong place would show.
        win.amp().param().chn[1].in[0].InLevels[2] = -20.0f;
        win.amp().param().chn[1].in[1].InLevels[2] = -30.0f;
        QVERIFY(win.sync());
        outchn_router *r = win.w->routerWindow();
        r->refresh();
        win.amp().clearHistory();

        // The source changes (from the top bar) while the level waits.
        r->column(1)->cell(2)->slider()->setValue(-50);
        // The slot has no argument, so the new source must be in the store before it is called.
        paramStore().param.in_source = 1;
        win.w->edits()->slot_inSourceChanged();
        settle();
        QCOMPARE(win.amp().countOf(CmdCode_InLevel), 0u);
        QCOMPARE(win.amp().param().chn[1].in[0].InLevels[2], -20.0f);
        QCOMPARE(win.amp().param().chn[1].in[1].InLevels[2], -30.0f);
        QCOMPARE(paramStore().param.chn[1].in[1].InLevels[2], -30.0f);

        // Even a source change nobody announced does not take it.
        r->column(1)->cell(2)->slider()->setValue(-80);
        // This time only the store changes and no slot is called, so the cell itself has to
        // notice, when its timer runs out, that the source is no longer the one it was edited
        // under.
        paramStore().param.in_source = 0;
        settle();
        QCOMPARE(win.amp().countOf(CmdCode_InLevel), 0u);
        QCOMPARE(paramStore().param.chn[1].in[0].InLevels[2], -20.0f);

        // A scene arriving while the level waits wins.
        r->refresh();
        r->column(1)->cell(2)->slider()->setValue(-100);
        gcsx_scene scene;
        // A scene has the layout of the first kSceneBytes of the parameter record, so this copy is
        // the current state, and only the one level below differs.
        std::memcpy(&scene, &paramStore().param, kSceneBytes);
        scene.chn[1].in[0].InLevels[2] = -3.0f;
        win.w->slot_sceneChanged(&scene);
        settle();
        QCOMPARE(win.amp().countOf(CmdCode_InLevel), 0u);
        QCOMPARE(paramStore().param.chn[1].in[0].InLevels[2], -3.0f);
        // The cell has to drop the waiting -10 dB and show the scene's level; otherwise screen and
        // store would disagree.
        QCOMPARE(r->column(1)->cell(2)->value(), -3.0f);
    }

    void aDragSendsTheLatestLevelNowAndThen()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_router_out_inlevel *cell = win.w->routerWindow()->column(0)->cell(0);
        QSignalSpy sent(cell, &outchn_router_out_inlevel::valueChanged);
        int moves = 0;
        // 20 moves, 50 ms apart, last about a second, longer than one debounce. The number of
        // sends depends on the machine's timing, so it is only bounded: at least one, fewer than
        // the moves.
        for (int v = -10; v >= -200; v -= 10, ++moves) {
            cell->slider()->setValue(v);
            QTest::qWait(50);
        }
        settle();
        QVERIFY(sent.count() >= 1);
        QVERIFY(sent.count() < moves);
        // Whatever was skipped on the way, the final position must arrive: -200 tenths, or -20 dB.
        QCOMPARE(sent.last().at(1).toFloat(), -20.0f);
        QCOMPARE(win.amp().param().chn[0].in[0].InLevels[0], -20.0f);
    }

    void speakerTypesAreTakenOnce()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_router *r = win.w->routerWindow();
        r->refresh();
        r->column(0)->typeList()->setCurrentIndex(3); // FL TW
        QCOMPARE(win.amp().param().chn[0].name_type, 3);
        // The position presets the crossovers: tweeter high-pass 24 dB/oct at 5 kHz.
        QCOMPARE(win.amp().param().chn[0].filter[kHpfIndex].enable, 4.0f);
        QCOMPARE(win.amp().param().chn[0].filter[kHpfIndex].freq, 5000.0f);
        QCOMPARE(win.w->strip(0)->channelButton()->text(), langText(speakerPositionKey(3)));
        // A position belongs to one output at a time: it disappears from the other lists but stays
        // in its owner's, which has to show its own choice.
        for (int k = 1; k < kChannels; ++k)
            QVERIFY(!offered(r, k).contains(3));
        QVERIFY(offered(r, 0).contains(3));

        // Choosing another type gives position 3 back to all outputs.
        r->column(0)->typeList()->setCurrentIndex(0);
        for (int k = 0; k < kChannels; ++k)
            QVERIFY(offered(r, k).contains(3));

        // Indices past the 25 positions are ignored.
        r->column(0)->slot_typechanged(25);
        // The slot is called directly because the list has no such rows; -1 is what a QComboBox
        // reports when nothing is selected.
        r->column(0)->slot_typechanged(-1);
        QCOMPARE(paramStore().param.chn[0].name_type, 0);
    }

    void swappedTypesAfterALoad()
    {
        Window win;
        win.amp().param().chn[0].name_type = 3;
        win.amp().param().chn[1].name_type = 4;
        QVERIFY(win.sync());
        // Output 0 takes the type output 1 held until this same load. Updating one output after
        // the other would meet a clash midway, so the taken types have to be worked out from the
        // complete new set.
        win.amp().param().chn[0].name_type = 4;
        win.amp().param().chn[1].name_type = 5; // and 3 is free again
        QVERIFY(win.sync());
        outchn_router *r = win.w->routerWindow();
        QVERIFY(!offered(r, 0).contains(5));
        QVERIFY(offered(r, 0).contains(4));
        QVERIFY(!offered(r, 1).contains(4));
        QVERIFY(offered(r, 1).contains(5));
        // Output 7 took part in neither change, yet its list must follow: 3 is free again and 4 is
        // taken.
        QVERIFY(offered(r, 7).contains(3));
        QVERIFY(!offered(r, 7).contains(4));
    }

    void rowsFollowTheModel()
    {
        // The distance between the tops of the first two row labels is the height of one row.
        auto pitch = [](outchn_router *r) {
            return r->rowLabel(1)->geometry().top() - r->rowLabel(0)->geometry().top();
        };
        Window full;
        QVERIFY(full.sync());
        // Index 2 opens the router window. It has to be on screen because isVisible() is false for
        // children of a hidden window.
        full.w->slot_indexSelected(2, QString());
        outchn_router *a = full.w->routerWindow();
        QVERIFY(a->isVisible());
        QVERIFY(a->rowLabel(10)->isVisible());
        // (1000 - 20) / 16 is 61.25 design units per row; widget positions are whole pixels, so a
        // difference of one is allowed.
        QVERIFY(qAbs(pitch(a) - scaleY((1000 - 20) / 16.0)) <= 1.0); // 8 + 6 rows + 2
        a->close();

        SimConfig cfg;
        cfg.modelCode = 0x4800B131; // no optical input
        Window noOptical(cfg);
        QVERIFY(noOptical.sync());
        noOptical.w->slot_indexSelected(2, QString());
        outchn_router *b = noOptical.w->routerWindow();
        // Rows 10 and 11 are the optical pair. Labels and cells both go, and the rows after them
        // move up, leaving no gap.
        QVERIFY(!b->rowLabel(10)->isVisible());
        QVERIFY(!b->rowLabel(11)->isVisible());
        QVERIFY(!b->column(0)->cell(10)->isVisible());
        QVERIFY(b->rowLabel(12)->isVisible());
        QCOMPARE(b->size(), scaleRect(0, 0, 1500, 700).size());     // 8 outputs, 4 inputs
        // The smaller window keeps a similar row height: (700 - 20) / 10 is 68 design units.
        QVERIFY(qAbs(pitch(b) - scaleY((700 - 20) / 10.0)) <= 1.0); // 4 + 4 rows + 2
    }
};

QTEST_MAIN(tst_routerwindow)
#include "tst_routerwindow.moc"
