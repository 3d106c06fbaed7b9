// What the program costs while nobody touches it: wake-ups (voluntary context switches) and
// CPU time over ten seconds with the main window shown, once connected to the built-in virtual
// amplifier after the first sync, once with no amplifier (only the 200 ms open attempts should
// wake it). Run it under Xvfb (QT_QPA_PLATFORM=xcb) for the real window system's share.
#include "BackendFactory.h"
#include "HidBackend.h"
#include "MainLayout.h"
#include "ParamStore.h"
#include "ProcessCpu.h"
#include "SingleInstance.h"
#include "ampform.h"
#include "dspctrlservice.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace
{

long wakeUps()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw;
}

void idleFor(QCoreApplication &app, int ms, const char *what)
{
    const double cpu0 = processCpuMs();
    const long wake0 = wakeUps();
    QTimer::singleShot(ms, [] { QCoreApplication::quit(); });
    app.exec();
    const double cpu = processCpuMs() - cpu0;
    const long wakes = wakeUps() - wake0;
    std::printf("%-28s %6.1f wake-ups/s  %6.1f ms CPU in %d s\n", what, double(wakes) * 1000.0 / ms,
                cpu, ms / 1000);
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    SingleInstance app(argc, argv, QStringLiteral("norva-bench-idle"));
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    initParamStore();
    const bool disconnected = argc > 1 && QByteArray(argv[1]) == "--no-amplifier";
    BackendFactory::setDefaultDevice(disconnected ? QStringLiteral("sim:") +
                                                        dir.filePath(QStringLiteral("none"))
                                                  : QStringLiteral("demo"));
    ampform *w = ampform::instance();
    w->show();
    w->setGeometry(mainWindowPlacement(QRect(0, 0, 1920, 1080)));
    bool synced = false;
    QObject::connect(w->service(), &dspctrlservice::updateSceneParams, [&] { synced = true; });
    QElapsedTimer wait;
    wait.start();
    while (!disconnected && !synced && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Let the sync finish its reads and the window settle.
    QTimer::singleShot(1000, [] { QCoreApplication::quit(); });
    app.exec();
    idleFor(app, 10000, disconnected ? "idle, no amplifier" : "idle, connected and synced");
    return !disconnected && !synced ? 1 : 0;
}
