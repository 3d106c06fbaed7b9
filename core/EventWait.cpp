#include "EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <ctime>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace
{
int g_depth = 0;
long long g_requestedMs = 0;
long long g_spentNs = 0;

// The pauses between blocks are 1 ms, hundreds of them per sync. An event loop waits on a
// millisecond poll and comes back late by a good part of a millisecond each time; for pauses
// this short the events are taken before and after, and the pause itself is slept to the
// microsecond. The pause is never shorter than asked.
constexpr int kShortWaitMs = 2;

// Sleeps until `deadline` on the timer t. The kernel may stretch a sleep by the thread's timer
// slack (50 us by default) and by the wake-up itself; over hundreds of 1 ms pauses that is
// several per cent of a sync. So the slack is made tight, the sleep ends a little early and
// the last tens of microseconds are waited out on the clock.
void sleepUntil(const QElapsedTimer &t, qint64 deadline)
{
#ifdef Q_OS_LINUX
    static const bool tight = [] { return prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0; }();
    (void)tight;
#endif
    constexpr qint64 kSpinNs = 60000;
    const qint64 sleepNs = deadline - t.nsecsElapsed() - kSpinNs;
    if (sleepNs > 0) {
        timespec ts{time_t(sleepNs / 1000000000), long(sleepNs % 1000000000)};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    while (t.nsecsElapsed() < deadline) {
    }
}
} // namespace

void waitProcessingEvents(int ms)
{
    ms = ms < 0 ? 0 : ms;
    g_requestedMs += ms;
    ++g_depth;
    QElapsedTimer spent;
    spent.start();
    if (ms <= kShortWaitMs) {
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        sleepUntil(t, qint64(ms) * 1000000);
        QCoreApplication::processEvents();
    } else {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(ms);
        loop.exec();
    }
    g_spentNs += spent.nsecsElapsed();
    --g_depth;
}

long long eventWaitSpentMs()
{
    return g_spentNs / 1000000;
}

int eventWaitDepth()
{
    return g_depth;
}

long long eventWaitRequestedMs()
{
    return g_requestedMs;
}
