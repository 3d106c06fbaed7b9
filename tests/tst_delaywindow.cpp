// The delay and phase window inside the main window, against the virtual amplifier: units,
// delay groups, phase, and opening and closing.
#include "DesignScale.h"
#include "DistanceDialog.h"
#include "HistoryActions.h"
#include "LanguageManager.h"
#include "MainWindowBench.h"
#include "TuneHistory.h"
#include "filterinput_lineedit.h"
#include "mLabel.h"
#include "outchn_delay.h"
#include "outchn_delay_out.h"
#include "outchn_delay_out_group.h"
#include "outchn_main.h"

#include <QDoubleSpinBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <limits>

namespace
{

void clickGroupCell(outchn_delay_out *row, int k)
{
    outchn_delay_out_group *g = row->groupSelector();
    QTest::mouseClick(g, Qt::LeftButton, {}, g->cellRect(k).center());
}

void typeMs(outchn_delay_out *row, const QString &text)
{
    typeInto(row->msField(), text);
}

} // namespace

class tst_delaywindow : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void units_data()
    {
        QTest::addColumn<float>("ms");
        QTest::addColumn<QString>("cm");
        QTest::addColumn<int>("slider");
        QTest::newRow("2.5 ms") << 2.5f << QStringLiteral("85.0") << 250;
        QTest::newRow("10 ms") << 10.0f << QStringLiteral("340.0") << 1000;
        QTest::newRow("0.29 ms truncates") << 0.29f << QStringLiteral("9.9") << 28;
        QTest::newRow("0") << 0.0f << QStringLiteral("0.0") << 0;
    }
    void units()
    {
        QFETCH(float, ms);
        QFETCH(QString, cm);
        QFETCH(int, slider);
        QCOMPARE(delayToSlider(ms), slider);
        Window win;
        QVERIFY(win.sync());
        outchn_delay_out *row = win.w->delayWindow()->row(4);
        typeMs(row, QString::number(double(ms)));
        QCOMPARE(row->cmField()->text(), cm);
        QCOMPARE(row->slider()->value(), slider);
        QCOMPARE(win.amp().param().chn[4].delay, ms);
        QCOMPARE(win.w->strip(4)->delayField()->text(), QString::number(double(ms), 'g', 6));

        // The distance is for reading only.
        row->cmField()->setText(QStringLiteral("100"));
        QTest::keyClick(row->cmField(), Qt::Key_Return);
        QCOMPARE(win.amp().param().chn[4].delay, ms);
    }

    void groupsMoveTogether()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_delay *d = win.w->delayWindow();
        typeMs(d->row(1), QStringLiteral("1"));
        typeMs(d->row(3), QStringLiteral("9.5"));
        clickGroupCell(d->row(1), 1);
        clickGroupCell(d->row(3), 1);
        QCOMPARE(d->row(3)->group(), 2);

        QSignalSpy changed(d, &outchn_delay::outdelaychanged);
        typeMs(d->row(1), QStringLiteral("2"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
        QCOMPARE(changed.at(1).at(0).toInt(), 3);
        QCOMPARE(win.amp().param().chn[1].delay, 2.0f);
        QCOMPARE(win.amp().param().chn[3].delay, 10.0f); // stops at the end
        QCOMPARE(d->row(3)->msField()->text(), QStringLiteral("10.00"));
        typeMs(d->row(1), QStringLiteral("1"));
        QCOMPARE(win.amp().param().chn[3].delay, 9.0f);

        // Clicking the picked cell clears the group: the row moves alone again.
        clickGroupCell(d->row(3), 1);
        QCOMPARE(d->row(3)->group(), 0);
        typeMs(d->row(1), QStringLiteral("0.5"));
        QCOMPARE(win.amp().param().chn[3].delay, 9.0f);

        // Groups outlive a scene reload.
        clickGroupCell(d->row(3), 2);
        QVERIFY(win.sync());
        QCOMPARE(d->row(3)->group(), 3);
    }

    // A delay that is no number stays where it is: it counts as 0 ms for the group and is never
    // sent as NaN, to it or to the rest of its group.
    void aBrokenDelayStaysContained()
    {
        Window win;
        win.amp().param().chn[2].delay = std::numeric_limits<float>::quiet_NaN();
        win.amp().param().chn[4].delay = 1.0f;
        QVERIFY(win.sync());
        outchn_delay *d = win.w->delayWindow();
        clickGroupCell(d->row(2), 1);
        clickGroupCell(d->row(4), 1);
        typeMs(d->row(2), QStringLiteral("0.5")); // from "0" up by 0.5 ms
        QCOMPARE(win.amp().param().chn[2].delay, 0.5f);
        QCOMPARE(win.amp().param().chn[4].delay, 1.5f);

        // The group member that is broken moves from 0 and is sent as a number.
        win.amp().param().chn[2].delay = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(win.sync());
        typeMs(d->row(4), QStringLiteral("2.5"));
        QCOMPARE(win.amp().param().chn[4].delay, 2.5f);
        QCOMPARE(win.amp().param().chn[2].delay, 1.0f);
        for (int ci = 0; ci < kChannels; ++ci)
            QVERIFY(std::isfinite(win.amp().param().chn[ci].delay));

        // A strip edit of another value on a broken channel sends 0 ms, not NaN.
        win.amp().param().chn[6].delay = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(win.sync());
        win.w->strip(6)->phaseButton()->click();
        QCOMPARE(win.amp().param().chn[6].delay, 0.0f);
    }

    void phaseIsPerChannel()
    {
        Window win;
        QVERIFY(win.sync());
        outchn_delay *d = win.w->delayWindow();
        clickGroupCell(d->row(0), 0);
        clickGroupCell(d->row(2), 0);
        QSignalSpy phase(d, &outchn_delay::outphasechanged);
        d->row(2)->phaseButton()->click();
        QCOMPARE(phase.count(), 1);
        QCOMPARE(phase.first().at(0).toInt(), 2);
        QCOMPARE(d->row(2)->phaseButton()->text(), QStringLiteral("180°"));
        QCOMPARE(win.amp().param().chn[2].phase, 180.0f);
        QCOMPARE(win.amp().param().chn[0].phase, 0.0f);
        QVERIFY(win.w->strip(2)->phaseButton()->isChecked());
    }

    // Distances... in the delay window: the farthest speaker gets 0 ms, the others their
    // difference over the speed of sound, as one undo step; outputs without a distance keep
    // their delay; distances the amplifier cannot delay are refused with nothing sent; the
    // distances are there again for the same amplifier.
    void delaysFromDistances()
    {
        QSettings().remove(QStringLiteral("distances"));
        Window win;
        QVERIFY(win.sync());
        win.amp().param().chn[3].delay = 0.5f;
        QVERIFY(win.sync());
        outchn_delay *d = win.w->delayWindow();
        win.w->slot_indexSelected(3, QString());
        QTest::mouseClick(d->distancesButton(), Qt::LeftButton);
        DistanceDialog *dd = win.w->distanceDialog();
        QVERIFY(dd && dd->isVisible());
        QUndoStack *stack = win.w->tuneHistory()->history()->stack();
        const int steps = stack->count();
        dd->setUnit(false);
        dd->setTemperature(20);
        dd->setDistance(0, 100);
        dd->setDistance(1, 200);
        dd->setDistance(2, 145);
        QTest::mouseClick(dd->setButton(), Qt::LeftButton);
        QTest::qWait(20);
        QCOMPARE(win.amp().param().chn[0].delay, 2.91f);
        QCOMPARE(win.amp().param().chn[1].delay, 0.0f);
        QCOMPARE(win.amp().param().chn[2].delay, 1.6f);
        QCOMPARE(win.amp().param().chn[3].delay, 0.5f);
        QCOMPARE(d->row(0)->msField()->text(), QStringLiteral("2.91"));
        QCOMPARE(stack->count(), steps + 1);
        QCOMPARE(stack->text(stack->count() - 1), QStringLiteral("Delays from distances"));

        const gcsx_param held = win.amp().param();
        dd->setDistance(3, 460);
        QTest::mouseClick(dd->setButton(), Qt::LeftButton);
        QVERIFY2(dd->status().contains(QStringLiteral("10.49 ms apart, more than the 10 ms")),
                 qPrintable(dd->status()));
        QVERIFY(std::memcmp(&win.amp().param().chn, &held.chn, sizeof held.chn) == 0);
        QCOMPARE(stack->count(), steps + 1);

        // Emptied by hand, the field gives no distance, not the one it held.
        QDoubleSpinBox *field = dd->distanceField(3);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->value(), field->minimum());
        QVERIFY(dd->setDelays());
        dd->setDistance(3, 460);
        QTest::mouseClick(dd->setButton(), Qt::LeftButton);

        // The same amplifier finds the distances as they were left.
        DistanceDialog again(win.w->service(), [](const TuneState &, const QString &) {});
        QVERIFY(!again.setDelays());
        QVERIFY2(again.status().contains(QStringLiteral("10.49 ms apart")),
                 qPrintable(again.status()));
    }

    void opensForTheOutputCount()
    {
        SimConfig cfg;
        cfg.modelCode = 0x6800BB31; // 8 outputs
        Window win(cfg);
        QVERIFY(win.sync());
        outchn_delay *d = win.w->delayWindow();
        win.w->slot_indexSelected(3, QString());
        QVERIFY(d->isVisible());
        QCOMPARE(d->windowModality(), Qt::ApplicationModal);
        QCOMPARE(d->size(), scaleRect(0, 0, 930, 8 * 65).size());
        QVERIFY(d->row(7)->isVisible());
        QVERIFY(!d->row(8)->isVisible());
        QTest::keyClick(d, Qt::Key_Escape); // as the close label does
        QVERIFY(!d->isVisible());
        win.w->slot_indexSelected(3, QString());
        QVERIFY(d->isVisible());

        // A speaker type the table does not have shows the first name.
        win.amp().param().chn[5].name_type = 40;
        QVERIFY(win.sync()); // a full load closes the window
        QVERIFY(!d->isVisible());
        QCOMPARE(d->row(5)->nameField()->text(), langText(speakerPositionKey(0)));

        win.w->slot_indexSelected(3, QString());
        QTest::mouseClick(d->closeButton(), Qt::LeftButton);
        QVERIFY(!d->isVisible());
    }
};

QTEST_MAIN(tst_delaywindow)
#include "tst_delaywindow.moc"
