// The small widgets every panel is built from: formats, wheel and key handling, the knob's
// angles, the frameless window's drag strip, the design scaling, and the compiled-in look.
#include "DesignScale.h"
#include "DoubleSpinBox.h"
#include "MoveableWidget.h"
#include "ParamStore.h"
#include "ResourceImages.h"
#include "TopBarDrag.h"
#include "eqBtn.h"
#include "filterinput_lineedit.h"
#include "mBTL.h"
#include "mCheckBox.h"
#include "mLabel.h"
#include "mVolume.h"
#include "mVolume_knob.h"
#include "mVolume_numdb.h"
#include "mVolume_numdb_lineedit.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace
{

// Delivers a wheel turn straight to the widget, and the reaction is complete when the call
// returns. delta is the vertical angle in eighths of a degree, where 120 is one notch of an
// ordinary wheel and positive means up.
void wheel(QWidget *w, int delta)
{
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// button is the one that changed and buttons are those held down at that moment. A drag step
// therefore passes NoButton and LeftButton, and a move without a drag passes NoButton twice.
void mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The point on the knob's circle at a pointer angle (180 below the centre, 270 right).
QPoint onKnob(const mVolume_knob &k, double angle)
{
    // Subtracting 180 puts zero straight below the centre, because y grows downwards. On a 100 by
    // 100 knob, 180 gives the point (50, 90) and 270 gives (90, 50), the same points knobAngles
    // checks in the other direction.
    const double rad = (angle - 180.0) * M_PI / 180.0;
    const double r = 40;
    return QPoint(k.width() / 2 + int(std::lround(r * std::sin(rad))),
                  k.height() / 2 + int(std::lround(r * std::cos(rad))));
}

// A Qt message handler is a plain function and cannot carry state, so collect leaves what it hears
// here. Whoever installs it must clear the list first.
QStringList g_warnings;
void collect(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << msg;
}

} // namespace

// Widgets are created directly and fed with events, then compared by their text, geometry, angle
// or emitted signals. Most need no window on screen, but those whose child layout is checked are
// shown first. State that reaches beyond a case, such as the design size, the application style
// sheet and the message handler, is reset by init or by the case that changes it.
class tst_valuewidgets : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every case and every data row. At 1920 by 1080 the design scale is 1, so sizes
    // in the cases are plain pixels. It also undoes the odd sizes that designScaling leaves
    // behind.
    void init()
    {
        initParamStore();
        setDesignSize(1920, 1080);
    }

    // The step decides how many decimals are shown. A step of 1 turns 2.4 into 3.4, which is shown
    // as 3, while 0.01 gives 2.41. The last two rows check the limits against the range of -12 to
    // 10: 10.0 cannot go higher, and -30 moves to -29 without jumping to -12.
    void stepFormats_data()
    {
        QTest::addColumn<float>("step");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("after");
        QTest::newRow("0.1") << 0.1f << "2.4"
                             << "2.5";
        QTest::newRow("0.01") << 0.01f << "2.4"
                              << "2.41";
        QTest::newRow("1") << 1.0f << "2.4"
                           << "3";
        QTest::newRow("at max stays") << 0.1f << "10.0"
                                      << "10.0";
        QTest::newRow("below min is not lifted") << 1.0f << "-30"
                                                 << "-29";
    }
    void stepFormats()
    {
        QFETCH(float, step);
        QFETCH(QString, start);
        QFETCH(QString, after);
        filterinput_lineedit f;
        f.setStep(step);
        f.setRange(-12, 10);
        f.setText(start);
        QSignalSpy changed(&f, &filterinput_lineedit::valuechanged_wheel);
        wheel(&f, 120);
        QCOMPARE(f.text(), after);
        // One report per turn is expected in every row, including the one where the value was
        // already at its maximum and the text stays the same.
        QCOMPARE(changed.count(), 1);
        wheel(&f, 0); // no notch: nothing changes, nothing is reported
        QCOMPARE(f.text(), after);
        QCOMPARE(changed.count(), 1);
    }

    // A high-resolution wheel or touchpad sends parts of a notch; they add up to whole steps in
    // the wheel's direction, and a turn back starts over.
    void partialNotchesAddUp()
    {
        filterinput_lineedit f;
        f.setStep(1.0f);
        f.setRange(0, 100);
        f.setText(QStringLiteral("50"));
        QSignalSpy changed(&f, &filterinput_lineedit::valuechanged_wheel);
        // Three parts of 40 make the 120 of one notch, so there is one step and one signal.
        for (int i = 0; i < 3; ++i)
            wheel(&f, 40);
        QCOMPARE(f.text(), QStringLiteral("51"));
        QCOMPARE(changed.count(), 1);
        wheel(&f, 60);
        wheel(&f, -60); // half a notch back: the half up is forgotten, nothing moves
        QCOMPARE(f.text(), QStringLiteral("51"));
        // The reversed half from the line before still counts, so this one completes -120 and
        // gives a step down. Had the two directions been added together, the sum would be -60 and
        // the text would still read 51.
        wheel(&f, -60);
        QCOMPARE(f.text(), QStringLiteral("50"));
        wheel(&f, 360);
        QCOMPARE(f.text(), QStringLiteral("53"));
        // The turn of 360 moves three steps but reports once. The three signals belong to 51, 50
        // and 53.
        QCOMPARE(changed.count(), 3);
    }

    // Typing may leave the range, and Enter is the point where the value is clamped. The changed
    // value is reported before the request to move on, so a receiver of the second signal finds
    // the first already handled.
    void enterClampsThenReports()
    {
        filterinput_lineedit f;
        f.setStep(1);
        f.setRange(20, 20000);
        // The index is handed back as the argument of the key signals, which lets one receiver
        // tell several fields apart.
        f.setIndex(4);
        f.setValue(100);
        // Both signals write into one list, because two separate spies would count them without
        // showing which came first.
        QList<QString> order;
        connect(&f, &filterinput_lineedit::valuechanged_wheel,
                [&] { order << QStringLiteral("wheel"); });
        connect(&f, &filterinput_lineedit::keyPress_return,
                [&](int i) { order << QStringLiteral("return %1").arg(i); });
        QSignalSpy pressed(&f, &QLineEdit::returnPressed);
        f.clear();
        QTest::keyClicks(&f, QStringLiteral("25000"));
        QCOMPARE(f.text(), QStringLiteral("25000"));
        QVERIFY(f.isReadOnly()); // writable only while a key is down
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(f.text(), QStringLiteral("20000"));
        QCOMPARE(order, (QList<QString>{QStringLiteral("wheel"), QStringLiteral("return 4")}));
        // The field handles Enter itself, so the stock signal of QLineEdit stays silent. Code that
        // listens to returnPressed would never hear from this widget.
        QCOMPARE(pressed.count(), 0);
        QTest::keyClick(&f, Qt::Key_Down);
        QCOMPARE(f.text(), QStringLiteral("19999"));
        QSignalSpy left(&f, &filterinput_lineedit::keyPress_left);
        QTest::keyClick(&f, Qt::Key_Left);
        QCOMPARE(left.count(), 1);
        QCOMPARE(left.at(0).at(0).toInt(), 4);

        // Enter on a value the user did not change walks on and rewrites nothing.
        order.clear();
        // Values under 100 may now show a fraction although the step is 1. This is why 31.5 plus 1
        // gives 32.5 below, whereas in stepFormats the same step drops the decimals.
        f.setFractionBelow(100.0f);
        f.showValue(31.5f); // as the owner shows a stored value
        QCOMPARE(f.text(), QStringLiteral("31.5"));
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(f.text(), QStringLiteral("31.5"));
        QCOMPARE(order, QList<QString>{QStringLiteral("return 4")});
        QTest::keyClick(&f, Qt::Key_Up); // a step keeps the fraction
        QCOMPARE(f.text(), QStringLiteral("32.5"));

        // A locked field is walked through but takes no value by any route.
        order.clear();
        f.setLocked(true);
        // Typing, an arrow key, the wheel and Enter are all tried. Only Enter leaves an entry in
        // the list, and it is the request to move on, not a value.
        QTest::keyClicks(&f, QStringLiteral("7"));
        QTest::keyClick(&f, Qt::Key_Up);
        wheel(&f, 120);
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(f.text(), QStringLiteral("32.5"));
        QCOMPARE(order, QList<QString>{QStringLiteral("return 4")});
    }

    // Keys and wheel are switched off separately. With keys off, Enter neither alters the value
    // nor reports one, and the wheel needs its own call.
    void keysDisabledMeansNoKey()
    {
        filterinput_lineedit f;
        f.setRange(0, 100);
        f.setValue(5);
        f.setKeysEnabled(false);
        QSignalSpy changed(&f, &filterinput_lineedit::valuechanged_wheel);
        QTest::keyClicks(&f, QStringLiteral("77"));
        QTest::keyClick(&f, Qt::Key_Up);
        QTest::keyClick(&f, Qt::Key_Return);
        QCOMPARE(f.text(), QStringLiteral("5"));
        QCOMPARE(changed.count(), 0);
        f.setWheelEnabled(false);
        wheel(&f, 120);
        QCOMPARE(f.text(), QStringLiteral("5"));
    }

    // The field accepts -40 to 6, so 9 is sent as 6.0 and -50 as -40.0: the receiver gets the
    // clamped number and not the typed one. The emitted column means nothing where sent is false.
    void numdbEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<float>("emitted");
        QTest::newRow("in range") << "3.2"
                                  << "3.2" << true << 3.2f;
        QTest::newRow("above") << "9"
                               << "6.0" << true << 6.0f;
        QTest::newRow("below") << "-50"
                               << "-40.0" << true << -40.0f;
        // No number is no value: what was shown comes back and nothing is sent.
        QTest::newRow("empty") << ""
                               << "-12.0" << false << 0.0f;
        QTest::newRow("letters") << "loud"
                                 << "-12.0" << false << 0.0f;
        QTest::newRow("not finite") << "inf"
                                    << "-12.0" << false << 0.0f;
    }
    void numdbEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, sent);
        QFETCH(float, emitted);
        mVolume_numdb d;
        d.setRange(-40, 6);
        // This is the last valid value, the one that rejected entries fall back to. Setting it
        // must not count as user input, so the spy is created afterwards.
        d.setValue(-12.0f);
        QSignalSpy spy(&d, &mVolume_numdb::valueChanged_db);
        d.field()->setValidator(nullptr); // type what a validator would have let through
        d.field()->setText(typed);
        QTest::keyClick(d.field(), Qt::Key_Return);
        QCOMPARE(d.field()->text(), shown);
        QCOMPARE(spy.count(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(spy.at(0).at(0).toFloat(), emitted);
        // An arrow key on an unreadable entry does not step from zero either.
        d.field()->setText(QStringLiteral("x"));
        QTest::keyClick(d.field(), Qt::Key_Up);
        QCOMPARE(d.field()->text(), shown);
        QCOMPARE(spy.count(), sent ? 1 : 0);
    }

    void numdbWheelAndKeys()
    {
        mVolume_numdb d;
        d.setRange(-40, 0);
        d.setValue(-0.05f);
        QCOMPARE(d.field()->text(), QStringLiteral("-0.1")); // shown with one decimal
        QSignalSpy spy(&d, &mVolume_numdb::valueChanged_db);
        // The first turn reaches the upper limit of 0 and the second cannot go further. Both are
        // still reported, which together with the key press gives the 3 signals counted below.
        wheel(d.field(), 120);
        wheel(d.field(), 120);
        QCOMPARE(d.field()->text(), QStringLiteral("0.0"));
        QTest::keyClick(d.field(), Qt::Key_Down);
        QCOMPARE(d.field()->text(), QStringLiteral("-0.1"));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.last().at(0).toFloat(), -0.1f);
    }

    void knobAngles()
    {
        mVolume_knob k;
        // The centre follows from the widget's size, so the size must be set before pointer angles
        // are asked for. Here it is (50, 50).
        k.resize(100, 100);
        k.setRange(-40, 6);
        k.setValue(-40);
        // The range is spread over a sweep of 300 degrees, from -60 at the minimum to 240 at the
        // maximum, whatever the two limits are.
        QCOMPARE(k.angle(), -60.0f);
        k.setValue(6);
        QCOMPARE(k.angle(), 240.0f);
        k.setValue(100); // clamped
        QCOMPARE(k.value(), 6.0f);
        QCOMPARE(k.pointerAngle(QPointF(50, 90)), 180.0f);
        QCOMPARE(k.pointerAngle(QPointF(90, 50)), 270.0f);
        QCOMPARE(k.pointerAngle(QPointF(10, 50)), 90.0f);
    }

    void knobDrag()
    {
        mVolume_knob k;
        k.resize(100, 100);
        k.setRange(-40, 0);
        k.setValue(-40);
        QSignalSpy spy(&k, &mVolume_knob::valueChanged_db);
        QSignalSpy focus(&k, &mVolume_knob::focusIn);
        // Clockwise round the centre (270 right, 180 below, 90 left, towards 0 at the top):
        // the knob turns with it and the value rises.
        mouse(&k, QEvent::MouseButtonPress, onKnob(k, 270), Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(focus.count(), 1);
        // Read after the press, so the loop compares against the value the drag really starts
        // from.
        float last = k.value();
        // Thirteen moves of about 20 degrees turn the knob by 260, less than its 300 degree sweep.
        // It therefore never reaches the end here, and every single move must raise the value.
        for (int a = 250; a >= 10; a -= 20) {
            mouse(&k, QEvent::MouseMove, onKnob(k, a), Qt::NoButton, Qt::LeftButton);
            QVERIFY(k.value() > last);
            last = k.value();
        }
        // Across the top, 10 to 350 degrees: the jump is dropped.
        mouse(&k, QEvent::MouseMove, onKnob(k, 350), Qt::NoButton, Qt::LeftButton);
        // As a plain difference, going from 10 to 350 is 340 degrees backwards and would throw the
        // volume down, although the pointer moved only 20 degrees onwards.
        QCOMPARE(k.value(), last);
        // On round, past the end of the sweep: it stays at the top of the range.
        for (int a = 330; a > 0; a -= 20)
            mouse(&k, QEvent::MouseMove, onKnob(k, a), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(k.value(), 0.0f);
        // Moving without the button held does nothing.
        const int n = spy.count();
        mouse(&k, QEvent::MouseMove, onKnob(k, 180), Qt::NoButton, Qt::NoButton);
        QCOMPARE(spy.count(), n);
        // A wheel notch is 0.1 on the knob as well, the same step the number field uses.
        wheel(&k, -120);
        QCOMPARE(k.value(), -0.1f);
    }

    void volumeKeepsBothPartsInStep()
    {
        mVolume v(nullptr, -40, 0);
        v.resize(120, 200);
        v.show();
        QSignalSpy spy(&v, &mVolume::valueChanged_db);
        // The value is clamped to 0 for both parts, which puts the knob at the end of its sweep.
        v.setValue(10); // a channel volume above its range
        QCOMPARE(v.numdb()->field()->text(), QStringLiteral("0.0"));
        QCOMPARE(v.knob()->angle(), 240.0f);
        // Setting a value from code emits nothing, so an owner can show a stored volume without
        // receiving it back as a user change.
        QCOMPARE(spy.count(), 0);
        wheel(v.knob(), -120);
        QCOMPARE(v.numdb()->field()->text(), QStringLiteral("-0.1"));
        // The knob's change is copied to the number field, yet the outside hears of it once. If
        // the update of the second part were reported too, the count would be 2.
        QCOMPARE(spy.count(), 1);
        v.numdb()->field()->setText(QStringLiteral("-12.5"));
        QTest::keyClick(v.numdb()->field(), Qt::Key_Return);
        QCOMPARE(v.knob()->value(), -12.5f);
        QCOMPARE(spy.count(), 2);
        // Layout: the number on top quarter, a centred square knob below.
        QCOMPARE(v.numdb()->geometry(), QRect(0, 0, 120, 50));
        QCOMPARE(v.knob()->width(), v.knob()->height());
    }

    // From 1000 on, K takes the place of the decimal point and one digit follows it unless that
    // digit is zero. So 12500 reads 12K5 and 20000 reads 20K. The remaining 50 of 1050 is not
    // shown, and 999 keeps the ordinary format with one decimal.
    void kiloNotation_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << 999.0 << "999.0";
        QTest::newRow("1000") << 1000.0 << "1K";
        QTest::newRow("1050") << 1050.0 << "1K";
        QTest::newRow("1100") << 1100.0 << "1K1";
        QTest::newRow("1900") << 1900.0 << "1K9";
        QTest::newRow("12500") << 12500.0 << "12K5";
        QTest::newRow("20000") << 20000.0 << "20K";
        QTest::newRow("-1500") << -1500.0 << "-1K5";
    }
    void kiloNotation()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        DoubleSpinBox box;
        box.setRange(-20000, 20000);
        QCOMPARE(box.textFromValue(value), text);
    }

    // Reading reverses the notation: 2K5 is 2.5 times 1000. Without digits before the K, those
    // after it count as whole thousands, so K5 is 5000 and not 500.
    void kiloParsing()
    {
        DoubleSpinBox box;
        box.setRange(0, 20000);
        box.setValue(440);
        QCOMPARE(box.valueFromText(QStringLiteral("2K5")), 2500.0);
        QCOMPARE(box.valueFromText(QStringLiteral("20K")), 20000.0);
        QCOMPARE(box.valueFromText(QStringLiteral("1.5K")), 1500.0);
        QCOMPARE(box.valueFromText(QStringLiteral("K5")), 5000.0);
        QCOMPARE(box.valueFromText(QStringLiteral("K")), 440.0); // nothing to read: unchanged
        QString twice = QStringLiteral("1K2K");
        // validate takes its text and cursor position by reference, so both have to be variables.
        int pos = 0;
        QCOMPARE(box.validate(twice, pos), QValidator::Invalid);
        QString once = QStringLiteral("1K2");
        QCOMPARE(box.validate(once, pos), QValidator::Acceptable);
        // A lone K is no value yet but may become one with the next key. Intermediate keeps it
        // typeable, where Invalid would refuse the keystroke.
        for (const char *noValue : {"K", "-K"}) {
            QString t = QString::fromLatin1(noValue);
            QCOMPARE(box.validate(t, pos), QValidator::Intermediate);
        }
        QString letters = QStringLiteral("abcK");
        QCOMPARE(box.validate(letters, pos), QValidator::Invalid);
        box.setKiloMode(false);
        QCOMPARE(box.textFromValue(1500), QStringLiteral("1500.0"));
        box.setKiloMode(true);
        box.setSingleStep(10);
        // The box still holds 440, since converting and validating text does not set a value. Plus
        // steps by the single step of 10 to 450.
        QTest::keyClick(&box, Qt::Key_Plus);
        QCOMPARE(box.value(), 450.0);
        // Page Down goes back by one step, to 440. A stock spin box would move ten steps and land
        // on 350.
        QTest::keyClick(&box, Qt::Key_PageDown);
        QCOMPARE(box.value(), 440.0);
    }

    void checkBoxAndButtons()
    {
        mCheckBox c;
        c.resize(120, 40);
        c.show();
        c.setIndex(3);
        c.setTitle(QStringLiteral("Hi 4"));
        QSignalSpy spy(&c, &mCheckBox::onclicked);
        c.setChecked(true);
        // Ticking the box from code is silent. The click that follows clears it, so the signal
        // carries the index, the title and the new state false.
        QCOMPARE(spy.count(), 0);
        QTest::mouseClick(&c, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), (QVariantList{3, QStringLiteral("Hi 4"), false}));
        QTest::mouseClick(&c, Qt::RightButton);
        QCOMPARE(spy.count(), 1);
        // The picture is a square of half the height, 20 of 40, centred vertically: (40 - 20) / 2
        // gives the y of 10.
        QCOMPARE(c.imageLabel()->geometry(), QRect(0, 10, 20, 20));
        c.setActive(false);
        QTest::mouseClick(&c, Qt::LeftButton);
        QCOMPARE(spy.count(), 1); // a disabled box cannot be toggled

        mBTL b;
        b.setIndex(2);
        QSignalSpy btl(&b, &mBTL::onclicked);
        b.click();
        QCOMPARE(btl.at(0), (QVariantList{2, true}));

        eqBtn e;
        e.setIndex(1);
        e.setText(QStringLiteral("ResetEQ"));
        QSignalSpy eq(&e, &eqBtn::onclicked);
        // This button reports its text along with its index, while mBTL reports its index and
        // checked state.
        e.click();
        QCOMPARE(eq.at(0), (QVariantList{1, QStringLiteral("ResetEQ")}));

        mLabel l;
        l.setIndex(7);
        l.setText(QStringLiteral("x"));
        QSignalSpy lab(&l, &mLabel::onclicked);
        QTest::mouseClick(&l, Qt::LeftButton);
        QCOMPARE(lab.at(0), (QVariantList{7, QStringLiteral("x")}));
    }

    // The title starts after the 20 pixel picture plus a gap that shrinks when there are many
    // outputs: 20 pixels with 4 outputs, 2 pixels with 12.
    void checkBoxGapFollowsOutputCount()
    {
        mCheckBox wide;
        wide.setOutputCount(4);
        wide.resize(120, 40);
        wide.show();
        mCheckBox narrow;
        narrow.setOutputCount(12);
        narrow.resize(120, 40);
        narrow.show();
        QCOMPARE(wide.textLabel()->x(), 20 + 20);
        QCOMPARE(narrow.textLabel()->x(), 20 + 2);
    }

    void dragStrip()
    {
        MoveableWidget w;
        w.resize(300, 200);
        w.show();
        mouse(&w, QEvent::MouseButtonPress, QPoint(10, 30), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!w.isDragging()); // 30 px down is below the strip
        mouse(&w, QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
        QVERIFY(!w.isDragging());
        // The left button goes down while the right one is already held. Only a left press on its
        // own may start a drag.
        mouse(&w, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton,
              Qt::LeftButton | Qt::RightButton);
        QVERIFY(!w.isDragging());
        const QPoint before = w.pos();
        mouse(&w, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::NoButton);
        QCOMPARE(w.pos(), before); // no press, no move

        // The strip spans the full width and has to follow a resize. Its corners are inclusive, so
        // a width of 500 and a height of 30 end at (499, 29), and that last pixel is the one
        // pressed next.
        w.resize(500, 200);
        QCOMPARE(w.dragArea(), QRect(QPoint(0, 0), QPoint(499, 29)));
        mouse(&w, QEvent::MouseButtonPress, QPoint(499, 29), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(w.isDragging());
        const QPoint grab = w.mapToGlobal(QPoint(499, 29));
        // Only the global position carries the movement here, the local one is left at zero. A
        // window that moves under the pointer changes local coordinates with every step, so they
        // cannot be used to measure the distance.
        QMouseEvent move(QEvent::MouseMove, QPoint(0, 0), grab + QPoint(40, 25), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
        QCOMPARE(w.pos(), before + QPoint(40, 25));
        mouse(&w, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!w.isDragging());
        w.setTitleBarHeight(36);
        QCOMPARE(w.dragArea().bottom(), 35);
    }

    // TopBarDrag moves nothing itself. press remembers where the bar was grabbed, and move returns
    // true and writes the new global position to its second argument, which the caller then
    // applies. Without a left press before it, or after release, move returns false.
    void topBarDragKeepsTheGrabPoint()
    {
        QWidget window;
        window.setGeometry(100, 80, 400, 300);
        auto *bar = new QWidget(&window);
        bar->setGeometry(0, 0, 400, 40);
        window.show();
        TopBarDrag drag;
        QPoint to;
        const QPoint grab = bar->mapToGlobal(QPoint(30, 10));
        QMouseEvent right(QEvent::MouseButtonPress, QPoint(30, 10), grab, Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        drag.press(&right, bar);
        QVERIFY(!drag.isDragging());
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(30, 10), grab, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        drag.press(&press, bar);
        QMouseEvent move(QEvent::MouseMove, QPoint(0, 0), grab + QPoint(15, -5), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QVERIFY(drag.move(&move, &to));
        // The bar's own corner shifted by the pointer's movement, so the grabbed point stays under
        // the pointer instead of the corner jumping to it.
        QCOMPARE(to, bar->mapToGlobal(QPoint(0, 0)) + QPoint(15, -5));
        drag.release();
        QVERIFY(!drag.move(&move, &to));
    }

    void chineseTextHasAFont()
    {
        // Without a CJK font the Chinese tables would show boxes.
        QVERIFY(!QFontDatabase().families(QFontDatabase::SimplifiedChinese).isEmpty());
        QVERIFY(!QFontDatabase().families(QFontDatabase::TraditionalChinese).isEmpty());
        QFont f(QStringLiteral("Microsoft YaHei"));
        f.setPixelSize(20);
        QImage img(120, 30, QImage::Format_ARGB32);
        // White text on black makes the red channel enough to tell a painted pixel from the
        // background.
        img.fill(Qt::black);
        QPainter p(&img);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("主音量"));
        p.end();
        int lit = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                lit += QColor(img.pixel(x, y)).red() > 128;
        // The image has 120 by 30 pixels, so 60 lit ones are a low bar that an empty drawing still
        // cannot pass.
        QVERIFY(lit > 60);
    }

    void designScaling()
    {
        setDesignSize(1366, 768);
        // Positions and sizes are cut to whole pixels, not rounded: 1709 * 1366 / 1920 is 1215.9
        // and becomes 1215, and 50 * 768 / 1080 is 35.6 and becomes 35. Font sizes are rounded
        // instead, as the next checks show.
        QCOMPARE(scaleRect(1709, 100, 211, 50), QRect(1215, 71, 150, 35));
        QCOMPARE(scaleX(1920), 1366.0);
        QCOMPARE(toDesignY(768), 1080.0);
        QCOMPARE(scaleFont(18), 13); // 18 * 0.7111 = 12.8
        setDesignSize(960, 540);
        QCOMPARE(scaleFont(3), 2); // 1.5 rounds up
        setDesignSize(0, 0);       // a window cannot be smaller than a pixel
        // Converting back divides by the scale, so a scale of zero would give infinity here.
        QVERIFY(std::isfinite(toDesignX(10)));
    }

    void resourcesLoadAndStyleSheetParses()
    {
        // Has to come before the first path that starts with a colon, which finds nothing until
        // the resources are registered.
        initNorvaResources();
        int images = 0;
        QDirIterator it(QStringLiteral(":/res/imgs"), QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileInfo().isDir())
                continue;
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
            ++images;
        }
        // Without a minimum, an empty or missing folder would let the loop pass without checking a
        // single image.
        QVERIFY(images >= 25);
        for (const char *name : {"Common/Bg.png", "Common/switch.png", "checkbox1.png",
                                 "Selected.png", "Common/link5Bg.png", "Common/volclose.png"})
            QVERIFY2(!resImage(QString::fromLatin1(name)).isNull(), name);
        QCOMPARE(resImageScaled(QStringLiteral("Common/gray.png"), QSize(33, 7)).size(),
                 QSize(33, 7));
        const QString sheet = resStyleSheet();
        QVERIFY(sheet.contains(QStringLiteral("filterinput_lineedit:focus")));

        g_warnings.clear();
        // Qt reports a style sheet it cannot parse as a warning and carries on, so the messages
        // have to be caught to notice it. The previous handler is kept so that it can be put back.
        const QtMessageHandler old = qInstallMessageHandler(collect);
        qApp->setStyleSheet(sheet);
        QWidget host;
        host.resize(400, 300);
        // The host owns these widgets and deletes them. Grabbing it makes them take on the style
        // and paint, which brings out warnings that setting the sheet alone would not.
        new filterinput_lineedit(&host);
        new mBTL(&host);
        new mVolume(&host, -40, 6);
        host.grab();
        qApp->setStyleSheet(QString());
        // Restored before the check, because a failing check leaves the function at once and later
        // messages would then still go to the collector.
        qInstallMessageHandler(old);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // Puts one of each widget on a sheet, with values that show their formats, and saves the
    // picture for a person to look at. The automatic part is limited to the size and a count of
    // coloured pixels.
    void screenshotOfEveryWidget()
    {
        qApp->setStyleSheet(resStyleSheet());
        QWidget sheet;
        sheet.setStyleSheet(QStringLiteral("background-color: rgb(62, 62, 64);"));
        sheet.resize(640, 260);
        auto *vol = new mVolume(&sheet, -40, 6);
        vol->setGeometry(10, 10, 120, 220);
        vol->setValue(-12.5f);
        auto *field = new filterinput_lineedit(&sheet);
        field->setGeometry(150, 20, 100, 30);
        field->setStep(0.1f);
        field->setValue(3.3f);
        auto *spin = new DoubleSpinBox(&sheet);
        spin->setRange(20, 20000);
        spin->setGeometry(150, 70, 100, 30);
        spin->setValue(12500);
        auto *box = new mCheckBox(&sheet);
        box->setGeometry(150, 120, 120, 40);
        box->setTitle(QStringLiteral("Link EQ"));
        box->setTextColor(Qt::white);
        box->setChecked(true);
        auto *btl = new mBTL(&sheet);
        btl->setText(QStringLiteral("BTL"));
        btl->setGeometry(290, 20, 100, 36);
        btl->setChecked(true);
        auto *button = new eqBtn(&sheet);
        button->setObjectName(QStringLiteral("EqSetBtn"));
        button->setText(QStringLiteral("PEGMode"));
        button->setGeometry(290, 70, 100, 36);
        auto *label = new mLabel(&sheet);
        label->setPixmap(resImage(QStringLiteral("Common/close0.png")));
        label->setGeometry(290, 120, 49, 26);
        // grab paints the sheet and its children without a window having to be shown. The sheet
        // for the whole application is taken off right after it, before any check can end the case
        // early.
        const QImage shot = sheet.grab().toImage();
        qApp->setStyleSheet(QString());
        // The file name is fixed, so each run replaces the picture of the one before.
        const QString out = QDir::temp().filePath(QStringLiteral("norva-value-widgets.png"));
        QVERIFY(shot.save(out));
        qInfo("screenshot: %s", qPrintable(out));
        QCOMPARE(shot.size(), QSize(640, 260));
        // Not blank: the knob's amber pointer and the checked box's amber are on it.
        int amber = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Amber is taken as strong red, medium green and little blue. The grey background
                // of 62, 62, 64 fails on red alone, and white text fails on green and blue.
                if (c.red() > 200 && c.green() > 90 && c.green() < 160 && c.blue() < 80)
                    ++amber;
            }
        QVERIFY(amber > 50);
    }
};

// Widgets need a full QApplication, so this program starts with one, unlike the transport tests.
QTEST_MAIN(tst_valuewidgets)
#include "tst_valuewidgets.moc"
