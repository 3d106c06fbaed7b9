// A full sync as the program runs it after connecting, on both product ids, with the virtual
// amplifier in process and over a Unix socket. Prints the time, the floor the protocol's 1 ms
// pauses between blocks put under it, their ratio, and the CPU the process used.
#include "EventWait.h"
#include "ParamStore.h"
#include "ProcessCpu.h"
#include "SimBackend.h"
#include "SimThread.h"
#include "SocketBackend.h"
#include "dspctrlservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace
{

void measure(const char *what, std::unique_ptr<HidBackend> backend, int runs)
{
    initParamStore();
    dspctrlservice service(nullptr, std::move(backend));
    service.usbcon(true);
    if (!service.isOpen()) {
        std::printf("%-28s no device\n", what);
        return;
    }
    double totalMs = 0, floorMs = 0, cpuMs = 0, spentMs = 0;
    int ok = 0;
    for (int i = 0; i < runs; ++i) {
        const long long waits0 = eventWaitRequestedMs();
        const long long spent0 = eventWaitSpentMs();
        const double cpu0 = processCpuMs();
        QElapsedTimer t;
        t.start();
        ok += service.syncAll() ? 1 : 0;
        totalMs += double(t.nsecsElapsed()) / 1e6;
        cpuMs += processCpuMs() - cpu0;
        floorMs += double(eventWaitRequestedMs() - waits0);
        spentMs += double(eventWaitSpentMs() - spent0);
    }
    std::printf("%-28s %d/%d ok  sync %7.1f ms  floor %5.0f ms  ratio %4.2f  waits %5.0f ms  "
                "CPU %6.1f ms\n",
                what, ok, runs, totalMs / runs, floorMs / runs, totalMs / floorMs, spentMs / runs,
                cpuMs / runs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int runs = 5;
    for (int pid : {0x0101, 0x0102}) {
        SimConfig cfg;
        cfg.productId = pid;
        const QByteArray name = QByteArray("0x0") + QByteArray::number(pid, 16);

        auto amp = std::make_shared<VirtualAmp>(cfg);
        amp->log = [](const QString &) {};
        measure((name + " in process").constData(), std::make_unique<SimBackend>(amp), runs);

        const QString path = dir.filePath(QStringLiteral("amp%1.sock").arg(pid));
        SimThread sim(cfg, path);
        QString error;
        if (!sim.start(&error))
            return 1;
        measure((name + " unix socket").constData(),
                std::make_unique<SocketBackend>(QStringList{path}), runs);
    }
    return 0;
}
