// The EQ band editors, the EQ mode bar and the crossover editors inside the main window,
// against the virtual amplifier.
#include "MainWindowBench.h"
#include "eqBtn.h"
#include "eqParam.h"
#include "eqSet.h"
#include "eqwin.h"
#include "filterEnable.h"
#include "filterGain.h"
#include "filterInput.h"
#include "filterinput_lineedit.h"
#include "mHlpf.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace
{

// Edits the EQ and crossover controls of a complete main window, then checks that the widgets, the
// program's store and the virtual amplifier agree. Each test builds its own window. Starting
// values are usually written into the amplifier before sync(), so that they arrive as loaded data
// and not as edits; after that, typing, clicks and keys go in and held() reads what came out.
// Where a test must prove that nothing was sent, it clears the amplifier's history just before the
// actions it counts.
struct Editors : Window {
    explicit Editors(const SimConfig &cfg = SimConfig()) : Window(cfg)
    {
        w->show();
        // Activation may complete later, so tests that follow the keyboard focus also wait with
        // qWaitForWindowActive(); until the window is active focusWidget() can be null.
        QApplication::setActiveWindow(w.get());
    }
    filterInput *band(int fi) { return w->bandEditors()->input(fi); }
    // Refers to the amplifier's live state, not the window's copy, so a new value here shows that
    // the edit was really sent and applied.
    const gcsx_chn &held(int ch) { return amp().param().chn[ch]; }
};

} // namespace

class tst_eqeditors : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    // Runs once before the tests. Files written to relative paths then land in the temporary
    // directory, which is removed together with this object.
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void bandFields()
    {
        Editors win;
        QVERIFY(win.sync());
        // A band's fields are 0 frequency, 1 Q and 2 gain. A Q of 0.1 goes through unchanged,
        // while 9 below is cut to 8 before it is sent.
        typeInto(win.band(4)->field(1), QStringLiteral("0.1"));
        QCOMPARE(win.held(0).filter[4].Q, 0.1f);
        typeInto(win.band(4)->field(1), QStringLiteral("9"));
        QCOMPARE(win.held(0).filter[4].Q, 8.0f);
        typeInto(win.band(4)->field(0), QStringLiteral("20000"));
        QCOMPARE(win.held(0).filter[4].freq, 20000.0f);
        typeInto(win.band(4)->field(0), QStringLiteral("20001")); // clamped on Enter
        QCOMPARE(win.band(4)->field(0)->text(), QStringLiteral("20000"));
        QCOMPARE(win.held(0).filter[4].freq, 20000.0f);
        typeInto(win.band(4)->field(2), QStringLiteral("-3.5"));
        QCOMPARE(win.held(0).filter[4].G, -3.5f);
        // The slider counts tenths of a dB: -3.5 dB is position -35.
        QCOMPARE(win.w->bandEditors()->gain(4)->slider()->value(), -35);
        // The graph follows the editor.
        QCOMPARE(win.w->eqGraph()->curve(0).filters[4].y, win.w->eqGraph()->axis().dbToY(-3.5f));
    }

    void slidersAndSwitches()
    {
        Editors win;
        QVERIFY(win.sync());
        eqParam *e = win.w->bandEditors();
        e->gain(9)->slider()->setValue(75);
        QCOMPARE(win.held(0).filter[9].G, 7.5f);
        QCOMPARE(win.band(9)->field(2)->text(), QStringLiteral("7.5"));
        // The position is the gain times ten, cut toward zero and not rounded: -0.5 becomes 0, and
        // 1.3f, stored slightly below 1.3, gives 12 and not 13. These calls move only the slider;
        // the band keeps its 7.5 dB, as the checks below require.
        e->gain(9)->setGain(-0.05f, true);
        QCOMPARE(e->gain(9)->slider()->value(), 0);
        e->gain(9)->setGain(1.3f, true);
        QCOMPARE(e->gain(9)->slider()->value(), 12);

        QTest::mouseClick(e->enableSwitch(9), Qt::LeftButton); // off: the gain stays
        QCOMPARE(win.held(0).filter[9].enable, 0.0f);
        QCOMPARE(win.held(0).filter[9].G, 7.5f);
        QVERIFY(!e->gain(9)->slider()->isEnabled());

        // Bypass: every slider disabled at 0, every gain field 0.0, the bands untouched.
        win.w->eqModeBar()->button(2)->click();
        // Bypass is a flag of the channel, held apart from the bands, which is why the gains can
        // survive it.
        QCOMPARE(win.held(0).eq_bypass, 1.0f);
        QCOMPARE(win.held(0).filter[9].G, 7.5f);
        // The first band, the one edited above and already switched off, and the last one.
        for (int i : {0, 9, 30}) {
            QVERIFY(!e->gain(i)->slider()->isEnabled());
            QCOMPARE(e->gain(i)->slider()->value(), 0);
            QCOMPARE(win.band(i)->field(2)->text(), QStringLiteral("0.0"));
        }
        win.w->eqModeBar()->button(2)->click();
        QCOMPARE(win.held(0).eq_bypass, 0.0f);
        // The display had been zeroed, so 7.5 can only come back from the stored band.
        QCOMPARE(win.band(9)->field(2)->text(), QStringLiteral("7.5"));
    }

    // While bypassed a gain field takes nothing, by Enter, arrow, wheel or typing: the gain and
    // what the amplifier holds come back whole when bypass is lifted.
    void bypassKeepsTheGains()
    {
        Editors win;
        win.amp().param().chn[0].filter[9].G = 7.5f;
        QVERIFY(win.sync());
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        win.w->eqModeBar()->button(2)->click();
        // Cleared after the bypass click, so the count below covers only the attempts to edit.
        win.amp().clearHistory();
        filterinput_lineedit *gain = win.band(9)->field(2);
        gain->setFocus();
        QTest::keyClick(gain, Qt::Key_Return);
        // Enter has moved the focus to the next field, so it is brought back before the arrow key.
        gain->setFocus();
        QTest::keyClick(gain, Qt::Key_Up);
        // An angle delta of 120 is one full wheel notch upward.
        QWheelEvent e(QPointF(2, 2), gain->mapToGlobal(QPoint(2, 2)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(gain, &e);
        typeInto(gain, QStringLiteral("3"));
        QCOMPARE(gain->text(), QStringLiteral("0.0"));
        QCOMPARE(win.amp().countOf(CmdCode_PeqFilter), 0u);
        QCOMPARE(win.held(0).filter[9].G, 7.5f);
        // The store is checked as well as the amplifier: a gain lost only there would send no
        // packet and go unnoticed until later.
        QCOMPARE(paramStore().param.chn[0].filter[9].G, 7.5f);
        win.w->eqModeBar()->button(2)->click();
        QCOMPARE(gain->text(), QStringLiteral("7.5"));
        typeInto(gain, QStringLiteral("3")); // and editable again
        QCOMPARE(win.held(0).filter[9].G, 3.0f);
    }

    // Walking the fields with Enter, moving the focus or showing the channel again sends
    // nothing and rewrites nothing; below 100 Hz a fraction is shown as stored.
    void walkingRewritesNothing()
    {
        Editors win;
        // Two decimals, so that a field writing back a rounded text would be caught.
        win.amp().param().chn[0].filter[2].Q = 1.41f;
        QVERIFY(win.sync());
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        QCOMPARE(win.band(2)->field(0)->text(), QStringLiteral("31.5"));
        win.amp().clearHistory();
        win.band(1)->field(0)->setFocus();
        for (int i = 0; i < 9; ++i) // bands 1 to 3, every field
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Three fields in each of three bands take nine Enters, from band 1 to the first field of
        // band 4.
        QCOMPARE(QApplication::focusWidget(), win.band(4)->field(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        // Leaving the channel and coming back refills every field from the store; that refill must
        // not count as an edit.
        win.w->slot_channelchanged_outchn(1);
        win.w->slot_channelchanged_outchn(0);
        QCOMPARE(win.amp().countOf(CmdCode_PeqFilter), 0u);
        QCOMPARE(win.held(0).filter[2].freq, 31.5f);
        QCOMPARE(win.held(0).filter[2].Q, 1.41f);
        QCOMPARE(paramStore().param.chn[0].filter[2].Q, 1.41f);
        // A step from a fraction keeps it.
        win.band(2)->field(0)->setFocus();
        QTest::keyClick(win.band(2)->field(0), Qt::Key_Up);
        QCOMPARE(win.band(2)->field(0)->text(), QStringLiteral("32.5"));
        QCOMPARE(win.held(0).filter[2].freq, 32.5f);
    }

    // Enter goes through the three fields of a band and on to the next band, from the last field
    // of band 30 back to band 0. Left and Right keep the field and change the band, but only Right
    // wraps around; Left stops at band 0. No values are compared, so no sync() is needed.
    void keyboardWalk()
    {
        Editors win;
        QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
        win.band(30)->field(2)->setFocus();
        QTest::keyClick(win.band(30)->field(2), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), win.band(0)->field(0));
        QTest::keyClick(win.band(0)->field(0), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), win.band(0)->field(1));
        QTest::keyClick(win.band(0)->field(1), Qt::Key_Left); // the first band: stays
        QCOMPARE(QApplication::focusWidget(), win.band(0)->field(1));
        win.band(30)->field(1)->setFocus();
        QTest::keyClick(win.band(30)->field(1), Qt::Key_Right); // wraps to the first
        QCOMPARE(QApplication::focusWidget(), win.band(0)->field(1));
        QTest::keyClick(win.band(0)->field(1), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), win.band(1)->field(1));
    }

    void graphicModeAndReset()
    {
        Editors win;
        win.amp().param().chn[0].filter[6].G = 4.0f;
        win.amp().param().chn[0].filter[6].freq = 90.0f;
        // A marker: if the reset reached the crossover, 70 Hz would not survive.
        win.amp().param().chn[0].filter[kHpfIndex].freq = 70.0f;
        QVERIFY(win.sync());
        eqBtn *mode = win.w->eqModeBar()->button(0);
        mode->click();
        QVERIFY(win.w->eqModeBar()->graphicMode());
        QCOMPARE(mode->text(), QStringLiteral("PEGMode"));
        QVERIFY(win.band(6)->field(0)->isReadOnly());
        mode->click();
        QCOMPARE(mode->text(), QStringLiteral("GEQMode"));
        // Graphic mode moved the band from 90 to 80 Hz and set its Q to 2. Leaving the mode does
        // not bring the old values back; only the gain of 4 dB was kept throughout.
        const paramfilter &b = paramStore().param.chn[0].filter[6];
        QCOMPARE(b.freq, 80.0f);
        QCOMPARE(b.Q, 2.0f);
        QCOMPARE(b.G, 4.0f);

        win.w->eqModeBar()->button(1)->click(); // reset
        QCOMPARE(win.held(0).filter[6].G, 0.0f);
        QCOMPARE(win.held(0).filter[6].Q, 3.3f);
        QCOMPARE(win.held(0).filter[kHpfIndex].freq, 70.0f); // crossovers are not reset
        QCOMPARE(win.band(6)->field(2)->text(), QStringLiteral("0.0"));
    }

    void crossoverEditor()
    {
        Editors win;
        QVERIFY(win.sync());
        mHlpf *hpf = win.w->hpfEditor();
        QSignalSpy links(hpf, &mHlpf::linkx_freqslope);
        typeInto(hpf->freqField(), QStringLiteral("5"));
        QCOMPARE(hpf->freqField()->text(), QStringLiteral("20"));
        QCOMPARE(win.held(0).filter[kHpfIndex].freq, 20.0f);
        QTest::keyClick(hpf->freqField(), Qt::Key_Down); // 19, clamped back
        QCOMPARE(hpf->freqField()->text(), QStringLiteral("20"));
        typeInto(hpf->freqField(), QStringLiteral("30000"));
        QCOMPARE(win.held(0).filter[kHpfIndex].freq, 20000.0f);
        // The slope's index is stored in enable: 0 switches the crossover off, and 8 below is
        // stored as 8.
        hpf->slopeBox()->setCurrentIndex(0);
        QCOMPARE(win.held(0).filter[kHpfIndex].enable, 0.0f);
        hpf->slopeBox()->setCurrentIndex(8);
        QCOMPARE(win.held(0).filter[kHpfIndex].enable, 8.0f);
        QCOMPARE(links.count(), 0); // channel 0 is not linked

        // Channels with the same non-zero number form a link group. It is written straight to the
        // store, so nothing is copied until the next edit.
        paramStore().linkX[0] = paramStore().linkX[2] = 1;
        hpf->typeBox()->setCurrentIndex(2);
        // The filter type is stored as a Q value, so choosing another type changes Q.
        QCOMPARE(win.held(0).filter[kHpfIndex].Q, 0.73310679f);
        QCOMPARE(links.count(), 1);
        QCOMPARE(links.first().at(1).toInt(), kHpfIndex);
        // The linked channel took slope and frequency, and kept its own type.
        QCOMPARE(win.held(2).filter[kHpfIndex].enable, 8.0f);
        // Slope and frequency were set before the link existed; the type change alone brought
        // channel 2 up to date with both.
        QCOMPARE(win.held(2).filter[kHpfIndex].freq, 20000.0f);
        QCOMPARE(win.held(2).filter[kHpfIndex].Q, crossoverQ(0));
        QCOMPARE(win.w->lpfEditor()->titleLabel()->text(), QStringLiteral("Low-Pass Filter"));
    }

    void showingAChannelChangesNothing()
    {
        Editors win;
        // The first value is the slope index, the second the frequency. The two channels differ in
        // both, so a copy from one to the other would show.
        win.amp().param().chn[1].filter[kHpfIndex] = paramfilter{4.0f, 80.0f, -3.0f, 0.7f, 3.0f};
        win.amp().param().chn[3].filter[kHpfIndex] = paramfilter{2.0f, 120.0f, -3.0f, 0.7f, 3.0f};
        QVERIFY(win.sync());
        paramStore().linkX[1] = paramStore().linkX[3] = 2;
        win.amp().clearHistory();
        // Going from channel 1 to 3 moves the slope box from index 4 to 2. Taken for a user's
        // edit, that change would be sent and spread over the link group.
        win.w->slot_channelchanged_outchn(1);
        win.w->slot_channelchanged_outchn(3);
        QCOMPARE(win.w->hpfEditor()->typeBox()->currentText(), QStringLiteral("Butter_W"));
        QCOMPARE(win.w->hpfEditor()->slopeBox()->currentText(), QStringLiteral("12 db"));
        QCOMPARE(win.held(1).filter[kHpfIndex].freq, 80.0f);
        QCOMPARE(win.held(3).filter[kHpfIndex].freq, 120.0f);
        QCOMPARE(win.amp().countOf(CmdCode_HpfFilter), 0u);

        // A slope the amplifier should not have sent shows an empty box and stays as it came.
        paramStore().param.chn[3].filter[kHpfIndex].enable = 99.0f;
        // Channel 3 is already on show, so another one is picked first to make the editor load it
        // again.
        win.w->slot_channelchanged_outchn(1);
        win.w->slot_channelchanged_outchn(3);
        QCOMPARE(win.w->hpfEditor()->slopeBox()->currentIndex(), -1);
        QCOMPARE(paramStore().param.chn[3].filter[kHpfIndex].enable, 99.0f);
    }

    void editorsFollowTheGraph()
    {
        Editors win;
        QVERIFY(win.sync());
        eqwin *g = win.w->eqGraph();
        g->curve(0).filters[14].setGain(5.0f); // as a drag leaves it
        // Emitted by hand with channel, band and the store's copy of the band, so the editors are
        // tested without any mouse handling.
        emit g->filterchanged(0, 14, &paramStore().param.chn[0].filter[14]);
        QCOMPARE(win.band(14)->field(2)->text(), QStringLiteral("5.0"));
        QCOMPARE(win.w->bandEditors()->gain(14)->slider()->value(), 50);
        QCOMPARE(win.held(0).filter[14].G, 5.0f);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(tst_eqeditors)
#include "tst_eqeditors.moc"
