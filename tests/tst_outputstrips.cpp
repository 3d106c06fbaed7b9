// The output strips inside the main window, against the virtual amplifier: what a click or a
// turn on a strip leaves in the working copy and on the amplifier, the link buttons, bridging,
// selection, and which input boxes a model shows.
#include "EditRouting.h"
#include "LanguageManager.h"
#include "LinkConfig.h"
#include "MainWindowBench.h"
#include "ProductModel.h"
#include "filterinput_lineedit.h"
#include "mBTL.h"
#include "mCheckBox.h"
#include "mVolume.h"
#include "mVolume_knob.h"
#include "outchn_main.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace
{

// Clicks a value widget of ours the way a person does.
void clickBox(mCheckBox *box)
{
    // With no position given, mouseClick presses and releases at the widget's centre, so the box's
    // own mouse handling runs and not just a setter.
    QTest::mouseClick(box, Qt::LeftButton);
}

// The channels the amplifier received `code` for, in order.
QList<int> sentFor(VirtualAmp &amp, uint32_t code)
{
    // data[0] of these packets is the channel, and the result keeps arrival order and repeats. A
    // test that compares the whole list calls clearHistory() just before the action it measures.
    QList<int> out;
    for (const CommPacket &p : amp.received())
        if (p.CmdCode == code)
            out << int(p.data[0]);
    return out;
}

} // namespace

// Each test builds its own Window, works the strip's widgets or slots, and then compares two
// records: paramStore(), the working copy, and amp().param(), what the virtual amplifier holds.
// Tests that look at the amplifier call sync() first.
class tst_outputstrips : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    // Clicks on the link buttons write a settings file, so the process moves to a temporary folder
    // where relative paths land and are removed with m_cwd.
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void linkCheckBoxKeepsTheGroup()
    {
        Window win;
        outchn_main *s = win.w->strip(4);
        // The group is written straight into the store, which the widgets do not notice;
        // applyLinkStyles() has to run before the first click so that the box starts out checked.
        paramStore().linkX[4] = 3;
        s->applyLinkStyles();
        s->linkXCheck()->click();
        QCOMPARE(paramStore().linkX[4], 0);
        QVERIFY(!s->linkXButton()->isEnabled());
        // The group number is part of the picture's name: link0Bg for no group, link3Bg for group
        // 3.
        QVERIFY(s->linkXButton()->styleSheet().contains(QLatin1String("link0Bg.png")));
        s->linkXCheck()->click();
        // The store held 0 since the first click, so the 3 can only come back if the strip
        // remembered it on its own.
        QCOMPARE(paramStore().linkX[4], 3);
        QVERIFY(s->linkXButton()->isEnabled());
        QVERIFY(s->linkXButton()->styleSheet().contains(QLatin1String("link3Bg.png")));
    }

    void linkButtonsCycleAndAreStored()
    {
        Window win;
        outchn_main *s = win.w->strip(2);
        QSignalSpy changed(s, &outchn_main::linkx_changed);
        QSignalSpy selected(s, &outchn_main::channelChanged);
        QList<int> seen;
        // Six clicks make one full round, 1 to 5 and then back to 0, and the value is read after
        // each one to catch a skipped step.
        for (int i = 0; i < 6; ++i) {
            s->linkXButton()->click();
            seen << paramStore().linkX[2];
        }
        QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 0}));
        QCOMPARE(changed.count(), 6);
        QCOMPARE(changed.first(), (QVariantList{2, false}));
        // Using a link button counts as touching the strip, so each click also asks for channel 2
        // to be selected.
        QCOMPARE(selected.count(), 6);

        // A group number from a foreign file still cycles and shows a picture.
        paramStore().linkEQ[2] = -7;
        // -7 goes straight to 0 and does not count up through -6; the two clicks after that give 1
        // and 2.
        s->linkEQButton()->click();
        QCOMPARE(paramStore().linkEQ[2], 0);
        s->linkEQButton()->click();
        s->linkEQButton()->click();
        QCOMPARE(paramStore().linkEQ[2], 2);
        // Nothing here saves explicitly: the file exists because the clicks wrote it.
        QFile f(LinkConfig::defaultPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray image = f.readAll();
        QCOMPARE(image.size(), 144);
        int32_t eq2 = 0;
        // The linkEQ numbers start at byte 96 with four bytes each, so channel 2 is at 96 + 2 * 4
        // = 104. memcpy reads them without needing an aligned address.
        std::memcpy(&eq2, image.constData() + 96 + 2 * 4, 4);
        QCOMPARE(eq2, 2);
    }

    void volumeFollowsLinkX()
    {
        Window win;
        QVERIFY(win.sync());
        ParamStore &st = paramStore();
        // Channels 0 and 1 share group 2, with a start level of -38 dB on channel 1 so that the
        // coming step runs into the lower limit.
        st.linkX[0] = st.linkX[1] = 2;
        st.param.chn[0].volOut = 0.0f;
        st.param.chn[1].volOut = -38.0f;
        win.amp().clearHistory();
        QSignalSpy linked(win.w->strip(0), &outchn_main::linkx_vol);
        QSignalSpy lone(win.w->strip(5), &outchn_main::linkx_vol);

        // Channel 0 goes from 0 to -3 dB. The partner moves by the same step and does not copy the
        // level: -38 - 3 = -41, which is held at -40.
        win.w->strip(0)->volume()->slot_valueChanged_db_knob(-3.0f);
        QCOMPARE(linked.count(), 1);
        QCOMPARE(linked.first(), (QVariantList{0, -3.0f}));
        QCOMPARE(win.amp().param().chn[0].volOut, -3.0f);
        QCOMPARE(win.amp().param().chn[1].volOut, -40.0f); // clamped, not -41
        // The linked partner is sent before the strip that was turned, and each of them once.
        QCOMPARE(sentFor(win.amp(), CmdCode_OutChnVol), (QList<int>{1, 0}));

        win.w->strip(5)->volume()->slot_valueChanged_db_knob(-12.0f);
        // An ungrouped strip keeps linkx_vol silent, although its own volume is still sent.
        QCOMPARE(lone.count(), 0);
        QCOMPARE(win.amp().param().chn[5].volOut, -12.0f);
        QCOMPARE(win.w->currentChannel(), 5); // touching a strip selects it
    }

    void inputBoxesWriteLevelAndEnable()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_main *s = win.w->strip(3);
        // Channel 3 hears high input 4 (index 3) by default; switch it off.
        QVERIFY(s->highBox(3)->isChecked());
        // Switching an input off writes two values: the enable becomes 0 and the level drops to
        // -40 dB, which stands for off.
        clickBox(s->highBox(3));
        const gcsx_insrc &high = win.amp().param().chn[3].in[0];
        QCOMPARE(high.InEnables[3], 0.0f);
        QCOMPARE(high.InLevels[3], -40.0f);
        QCOMPARE(win.w->currentChannel(), 3);

        // The selector's index is the source number. Changing it moves the enabled state from the
        // analog boxes, such as 3, to the Bluetooth pair with box 9.
        win.w->topBar()->sourceSelector()->setCurrentIndex(2); // Bluetooth
        QCOMPARE(win.amp().param().in_source, 2);
        QVERIFY(s->highBox(9)->isEnabled());
        QVERIFY(!s->highBox(3)->isEnabled());
        // Even channels hear the left side by default; add the right one on channel 2.
        outchn_main *even = win.w->strip(2);
        QVERIFY(!even->highBox(9)->isChecked());
        clickBox(even->highBox(9));
        // Source 2 is stored in in2[0], and box 9 is its right side. Ticking it also raises the
        // level from the default -40 dB to -15 dB, since an enabled input at -40 would stay
        // silent.
        const gcsx_in2 &bt = win.amp().param().chn[2].in2[0];
        QCOMPARE(bt.enableR, 1.0f);
        QCOMPARE(bt.levelR, -15.0f);
    }

    void routerLevelSetsTheCheckMark()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_main *s = win.w->strip(0);
        QSignalSpy enables(s, &outchn_main::InEnablesChanged);
        gcsx_chn &c = paramStore().param.chn[0];
        // The router slot gets only channel and input, so the level has to be in the store before
        // the call.
        c.in[0].InLevels[0] = -40.0f;
        win.w->edits()->slot_inLevelChanged_router(0, 0);
        QVERIFY(!s->highBox(0)->isChecked());
        QCOMPARE(enables.count(), 1);
        QCOMPARE(win.amp().param().chn[0].in[0].InEnables[0], 0.0f);
        QCOMPARE(win.amp().param().chn[0].in[0].InLevels[0], -40.0f);

        // Half a decibel above -40 already counts as heard; only -40 itself clears the check mark.
        // InEnablesChanged comes once per change.
        c.in[0].InLevels[0] = -39.5f;
        win.w->edits()->slot_inLevelChanged_router(0, 0);
        QVERIFY(s->highBox(0)->isChecked());
        QCOMPARE(enables.count(), 2);
        QCOMPARE(win.amp().param().chn[0].in[0].InEnables[0], 1.0f);
    }

    void delayIsClampedAndSent()
    {
        Window win;
        QVERIFY(win.sync());
        filterinput_lineedit *field = win.w->strip(6)->delayField();
        // 12.5 is above the limit and becomes 10. The Down key then takes off 0.01, giving 9.99,
        // which a float cannot hold exactly, hence the tolerance.
        typeInto(field, QStringLiteral("12.5"));
        QCOMPARE(win.amp().param().chn[6].delay, 10.0f);
        QTest::keyClick(field, Qt::Key_Down);
        QVERIFY(qAbs(win.amp().param().chn[6].delay - 9.99f) < 1e-4f);
        win.w->strip(6)->phaseButton()->click();
        QCOMPARE(win.amp().param().chn[6].phase, 180.0f);
        QCOMPARE(win.w->strip(6)->phaseButton()->text(), QStringLiteral("180°"));
    }

    void bridgedPairPlaysAsOne()
    {
        Window win;
        QVERIFY(win.sync());
        // One link of each kind, on different channels of the pair, shows that bridging clears
        // both kinds and on both channels.
        paramStore().linkX[2] = paramStore().linkEQ[3] = 4;
        // Channel 3 is selected on purpose: it becomes the driven half, whose strip is disabled,
        // so bridging has to move the selection to channel 2.
        win.w->strip(3)->channelButton()->click();
        QCOMPARE(win.w->currentChannel(), 3);

        win.w->btlButton(1)->click(); // bridges channels 2 and 3
        QCOMPARE(win.w->currentChannel(), 2);
        QCOMPARE(win.w->selectedChannel(), 2);
        QVERIFY(win.w->strip(2)->channelButton()->isChecked());
        QVERIFY(!win.w->strip(3)->channelButton()->isChecked());
        QVERIFY(win.w->strip(3)->isBridged());
        QVERIFY(!win.w->strip(3)->isEnabled());
        QCOMPARE(paramStore().linkX[2], 0);
        QCOMPARE(paramStore().linkEQ[3], 0);
        QCOMPARE(paramStore().btlPair[3], 2);

        win.amp().clearHistory();
        // One click on the driving strip mutes both channels, since the two halves feed one
        // speaker. A checked mute button means enable 0.
        win.w->strip(2)->muteButton()->click();
        QCOMPARE(win.amp().param().chn[2].enable, 0.0f);
        QCOMPARE(win.amp().param().chn[3].enable, 0.0f);
        QVERIFY(win.w->strip(3)->muteButton()->isChecked());
        // The driven channel 3 is sent first, then channel 2, the one that was clicked.
        QCOMPARE(sentFor(win.amp(), CmdCode_OutChnVol), (QList<int>{3, 2}));

        // A device check after a reconnect keeps the driven strip disabled.
        QVERIFY(win.sync());
        QVERIFY(!win.w->strip(3)->isEnabled());

        win.w->btlButton(1)->click(); // released
        QVERIFY(!win.w->strip(3)->isBridged());
        QVERIFY(win.w->strip(3)->isEnabled());
        // -1 means no partner, because 0 would be a valid channel index.
        QCOMPARE(win.w->strip(2)->btlPartnerIndex(), -1);
        QCOMPARE(paramStore().btlPair[2], 0);
    }

    void loadingShowsWithoutSendingOrSelecting()
    {
        SimConfig cfg;
        Window win(cfg);
        // The values are placed in the amplifier before sync(), so they reach the strips by
        // loading and not by an edit.
        win.amp().param().chn[7].enable = 0.0f;
        win.amp().param().chn[9].phase = 180.0f;
        win.amp().param().chn[9].name_type = 17; // SUB1
        win.amp().param().chn[9].delay = 2.5f;
        QVERIFY(win.sync());
        // Setting widgets from loaded values must not run the edit path; otherwise each load would
        // echo volumes back to the amplifier and select the strips it touched.
        QCOMPARE(win.amp().countOf(CmdCode_OutChnVol), 0u);
        QCOMPARE(win.w->currentChannel(), 0);
        QVERIFY(win.w->strip(7)->muteButton()->isChecked());
        QVERIFY(win.w->strip(9)->phaseButton()->isChecked());
        QCOMPARE(win.w->strip(9)->phaseButton()->text(), QStringLiteral("180°"));
        QCOMPARE(win.w->strip(9)->delayField()->text(), QStringLiteral("2.5"));
        QCOMPARE(win.w->strip(9)->channelButton()->text(), langText("SUB1"));

        // A speaker type the table does not have leaves the name as it was.
        paramStore().param.chn[9].name_type = 99;
        win.w->strip(9)->refresh();
        QCOMPARE(win.w->strip(9)->channelButton()->text(), langText("SUB1"));
    }

    void inputBoxesForModelAndSource_data()
    {
        QTest::addColumn<uint32_t>("modelCode");
        QTest::addColumn<int>("source");
        // In the high group, boxes 0-7 are analog, 8-9 Bluetooth, 10-11 optical and 12-13 player.
        // The space in the string only separates the two groups.
        QTest::addColumn<QString>("shown"); // high boxes 0..13 then low boxes 0..7
        QTest::newRow("8 in, high")
            << 0x8C00AA01u << 0 << QStringLiteral("11111111110000 00000000");
        QTest::newRow("8 in, low") << 0x8C00AA01u << 1 << QStringLiteral("00000000110000 11111111");
        // A digital source leaves the analog boxes of the last analog source in place, disabled.
        QTest::newRow("8 in, optical")
            << 0x8C00AA01u << 3 << QStringLiteral("11111111001100 00000000");
        // With six inputs, boxes 6 and 7 are hidden and the Bluetooth pair stays beside the
        // optical one; the model with eight inputs hides Bluetooth here.
        QTest::newRow("6 in, optical")
            << 0x6800BB31u << 3 << QStringLiteral("11111100111100 00000000");
        QTest::newRow("6 in, player")
            << 0x6800BB31u << 4 << QStringLiteral("11111100110011 00000000");
        QTest::newRow("AUX model, low")
            << 0x4800A331u << 1 << QStringLiteral("00000000110000 11000000");
        // Source 3 is set although the model lacks it: boxes 10-11 stay hidden and the Bluetooth
        // pair remains.
        QTest::newRow("no optical input")
            << 0x4800A331u << 3 << QStringLiteral("11110000110000 00000000");
    }
    void inputBoxesForModelAndSource()
    {
        QFETCH(uint32_t, modelCode);
        QFETCH(int, source);
        QFETCH(QString, shown);
        SimConfig cfg;
        cfg.modelCode = modelCode;
        Window win(cfg);
        win.amp().param().in_source = source;
        QVERIFY(win.sync());
        outchn_main *s = win.w->strip(0);
        QString seen;
        // isVisibleTo(s) tells whether a box would show if its strip did, so the result does not
        // depend on the main window being on screen.
        for (int i = 0; i < outchn_main::kHighBoxes; ++i)
            seen += s->highBox(i)->isVisibleTo(s) ? QLatin1Char('1') : QLatin1Char('0');
        seen += QLatin1Char(' ');
        for (int i = 0; i < outchn_main::kLowBoxes; ++i)
            seen += s->lowBox(i)->isVisibleTo(s) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(seen, shown);
        // The low inputs carry another title on AUX models, so the expected text is chosen by the
        // same model code.
        const char *lowName = modelIsAux(modelCode) ? "main.aux1" : "main.low1";
        QCOMPARE(s->lowBox(0)->title(), langText(lowName));
    }
};

QTEST_MAIN(tst_outputstrips)
#include "tst_outputstrips.moc"
