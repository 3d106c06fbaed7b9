// Transport figures: exchanges per second with the virtual amplifier in process and over a
// Unix socket, and what waiting for a slow reply costs in CPU (it should cost next to nothing).
#include "CommPacket.h"
#include "SimBackend.h"
#include "SimThread.h"
#include "SocketBackend.h"
#include "USBAPI.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace
{

// Only differences between two readings are used, so the clock's starting point does not matter.
double cpuSeconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The exchanges field counts successful calls only, while the times cover the whole loop, failed
// calls included.
struct Figures {
    int exchanges;
    double wallS;
    double threadCpuS;
    double processCpuS;
};

// The thread clock counts the calling thread alone, so work done on other threads stays out of
// threadCpuS.
Figures run(USBAPI &usb, int n)
{
    // One packet is built and given its checksum before the clocks start, so the loop times
    // nothing but the exchanges.
    CommPacket p = NewPacket(CmdCode_KeepAlive);
    FillCrc(p);
    uint32_t reply[16];
    QElapsedTimer t;
    const double thread0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double proc0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    t.start();
    int ok = 0;
    for (int i = 0; i < n; ++i)
        ok += usb.Com_WriteReadData(reinterpret_cast<uint32_t *>(&p), 16, reply, 16) ? 1 : 0;
    // Braced initialisers run left to right, so the wall time is taken before the CPU clocks are
    // read.
    return {ok, t.nsecsElapsed() / 1e9, cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0,
            cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - proc0};
}

// The rate counts successes, but the times per exchange divide by n. With 20000 of 20000 done in
// 0.5 s it prints 40000 exchanges/s and 25.0 us each.
void report(const char *what, const Figures &f, int n)
{
    std::printf("%-34s %6d/%d ok  %9.0f exchanges/s  %7.1f us each  host CPU %6.1f us each\n", what,
                f.exchanges, n, f.exchanges / f.wallS, f.wallS / n * 1e6, f.threadCpuS / n * 1e6);
}

// With 40 exchanges in 2.04 s and 0.004 s of thread CPU, this prints a wait of 51.0 ms, 0.100 ms
// of CPU and 0.20% of the wait.
void reportWait(const char *what, const Figures &f, int n, int delayMs)
{
    const double wait = f.wallS / n;
    const double cpu = f.threadCpuS / n;
    std::printf("%-34s reply after %d ms: wait %.1f ms, host CPU %.3f ms per exchange "
                "(%.2f%% of the wait)\n",
                what, delayMs, wait * 1e3, cpu * 1e3, 100.0 * cpu / wait);
}

std::unique_ptr<USBAPI> localUsb(const SimConfig &cfg)
{
    auto amp = std::make_shared<VirtualAmp>(cfg);
    // An empty log function keeps the cost of printing out of the figures.
    amp->log = [](const QString &) {};
    auto usb = std::make_unique<USBAPI>(std::make_unique<SimBackend>(amp));
    usb->openDevice();
    return usb;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir dir;
    const int n = 20000;
    // Far fewer rounds than n, because 40 replies held back 50 ms each already take about 2 s.
    const int waits = 40, delayMs = 50;

    {
        auto usb = localUsb(SimConfig());
        report("in process", run(*usb, n), n);
    }
    {
        const QString path = dir.filePath(QStringLiteral("fast.sock"));
        SimThread sim(SimConfig(), path);
        QString error;
        if (!sim.start(&error))
            return 1;
        // The simulator must be listening before the device is opened. Being declared later, usb
        // is also destroyed first, while the simulator still exists.
        USBAPI usb(std::make_unique<SocketBackend>(QStringList{path}));
        usb.openDevice();
        report("unix socket", run(usb, n), n);
    }
    SimConfig slow;
    slow.replyDelayMs = delayMs;
    {
        auto usb = localUsb(slow);
        reportWait("in process, slow device", run(*usb, waits), waits, delayMs);
    }
    {
        const QString path = dir.filePath(QStringLiteral("slow.sock"));
        SimThread sim(slow, path);
        QString error;
        if (!sim.start(&error))
            return 1;
        USBAPI usb(std::make_unique<SocketBackend>(QStringList{path}));
        usb.openDevice();
        reportWait("unix socket, slow device", run(usb, waits), waits, delayMs);
    }
    return 0;
}
