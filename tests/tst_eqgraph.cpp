// The EQ graph inside the main window, against the virtual amplifier: dragging and wheeling
// filter points, graphic-EQ mode, the channel buttons, and links through the graph.
#include "EditRouting.h"
#include "MainWindowBench.h"
#include "eqBtn.h"
#include "eqSet.h"
#include "eqwin.h"
#include "eqwin_chn.h"

#include <QEventLoop>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace
{

void press(QWidget *w, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void move(QWidget *w, QPoint to, Qt::MouseButtons held, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QMouseEvent e(QEvent::MouseMove, to, Qt::NoButton, held, keys);
    QApplication::sendEvent(w, &e);
}

void release(QWidget *w, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Lets the event loop run until it has slept once (and then for a moment), as between two
// things a user does.
void settle(int ms = 30)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

struct Graph : Window {
    explicit Graph(const SimConfig &cfg = SimConfig()) : Window(cfg) { w->show(); }
    eqwin *g() { return w->eqGraph(); }
    const gcsx_chn &held(int ch) { return amp().param().chn[ch]; }
};

} // namespace

class tst_eqgraph : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void draggingABand()
    {
        Graph win;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        QSignalSpy links(g, &eqwin::linkeq_filter);
        const QPoint at = g->pointPosition(17); // 1 kHz, 0 dB
        press(g, at);
        QCOMPARE(g->pressed(), 17);
        const QPoint top(at.x() + 40, 1); // above the +15 dB line
        move(g, top, Qt::LeftButton);
        QCOMPARE(win.held(0).filter[17].G, 12.0f);
        QVERIFY(win.held(0).filter[17].freq > 1000.0f);
        QCOMPARE(links.count(), 1);
        QCOMPARE(links.first().at(1).toInt(), 17);
        release(g, top);
    }

    void draggingTheHighPassKeepsItOnTheMinus3Line()
    {
        Graph win;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        const QPoint at = g->pointPosition(kHpfIndex);
        press(g, at);
        QCOMPARE(g->pressed(), kHpfIndex);
        move(g, at + QPoint(120, -60), Qt::LeftButton);
        QCOMPARE(win.held(0).filter[kHpfIndex].G, -3.0f);
        QVERIFY(win.held(0).filter[kHpfIndex].freq > 40.0f);
        QCOMPARE(g->pointPosition(kHpfIndex).y(), at.y());
    }

    void graphicModeKeepsFrequencies()
    {
        Graph win;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        win.w->edits()->slot_eqset_peqmode(true);
        QCOMPARE(paramStore().param.chn[0].filter[8].Q, 2.0f);
        QSignalSpy changes(g, &eqwin::filterchanged);
        QSignalSpy links(g, &eqwin::linkeq_filter);
        const QPoint at = g->pointPosition(8);
        press(g, at);
        move(g, at + QPoint(60, -30), Qt::LeftButton);
        QCOMPARE(win.held(0).filter[8].freq, 125.0f);
        QVERIFY(win.held(0).filter[8].G > 1.0f);
        QCOMPARE(links.first().at(1).toInt(), 8);
        release(g, at);
        const int before = changes.count();
        wheel(g, at, 240); // Q is fixed in graphic mode: nothing changes, nothing is sent
        QCOMPARE(changes.count(), before);
        QCOMPARE(paramStore().param.chn[0].filter[8].Q, 2.0f);
    }

    // The wheel keeps the point just pressed wherever the pointer goes until the mouse moves;
    // then it turns the point under the pointer, which is highlighted, and nothing elsewhere.
    void wheelTurnsThePressedOrTheHoveredPoint()
    {
        Graph win;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        const QPoint band = g->pointPosition(20);
        press(g, band);
        release(g, band);
        wheel(g, QPoint(5, 5), 240); // anywhere: still the pressed band
        QVERIFY(qAbs(win.held(0).filter[20].Q - 3.5f) < 1e-4f);
        wheel(g, QPoint(5, 5), 60); // less than a notch: no change, still reported
        QVERIFY(qAbs(win.held(0).filter[20].Q - 3.5f) < 1e-4f);
        move(g, QPoint(6, 6), Qt::NoButton);
        QCOMPARE(g->pressed(), -1);
        QCOMPARE(g->hovered(), -1);
        wheel(g, QPoint(6, 6), -240);
        QVERIFY(qAbs(win.held(0).filter[20].Q - 3.5f) < 1e-4f);

        const QRect around(g->pointPosition(12) - QPoint(12, 12), QSize(25, 25));
        const QImage plain = g->grab(around).toImage();
        move(g, band + QPoint(1, 1), Qt::NoButton); // a pixel off the centre still hovers it
        QCOMPARE(g->hovered(), 20);
        wheel(g, band + QPoint(1, 1), -240);
        QVERIFY(qAbs(win.held(0).filter[20].Q - 3.3f) < 1e-4f);
        move(g, g->pointPosition(12), Qt::NoButton);
        QCOMPARE(g->hovered(), 12);
        QVERIFY(g->grab(around).toImage() != plain);
        wheel(g, g->pointPosition(12), 120);
        QVERIFY(qAbs(win.held(0).filter[12].Q - 3.4f) < 1e-4f);
        QVERIFY(qAbs(win.held(0).filter[20].Q - 3.3f) < 1e-4f);

        // A crossover's slope moves by one per turn, within 1..8.
        const QPoint lpf = g->pointPosition(kLpfIndex);
        press(g, lpf);
        wheel(g, lpf, 120);
        QCOMPARE(win.held(0).filter[kLpfIndex].enable, 2.0f);
        wheel(g, lpf, -480);
        QCOMPARE(win.held(0).filter[kLpfIndex].enable, 1.0f);
    }

    // Parts of a notch (touchpads, high-resolution wheels) add up to whole steps in the wheel's
    // direction; scrolling down never switches an OFF crossover on.
    void wheelInWholeNotches()
    {
        Graph win;
        win.amp().param().chn[0].filter[kHpfIndex].enable = 0.0f;
        win.amp().param().chn[0].filter[kHpfIndex].freq = 70.0f;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        const QPoint lpf = g->pointPosition(kLpfIndex);
        QCOMPARE(win.held(0).filter[kLpfIndex].enable, 1.0f);
        press(g, lpf);
        wheel(g, lpf, 40);
        wheel(g, lpf, 40);
        QCOMPARE(win.held(0).filter[kLpfIndex].enable, 1.0f);
        wheel(g, lpf, 40);
        QCOMPARE(win.held(0).filter[kLpfIndex].enable, 2.0f);
        wheel(g, lpf, -60);
        QCOMPARE(win.held(0).filter[kLpfIndex].enable, 2.0f);
        release(g, lpf);

        win.amp().clearHistory();
        const QPoint hpf = g->pointPosition(kHpfIndex);
        press(g, hpf);
        QCOMPARE(g->pressed(), int(kHpfIndex));
        wheel(g, hpf, -120);
        wheel(g, hpf, -30);
        QCOMPARE(win.held(0).filter[kHpfIndex].enable, 0.0f);
        QCOMPARE(win.amp().countOf(CmdCode_HpfFilter), 0u);
        wheel(g, hpf, 120); // up switches it on at the first slope
        QCOMPARE(win.held(0).filter[kHpfIndex].enable, 1.0f);
    }

    // Shift holds the frequency and Ctrl the gain while dragging, and a readout follows the
    // pointer; the arrow keys nudge the selected point as the editors would step it.
    void dragLocksReadoutAndArrowNudges()
    {
        Graph win;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        const QPoint at = g->pointPosition(17); // 1 kHz, 0 dB
        press(g, at);
        const QPoint up = at + QPoint(60, -40);
        move(g, up, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(win.held(0).filter[17].freq, 1000.0f);
        const float raised = win.held(0).filter[17].G;
        QVERIFY(raised > 1.0f);
        const QPoint right = at + QPoint(80, 30);
        move(g, right, Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(win.held(0).filter[17].G, raised);
        QVERIFY(win.held(0).filter[17].freq > 1100.0f);
        const QRect readout(right + QPoint(10, -60), QSize(160, 60));
        const QImage dragging = g->grab(readout).toImage();
        release(g, right);
        QVERIFY(g->grab(readout).toImage() != dragging); // the readout goes with the button

        // The band just dragged is selected: the keys move it.
        struct Nudge {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            double octaves, gain; // the change expected
        };
        const Nudge nudges[] = {
            {Qt::Key_Up, Qt::NoModifier, 0.0, 0.5},
            {Qt::Key_Down, Qt::ShiftModifier, 0.0, -0.1},
            {Qt::Key_Right, Qt::NoModifier, 1.0 / 24, 0.0},
            {Qt::Key_Left, Qt::ShiftModifier, -1.0 / 240, 0.0},
        };
        g->setFocus();
        for (const Nudge &n : nudges) {
            const paramfilter before = win.held(0).filter[17];
            QTest::keyClick(g, n.key, n.mods);
            const double freq = n.octaves == 0.0
                                    ? double(before.freq)
                                    : std::round(double(before.freq) * std::exp2(n.octaves));
            QCOMPARE(double(win.held(0).filter[17].freq), freq);
            QVERIFY(qAbs(win.held(0).filter[17].G - std::round((before.G + n.gain) * 10) / 10) <
                    1e-4);
        }
        // A crossover moves along its line only.
        const QPoint lpf = g->pointPosition(kLpfIndex);
        press(g, lpf);
        release(g, lpf);
        const float corner = win.held(0).filter[kLpfIndex].freq;
        QTest::keyClick(g, Qt::Key_Up);
        QTest::keyClick(g, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(win.held(0).filter[kLpfIndex].G, -3.0f);
        QVERIFY(win.held(0).filter[kLpfIndex].freq < corner);
        QVERIFY(win.held(0).filter[kLpfIndex].freq > corner * 0.99f);
    }

    // A bypassed channel shows no band points, so none can be dragged by accident.
    void bypassedBandsCannotBeDragged()
    {
        Graph win;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        const QPoint at = g->pointPosition(12);
        win.w->eqModeBar()->button(2)->click();
        press(g, at);
        QCOMPARE(g->pressed(), -1);
        move(g, at + QPoint(0, -40), Qt::LeftButton);
        QCOMPARE(win.held(0).filter[12].G, 0.0f);
    }

    // The graph draws what the store holds, whoever wrote it and whether or not they told it.
    void noStaleCurves()
    {
        Graph win;
        win.amp().param().chn[2].filter[5].G = 9.0f; // 63 Hz
        QVERIFY(win.sync());
        eqwin *g = win.g();
        QTest::mouseClick(g->channelButton(2), Qt::LeftButton); // shown beside channel 0
        const int col = int(std::lround(g->axis().freqToX(63.0f)));
        QVERIFY(g->curve(2).dbAt(col) > 8.0);

        // A reload that bypasses the shown, non-current channel flattens its bands.
        win.amp().param().chn[2].eq_bypass = 1.0f;
        QVERIFY(win.sync());
        QVERIFY(qAbs(g->curve(2).dbAt(col)) < 1.0);

        // Writes nobody reported: a band, the bypass, a bridge, a Link EQ box.
        PaintCounter counter(g);
        settle();
        paramStore().param.chn[2].eq_bypass = 0.0f;
        paramStore().param.chn[2].filter[5].G = -6.0f;
        settle();
        QVERIFY(qAbs(g->curve(2).dbAt(col) + 6.0) < 0.5);
        for (int *groups : {paramStore().btlPair, paramStore().linkEQ}) {
            const int before = counter.paints;
            groups[0] = groups[1] = 1;
            settle();
            QVERIFY(counter.paints > before);
            const int linked = counter.paints;
            groups[0] = groups[1] = 0;
            settle();
            QVERIFY(counter.paints > linked);
        }
        settle();
        const int idle = counter.paints;
        settle(100);
        QCOMPARE(counter.paints, idle); // nothing changed: nothing drawn
    }

    void switchedOffBandsCanStillBeGrabbed()
    {
        Graph win;
        win.amp().param().chn[0].filter[12].enable = 0.0f;
        QVERIFY(win.sync());
        eqwin *g = win.g();
        const QPoint at = g->pointPosition(12);
        press(g, at);
        QCOMPARE(g->pressed(), 12);
        move(g, at + QPoint(0, -40), Qt::LeftButton);
        QVERIFY(win.held(0).filter[12].G > 1.0f);
    }

    void channelButtons()
    {
        SimConfig cfg;
        cfg.modelCode = 0x4800B131; // 4 inputs x 8 outputs
        Graph win(cfg);
        QVERIFY(win.sync());
        eqwin *g = win.g();
        for (int i = 0; i < kChannels; ++i)
            QCOMPARE(g->channelButton(i)->isVisible(), i < 8);
        QCOMPARE(g->channelButton(0)->height(), int(float(0.9 * g->height() / 8)));

        QTest::mouseClick(g->channelButton(0), Qt::LeftButton); // the current one stays
        QVERIFY(g->channelButton(0)->isChecked());
        QTest::mouseClick(g->channelButton(3), Qt::LeftButton);
        QVERIFY(g->channelButton(3)->isChecked());
        QTest::mouseClick(g->channelButton(3), Qt::LeftButton);
        QVERIFY(!g->channelButton(3)->isChecked());

        // Picking a strip makes its channel the graph's current one.
        win.w->slot_channelchanged_outchn(5);
        QCOMPARE(g->currentChannel(), 5);
        QVERIFY(g->channelButton(5)->isChecked());
    }

    void aDragReachesTheLinkEqGroup()
    {
        Graph win;
        QVERIFY(win.sync());
        paramStore().linkEQ[0] = paramStore().linkEQ[3] = 1;
        paramStore().linkX[0] = paramStore().linkX[5] = 2;
        eqwin *g = win.g();
        const QPoint at = g->pointPosition(10);
        press(g, at);
        move(g, at + QPoint(25, -50), Qt::LeftButton);
        const paramfilter moved = win.held(0).filter[10];
        QVERIFY(moved.G > 1.0f);
        QCOMPARE(win.held(3).filter[10].G, moved.G);
        QCOMPARE(win.held(3).filter[10].freq, moved.freq);
        QCOMPARE(win.held(5).filter[10].G, 0.0f); // Link X does not carry EQ bands
        // The linked channel's curve follows on the screen too.
        settle();
        QCOMPARE(g->curve(3).curve, g->curve(0).curve);
    }

    // On a unit that needs 3 ms per reply a whole linked group cannot go out per mouse event.
    // The values that wait are replaced by newer ones: the amplifier gets fewer packets than
    // positions, never a position older than one it already has, and ends on the last one.
    void aDragOnASlowUnitSendsOnlyTheNewest()
    {
        SimConfig cfg;
        cfg.replyDelayMs = 3;
        Graph win(cfg);
        QVERIFY(win.sync());
        for (int i = 0; i < kChannels; ++i)
            paramStore().linkEQ[i] = 1;
        constexpr int band = 17;
        struct Sent {
            int channel;
            float freq, gain;
        };
        std::vector<Sent> sent;
        win.amp().onRequest = [&](const CommPacket &req) {
            if (req.CmdCode != CmdCode_PeqFilter || req.data[1] != uint32_t(band))
                return;
            paramfilter f;
            std::memcpy(&f, &req.data[4], sizeof f);
            sent.push_back({int(req.data[0]), f.freq, f.G});
        };
        eqwin *g = win.g();
        const QPoint at = g->pointPosition(band);
        press(g, at);
        constexpr int moves = 30;
        std::vector<std::pair<float, float>> positions; // the band after each move
        for (int i = 1; i <= moves; ++i) {
            move(g, at + QPoint(3 * i, (i % 2 ? -2 : 1) * i), Qt::LeftButton);
            const paramfilter &now = working().chn[0].filter[band];
            positions.emplace_back(now.freq, now.G);
            QCoreApplication::processEvents();
        }
        release(g, at + QPoint(3 * moves, 0));
        QTRY_COMPARE(win.w->service()->sendQueue().waiting(), 0);
        win.amp().onRequest = nullptr;

        std::vector<std::vector<long>> order(kChannels); // per channel: which move each packet sent
        for (const Sent &p : sent) {
            const auto it =
                std::find(positions.begin(), positions.end(), std::make_pair(p.freq, p.gain));
            QVERIFY2(it != positions.end(), "a value the drag never had");
            QVERIFY(p.channel >= 0 && p.channel < kChannels);
            order[size_t(p.channel)].push_back(it - positions.begin());
        }
        for (int c = 0; c < kChannels; ++c) {
            QCOMPARE(win.held(c).filter[band].freq, positions.back().first);
            QCOMPARE(win.held(c).filter[band].G, positions.back().second);
            QVERIFY2(std::is_sorted(order[size_t(c)].begin(), order[size_t(c)].end()),
                     qPrintable(QStringLiteral("channel %1 got an older position late").arg(c)));
        }
        QVERIFY(sent.size() < size_t(kChannels * moves));
    }
};

QTEST_MAIN(tst_eqgraph)
#include "tst_eqgraph.moc"
