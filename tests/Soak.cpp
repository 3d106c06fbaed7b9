// norva_soak: a long, seeded random session in the main window against the virtual amplifier,
// through real widget events (drags and wheel on the graph, typing in the band editors and
// delay fields, clicks on strips, links and bridges, the master volume and mute, undo, redo and
// A/B, scene recall, write and delete), with reply faults injected at a set rate, now and then
// an unplug that comes back after a while, and spells of slow replies; every message box is
// answered with its default button. At the end the send queue is drained and
// what the screen shows is compared with what the amplifier holds; then the amplifier is read
// again. Prints edits, faults, mismatches and resident memory; exits non-zero (naming the seed
// to replay) on a mismatch or on memory growth past the bound after warm-up.
//   norva_soak [--seed N] [--seconds S | --minutes M]
#include "HistoryActions.h"
#include "MainWindowBench.h"
#include "TuneDiff.h"
#include "eqBtn.h"
#include "eqParam.h"
#include "eqwin.h"
#include "filterInput.h"
#include "mCheckBox.h"
#include "mScenesManager.h"
#include "mVolume.h"
#include "menuindex.h"
#include "outchn_main.h"

#include <QAction>
#include <QEventLoop>
#include <QToolButton>
#include <QWheelEvent>
#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>

namespace
{

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Soak {
    std::mt19937 rng;
    Window win;
    long edits = 0, faults = 0;

    long sceneOps = 0, unplugs = 0;
    // A failed scene write or a delete's question: answered as a user in a hurry would.
    BoxAnswerer boxes;

    explicit Soak(unsigned seed) : rng(seed)
    {
        win.w->show();
        QApplication::setActiveWindow(win.w.get());
        win.w->service()->setTimeouts(150, 150); // a lost reply costs 150 ms, not 70 s
        win.w->sceneManager()->askFileName = [](bool, const QString &, const QString &) {
            return QString();
        };
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

    void injectFault()
    {
        static const SimFault::Kind kinds[] = {SimFault::NoReply, SimFault::ShortReply,
                                               SimFault::BadCrc, SimFault::WrongCode};
        const uint64_t next = win.amp().requestCount() + 1 + uint64_t(pick(3));
        win.amp().config().faults.push_back({kinds[pick(4)], next, next});
        ++faults;
    }

    void act()
    {
        ampform *w = win.w.get();
        eqwin *g = w->eqGraph();
        const int outputs = shownOutputs();
        switch (pick(12)) {
        case 0:
        case 1: { // a drag on the graph
            const QPoint at = g->pointPosition(pick(kFilters));
            mouse(g, QEvent::MouseButtonPress, at);
            QPoint p = at;
            for (int i = 0, n = 2 + pick(5); i < n; ++i) {
                p += QPoint(pick(41) - 20, pick(41) - 20);
                mouse(g, QEvent::MouseMove, p);
                idle(2);
            }
            mouse(g, QEvent::MouseButtonRelease, p);
            break;
        }
        case 2: { // wheel over a point
            const QPoint at = g->pointPosition(pick(kFilters));
            mouse(g, QEvent::MouseButtonPress, at);
            mouse(g, QEvent::MouseButtonRelease, at);
            for (int i = 0, n = 1 + pick(4); i < n; ++i)
                wheel(g, at, pick(2) ? 120 : -120);
            break;
        }
        case 3: { // typing in a band editor
            static const char *texts[] = {"100", "31.5", "-3.5",  "12", "20000",
                                          "0.7", "abc",  "99999", "-"};
            typeInto(w->bandEditors()->input(pick(kEqBands))->field(pick(3)),
                     QString::fromLatin1(texts[pick(9)]));
            break;
        }
        case 4: { // a strip: mute, phase, an input, a link check
            outchn_main *s = w->strip(pick(outputs));
            if (!s->isEnabled())
                break;
            QWidget *targets[] = {s->muteButton(), s->phaseButton(),
                                  s->lowBox(pick(outchn_main::kLowBoxes)), s->linkXCheck(),
                                  s->linkEQCheck()};
            QWidget *t = targets[pick(5)];
            if (t->isVisible() && t->isEnabled())
                QTest::mouseClick(t, Qt::LeftButton);
            break;
        }
        case 5: { // a strip's volume or delay
            outchn_main *s = w->strip(pick(outputs));
            if (!s->isEnabled())
                break;
            if (pick(2))
                wheel(s->volume(), s->volume()->rect().center(), pick(2) ? 120 : -120);
            else
                typeInto(s->delayField(), QString::number(pick(100) / 10.0));
            break;
        }
        case 6: // master mute or volume
            if (pick(2))
                QTest::mouseClick(w->muteButton(), Qt::LeftButton);
            else
                wheel(w->masterVolume(), w->masterVolume()->rect().center(), pick(2) ? 120 : -120);
            break;
        case 7: // a bridge
            if (QWidget *b = reinterpret_cast<QWidget *>(w->btlButton(pick(kChannelPairs)));
                b->isVisible())
                QTest::mouseClick(b, Qt::LeftButton);
            break;
        case 8: { // undo, redo
            const bool undo = pick(3) != 0;
            QTest::keyClick(w, undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
            break;
        }
        case 9: { // A/B
            HistoryActions *h = w->tuneHistory();
            const int k = pick(3);
            (k == 0   ? h->storeAAction()
             : k == 1 ? h->storeBAction()
                      : h->compareAction())
                ->trigger();
            break;
        }
        case 10: { // a scene: recall, write or delete a slot (each takes a second or more)
            if (!chance(0.1))
                break;
            w->slot_indexSelected(1, QString());
            mScenesManager *m = w->sceneManager();
            QTest::mouseClick(m->slotButton(pick(5)), Qt::LeftButton);
            static const int ops[] = {0, 2, 3};
            QWidget *op = m->operationButton(ops[pick(3)]);
            if (op->isEnabled())
                QTest::mouseClick(op, Qt::LeftButton);
            m->close();
            ++sceneOps;
            break;
        }
        case 11: // the cable, or the pace of the replies
            if (chance(0.05)) {
                SimConfig &cfg = win.amp().config();
                cfg.unplugAfter = win.amp().requestCount() + 1 + uint64_t(pick(5));
                cfg.replugMs = 100 + pick(400);
                ++unplugs;
            } else {
                win.amp().config().replyDelayMs = pick(2) ? 0 : 2 + pick(8);
            }
            break;
        }
        ++edits;
    }

    // Waits (a while at most) until the window is connected, synced and has nothing to send.
    void settle()
    {
        for (int i = 0; i < 100; ++i) {
            idle(30);
            dspctrlservice *s = win.w->service();
            if (s->isOpen() && working().version != 0 && s->sendQueue().waiting() == 0 &&
                !s->transferRunning())
                return;
        }
    }

    // A write to a slot marks that slot as playing on the screen only (it holds the tune that
    // plays); the amplifier keeps its own number until the next recall or read, so before the
    // re-read the playing slot is left out.
    int mismatches(bool playingSlot)
    {
        TuneState amp = TuneState::fromStore();
        amp.param = win.amp().param();
        amp.subinfo = win.amp().subinfo();
        const std::vector<TuneChange> d =
            tuneChanges(TuneState::fromStore(), amp, TuneScope::Whole, shownOutputs());
        for (size_t i = 0; i < d.size() && i < 10; ++i)
            std::printf("  mismatch: %s\n", qPrintable(d[i].line(QStringLiteral("screen"),
                                                                 QStringLiteral("amplifier"))));
        int scenes = 0;
        if (working().scene_mask != amp.param.scene_mask ||
            (playingSlot && working().scene_index != amp.param.scene_index)) {
            std::printf("  mismatch: scenes %x playing %d on the screen, %x playing %d on the "
                        "amplifier\n",
                        unsigned(working().scene_mask), working().scene_index,
                        unsigned(amp.param.scene_mask), amp.param.scene_index);
            scenes = 1;
        }
        return int(d.size()) + scenes;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext &, const QString &m) {
        if (t >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    QApplication app(argc, argv);
    unsigned seed = 1;
    double seconds = 60;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--minutes"))
            seconds = args[i + 1].toDouble() * 60;
    }
    QTemporaryDir cwd;
    QDir::setCurrent(cwd.path());
    Soak soak(seed);
    if (!soak.win.sync()) {
        std::fprintf(stderr, "norva_soak: no sync with the virtual amplifier\n");
        return 1;
    }
    const double start = residentMiB();
    double warm = start;
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(seconds * 1000);
    bool warmed = false;
    while (clock.elapsed() < total) {
        if (soak.chance(0.04))
            soak.injectFault();
        soak.act();
        idle(soak.pick(20));
        if (!warmed && clock.elapsed() > total / 5) {
            warm = residentMiB();
            warmed = true;
        }
    }
    soak.win.amp().config().faults.clear();
    soak.win.amp().config().unplugAfter = 0;
    soak.win.amp().config().replyDelayMs = 0;
    soak.win.w->service()->sendQueue().flushAll();
    soak.settle();
    const int before = soak.mismatches(false);
    // Read again: the window must take up exactly what the amplifier holds.
    soak.win.w->topBar()->usbcon(false);
    const bool resynced = soak.win.sync();
    soak.settle();
    const int after = resynced ? soak.mismatches(true) : -1;
    const double end = residentMiB();
    constexpr double kGrowthMiB = 64;
    std::printf("soak: seed %u, %.0f s, %ld edits (%ld scene operations), %ld faults, %ld unplugs, "
                "%ld messages answered, %d mismatches (%d after the re-read), resident %.1f MiB at "
                "start, %.1f after warm-up, %.1f at the end\n",
                seed, double(clock.elapsed()) / 1000, soak.edits, soak.sceneOps, soak.faults,
                soak.unplugs, long(soak.boxes.seen.size()), before, after, start, warm, end);
    const bool ok = before == 0 && after == 0 && end - warm <= kGrowthMiB;
    if (!ok)
        std::printf("soak FAILED: replay with --seed %u\n", seed);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
