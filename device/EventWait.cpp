/*
 * Waits in a nested event loop, so other events keep being handled, and tallies nesting depth and
 * requested time.
 */
#include "EventWait.h"

#include <QEventLoop>
#include <QTimer>

namespace
{
int g_depth = 0;
long long g_requestedMs = 0;
} // namespace

void waitProcessingEvents(int ms)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // the 1 ms waits between blocks add up
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms < 0 ? 0 : ms);
    g_requestedMs += ms < 0 ? 0 : ms;
    // A handler run inside exec() can wait again, so this can exceed 1.
    ++g_depth;
    loop.exec();
    --g_depth;
}

int eventWaitDepth()
{
    return g_depth;
}

long long eventWaitRequestedMs()
{
    return g_requestedMs;
}
