// The program on its built-in virtual amplifier: time from start to the main window shown and
// to the first sync finished, resident memory after the sync, and the CPU the idle program uses
// over ten seconds with the window shown.
#include "BackendFactory.h"
#include "HidBackend.h"
#include "MainLayout.h"
#include "ParamStore.h"
#include "ProcessCpu.h"
#include "SingleInstance.h"
#include "ampform.h"
#include "dspctrlservice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace
{

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Milliseconds since the kernel started this process.
double sinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat")), up(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    return (uptime - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    SingleInstance app(argc, argv, QStringLiteral("norva-bench-startup"));
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initParamStore();
    BackendFactory::setDefaultDevice(QStringLiteral("demo"));
    ampform *w = ampform::instance();
    w->show();
    w->setGeometry(mainWindowPlacement(QRect(0, 0, 1920, 1080)));
    QCoreApplication::processEvents();
    const double shown = sinceProcessStart();
    double synced = -1;
    QObject::connect(w->service(), &dspctrlservice::updateSceneParams,
                     [&] { synced = synced < 0 ? sinceProcessStart() : synced; });
    QElapsedTimer wait;
    wait.start();
    while (synced < 0 && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QTimer::singleShot(500, [] { QCoreApplication::quit(); }); // let the sync finish its reads
    app.exec();
    const long rss = rssKb();

    const double cpu0 = processCpuMs();
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
    app.exec();
    const double idle = processCpuMs() - cpu0;

    std::printf("window shown      %7.0f ms after process start\n", shown);
    std::printf("first sync done   %7.0f ms after process start\n", synced);
    std::printf("resident memory   %7ld KiB after the sync\n", rss);
    std::printf("idle CPU          %7.0f ms over 10 s with the window shown (%.2f%%)\n", idle,
                idle / 100.0);
    return synced < 0 ? 1 : 0;
}
