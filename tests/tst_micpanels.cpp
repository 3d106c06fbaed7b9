// The input volume and the microphone window inside the main window, against a karaoke model
// of the virtual amplifier.
#include "DoubleSpinBox.h"
#include "InputVolume.h"
#include "MainWindowBench.h"
#include "MicConfPanel.h"
#include "MicEQPanel.h"
#include "MicMainPanel.h"
#include "mLabel.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// One main window over a virtual amplifier set to karaoke. The configuration comes from a static
// function because the base class needs it before any member of this object exists.
struct Karaoke : Window {
    static SimConfig config()
    {
        SimConfig cfg;
        cfg.karaoke = true;
        return cfg;
    }
    Karaoke() : Window(config()) {}
    MicConfPanel *conf() { return w->micWindow()->confPanel(); }
    MicEQPanel *eq() { return w->micWindow()->eqPanel(); }
    const gcsx_subinfo &held() { return amp().subinfo(); }
};

// A drag with tracking off: the value is reported once, when the handle is let go.
void drag(QSlider *s, std::initializer_list<int> positions)
{
    // While the slider is down and tracking is off, each new position moves only the handle and
    // leaves the value alone. Letting go copies the last position into the value, so a drag over
    // 3, 7 and 11 reports 11 alone.
    s->setSliderDown(true);
    for (int p : positions)
        s->setSliderPosition(p);
    s->setSliderDown(false);
}

} // namespace

class tst_micpanels : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    // Anything written under a relative path lands in this folder and goes away with the test
    // object.
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void microphoneSettings()
    {
        Karaoke win;
        QVERIFY(win.sync());
        win.w->slot_indexSelected(4, QString());
        QVERIFY(win.w->micWindow()->isVisible());
        MicConfPanel *c = win.conf();
        // The slider counts half decibels: 11 stands for 5.5 dB, in the field and on the
        // amplifier.
        drag(c->slider(MicConfPanel::MicVolume), {3, 7, 11});
        QCOMPARE(win.held().mic_vol, 5.5f);
        QCOMPARE(c->field(MicConfPanel::MicVolume)->value(), 5.5);
        // The field is finer than the slider. 5.3 dB is sent as typed while the slider rests on
        // its nearest step, 11, and that rounding must not flow back as 5.5.
        c->field(MicConfPanel::MicVolume)->setValue(5.3);
        QCOMPARE(win.held().mic_vol, 5.3f);
        QCOMPARE(c->slider(MicConfPanel::MicVolume)->value(), 11);
        c->muteButton()->click();
        QCOMPARE(win.held().mic_on, 0);

        // Showing the record changes nothing and sends nothing.
        win.amp().subinfo().mic_bass = -3.5f;
        // The history is emptied here so that the count below covers only the coming sync.
        win.amp().clearHistory();
        QVERIFY(win.sync());
        QCOMPARE(win.amp().countOf(CmdCode_MicConf), 0u);
        QCOMPARE(c->field(MicConfPanel::Bass)->value(), -3.5);
        QCOMPARE(c->slider(MicConfPanel::Bass)->value(), -7);
        QCOMPARE(paramStore().subinfo.mic_bass, -3.5f);
        QVERIFY(c->muteButton()->isChecked());

        QTest::mouseClick(win.w->micWindow()->closeButton(), Qt::LeftButton);
        QVERIFY(!win.w->micWindow()->isVisible());
    }

    void microphoneEq()
    {
        Karaoke win;
        QVERIFY(win.sync());
        MicEQPanel *e = win.eq();
        // The signal is raised by hand while the field still shows 0.0, so neither the field nor
        // the amplifier may take the 0.05.
        emit e->gainField(2)->valueChanged(0.05); // as a stepped field reports it
        QCOMPARE(e->gainField(2)->value(), 0.0);
        QCOMPARE(win.held().mic_eq[2].G, 0.0f);
        e->gainField(2)->setValue(-4.5);
        // This slider counts tenths of a decibel, so -4.5 dB is -45.
        QCOMPARE(e->gainSlider(2)->value(), -45);
        QCOMPARE(win.held().mic_eq[2].G, -4.5f);

        win.amp().clearHistory();
        drag(e->gainSlider(4), {10, 20, 30, 40, 55});
        QCOMPARE(win.amp().countOf(CmdCode_MicEq), 1u);
        QCOMPARE(win.held().mic_eq[4].G, 5.5f);
        QCOMPARE(e->gainField(4)->value(), 5.5);

        e->freqField(1)->setValue(250.0);
        e->qField(1)->setValue(4.0);
        QCOMPARE(win.held().mic_eq[1].freq, 250.0f);
        QCOMPARE(win.held().mic_eq[1].Q, 4.0f);
        // The neighbouring band must keep its frequency when band 1 is edited.
        QCOMPARE(win.held().mic_eq[0].freq, paramStore().subinfo.mic_eq[0].freq);
    }

    void inputVolume()
    {
        Karaoke win;
        QVERIFY(win.sync());
        InputVolume *v = win.w->inputVolume();
        QVERIFY(!v->isVisibleTo(win.w.get()));
        QSignalSpy changed(v, &InputVolume::volumeChanged);
        v->slider()->setValue(-125);
        QCOMPARE(changed.last().at(0).toFloat(), -12.5f);
        QCOMPARE(win.amp().param().vol_input, -12.5f);
        v->field()->setValue(3.2);
        QCOMPARE(v->slider()->value(), 32);
        QCOMPARE(win.amp().param().vol_input, 3.2f);
        v->setValue(20.0f); // shown limited, nothing emitted
        QCOMPARE(v->field()->value(), 6.0);
        // One signal came from the slider and one from the field. Each edit also moves the other
        // control, and that echo must not be reported again.
        QCOMPARE(changed.count(), 2);
    }
};

// Widgets are shown here, so the test needs the full application object.
QTEST_MAIN(tst_micpanels)
#include "tst_micpanels.moc"
