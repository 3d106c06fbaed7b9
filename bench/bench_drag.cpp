// A band dragged across the EQ graph for two seconds (120 mouse moves, one every 16.7 ms) in
// the main window, against the virtual amplifier in this process. Prints the longest stretch
// the event loop spent without coming back for input (the longest a mouse event could wait),
// the time from the release until the amplifier holds the last position on every channel of
// the group, the filter packets sent, and how many of them carried a position older than one
// the channel already had (should be 0). Three runs: 12 channels in one Link EQ group on a
// unit that answers after 3 ms, one channel on the same unit, and the group on an instant one.
#include "BenchWindow.h"
#include "dspctrlservice.h"
#include "eqwin.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace
{

// Times the stretches the GUI thread works without offering to take input: from any moment it
// dispatches or wakes up to the next, unless it slept in between.
class StallClock : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth == 0)
            beat(false);
        ++m_depth;
        const bool r = QApplication::notify(receiver, event);
        if (--m_depth == 0)
            beat(false);
        return r;
    }

    void watch()
    {
        QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] { beat(true); });
        QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { beat(false); });
        m_clock.start();
    }

    void reset()
    {
        m_longestNs = 0;
        m_lastNs = m_clock.nsecsElapsed();
        m_slept = false;
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    void beat(bool goingToSleep)
    {
        if (!m_clock.isValid())
            return;
        const qint64 now = m_clock.nsecsElapsed();
        if (!m_slept)
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
        m_slept = goingToSleep;
    }

    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
    bool m_slept = false;
    int m_depth = 0;
};

void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct Sent {
    int channel;
    float freq, gain;
};

void run(StallClock &app, ampform *w, VirtualAmp &amp, int delayMs, int linked)
{
    constexpr int kBand = 17;
    constexpr int kMoves = 120;
    amp.config().replyDelayMs = delayMs;
    for (int i = 0; i < kChannels; ++i)
        paramStore().linkEQ[i] = linked > 1 && i < linked ? 1 : 0;
    std::vector<Sent> sent;
    amp.onRequest = [&](const CommPacket &req) {
        if (req.CmdCode == CmdCode_PeqFilter && req.data[1] == uint32_t(kBand)) {
            paramfilter f;
            std::memcpy(&f, &req.data[4], sizeof f);
            sent.push_back({int(req.data[0]), f.freq, f.G});
        }
    };

    eqwin *g = w->eqGraph();
    const QPoint at = g->pointPosition(kBand);
    std::vector<std::pair<float, float>> positions;
    int step = 0;
    QTimer drive;
    drive.setTimerType(Qt::PreciseTimer);
    drive.setInterval(2000 / kMoves);
    QElapsedTimer sinceRelease;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        if (step == 0) {
            mouse(g, QEvent::MouseButtonPress, at);
        } else if (step <= kMoves) {
            // Right and back, up and down: every move lands on a new position.
            const int x = step <= kMoves / 2 ? 3 * step : 3 * kMoves - 3 * step + 1;
            mouse(g, QEvent::MouseMove, at + QPoint(x, (step % 7) * 4 - 12));
            const paramfilter &f = working().chn[0].filter[kBand];
            positions.emplace_back(f.freq, f.G);
        } else {
            mouse(g, QEvent::MouseButtonRelease, at);
            sinceRelease.start();
            drive.stop();
        }
        ++step;
    });
    app.reset();
    drive.start();
    while (drive.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double longest = app.longestMs();

    const paramfilter last = working().chn[0].filter[kBand];
    auto holdsLast = [&] {
        for (int c = 0; c < std::max(linked, 1); ++c) {
            const paramfilter &h = amp.param().chn[c].filter[kBand];
            if (h.freq != last.freq || h.G != last.G)
                return false;
        }
        return true;
    };
    while (!holdsLast() && sinceRelease.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    const double settledMs = double(sinceRelease.nsecsElapsed()) / 1e6;
    const bool held = holdsLast();
    amp.onRequest = nullptr;

    // A packet's position is the move it came from; per channel they must never go back.
    std::map<int, long> newest;
    int older = 0;
    for (const Sent &p : sent) {
        const auto it =
            std::find(positions.begin(), positions.end(), std::make_pair(p.freq, p.gain));
        const long k = it - positions.begin();
        if (newest.count(p.channel) && k < newest[p.channel])
            ++older;
        newest[p.channel] = std::max(k, newest.count(p.channel) ? newest[p.channel] : k);
    }
    char what[64];
    std::snprintf(what, sizeof what, "%2d channel%s, %s", linked, linked > 1 ? "s" : " ",
                  delayMs ? "3 ms replies" : "instant");
    std::printf("drag %-28s longest stall %5.1f ms  release->held %s%6.1f ms  %4zu packets  "
                "%d older after newer\n",
                what, longest, held ? "" : "NOT HELD ", settledMs, sent.size(), older);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    StallClock app(argc, argv);
    BenchWindow bench("bench_drag");
    if (!bench.synced())
        return 1;
    ampform *w = bench.w.get();
    VirtualAmp &amp = *bench.amp;
    app.watch();
    // Let the window settle after the sync.
    QTimer::singleShot(300, [] { QCoreApplication::quit(); });
    app.exec();
    run(app, w, amp, 3, kChannels);
    run(app, w, amp, 3, 1);
    run(app, w, amp, 0, kChannels);
    return 0;
}
