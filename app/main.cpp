// norva: the tuning program.
#include "BackendFactory.h"
#include "CarModel.h"
#include "CarTuneWindow.h"
#include "HidBackend.h"
#include "Interrupts.h"
#include "LinkConfig.h"
#include "Logging.h"
#include "MainLayout.h"
#include "MeasureActions.h"
#include "ParamStore.h"
#include "ScrollingBody.h"
#include "SingleInstance.h"
#include "SumPanel.h"
#include "WholeFile.h"
#include "ampform.h"
#include "dspctrlservice.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace
{

const char kUsage[] =
    "usage: norva [OPTIONS]\n"
    "Tunes a NORVA car-audio or karaoke DSP amplifier over USB.\n"
    "\n"
    "  --device NAME         demo, sim:PATH[,PATH], or none for a real amplifier\n"
    "                        (also NORVA_DEVICE)\n"
    "  --screenshot FILE     render the window to a PNG and exit\n"
    "  --after-sync          with --screenshot: wait until the amplifier is read\n"
    "  --window NAME         with --screenshot: scenes, router, delay, microphone,\n"
    "                        upgrade, about, measure (after measuring every output),\n"
    "                        or cartune (after tuning the car; cartune-sums: its page\n"
    "                        of crossovers and pairs)\n"
    "  --print-geometry      with --screenshot: print where the window is\n"
    "  --measurement CH=FILE show a measurement on output CH's graph (and select it)\n"
    "  --target NAME|FILE    with --measurement: the target curve (default flat)\n"
    "  --car FILE            with --device demo: the virtual car to measure (JSON)\n"
    "  --log FILE            append the debug log, with timestamps, to FILE\n"
    "                        (NORVA_DEBUG=1 prints it to the terminal instead)\n"
    "  --help, -h            this text\n"
    "  --version             the program's version\n";

// The options norva takes, and whether each is followed by a value. Qt's own single-dash
// options (-platform, -style, ...) are Qt's to judge.
struct Option {
    const char *name;
    bool takesValue;
};
const Option kOptions[] = {{"--device", true},
                           {"--screenshot", true},
                           {"--after-sync", false},
                           {"--window", true},
                           {"--print-geometry", false},
                           {"--measurement", true},
                           {"--target", true},
                           {"--log", true},
                           {"--car", true},
                           {"--help", false},
                           {"-h", false},
                           {"--version", false}};

// Answered before any window system is touched, so they work without a display: --help,
// --version, and an option norva does not know (a typo must not start the window as if
// nothing had been asked).
bool answeredFromTheCommandLine(int argc, char **argv, int *code)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            *code = 0;
            return true;
        }
        if (a == "--version") {
            std::puts("norva " NORVA_VERSION);
            *code = 0;
            return true;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (!a.startsWith("--"))
            continue;
        const QByteArray name = a.contains('=') ? a.left(a.indexOf('=')) : a;
        const Option *known = nullptr;
        for (const Option &o : kOptions)
            if (name == o.name)
                known = &o;
        if (!known) {
            std::fprintf(stderr, "norva: unknown option '%s'\n%s", a.constData(), kUsage);
            *code = 2;
            return true;
        }
        if (known->takesValue && !a.contains('='))
            ++i; // its value may look like anything
    }
    return false;
}

// The floating windows --window can open, by the top-bar command that opens them.
// Not menu commands: the Measure window, shown after it has measured every output, and the car
// tune's, after the run.
constexpr int kMeasureWindow = 1000;
constexpr int kCarTuneWindow = 1001;
constexpr int kCarTuneSums = 1002; // the same on its page of crossovers and pairs
constexpr int kMeasureSum = 1003;  // the Measure window on its sum of two outputs
constexpr int kRtaWindow = 1004;   // the live analyser, a few seconds in, a trace held

int windowCommand(const QString &name)
{
    if (name == QLatin1String("scenes"))
        return 1;
    if (name == QLatin1String("router"))
        return 2;
    if (name == QLatin1String("delay"))
        return 3;
    if (name == QLatin1String("microphone"))
        return 4;
    if (name == QLatin1String("upgrade"))
        return 11;
    if (name == QLatin1String("about"))
        return 13;
    if (name == QLatin1String("measure"))
        return kMeasureWindow;
    if (name == QLatin1String("cartune"))
        return kCarTuneWindow;
    if (name == QLatin1String("cartune-sums"))
        return kCarTuneSums;
    if (name == QLatin1String("measure-sum"))
        return kMeasureSum;
    if (name == QLatin1String("rta"))
        return kRtaWindow;
    return -1;
}

// A window that runs something first (Measure, Car tune) is pictured once its run is over.
template <typename RunWindow> void shootAfterRun(RunWindow *window, const QString &file)
{
    QObject::connect(window, &RunWindow::runFinished, window, [window, file] {
        // Pictured whole: as tall as all it holds needs, nothing scrolled away.
        window->resize(window->width(), kWholeHeight);
        if (const auto *scroll = window->template findChild<QScrollArea *>())
            window->resize(window->width(),
                           window->height() + std::max(0, scroll->widget()->sizeHint().height() -
                                                              scroll->viewport()->height()));
        QTimer::singleShot(200, window, [window, file] {
            const bool ok = window->grab().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "norva: cannot write %s\n", qPrintable(file));
            // What the run holds goes back before the program ends, as when it is closed: no
            // journal of it is left for the next start.
            window->giveBack();
            QCoreApplication::exit(ok ? 0 : 1);
        });
    });
    if (!window->start()) {
        std::fprintf(stderr, "norva: %s\n", qPrintable(window->status()));
        QCoreApplication::exit(1);
    }
}

// The live analyser is pictured once it has averaged a few seconds, with the first second's
// trace held over it.
void shootRta(RtaWindow *window, dspctrlservice *service, const QString &file)
{
    window->averagingBox()->setCurrentIndex(window->averagingBox()->count() - 1);
    if (!window->start()) {
        std::fprintf(stderr, "norva: %s\n", qPrintable(window->status()));
        QCoreApplication::exit(1);
        return;
    }
    // Held, then the front midranges turned down 6 dB as an installer would from the main
    // window: the live trace moves away from the held one where they play.
    QTimer::singleShot(1500, window, [window, service] {
        window->hold();
        for (int ci : {2, 3}) {
            working().chn[ci].volOut -= 6.0f;
            service->SenOutChnVol(ci);
        }
    });
    QTimer::singleShot(5000, window, [window, file] {
        window->resize(820, 800);
        const bool ok = window->grab().save(file, "PNG");
        if (!ok)
            std::fprintf(stderr, "norva: cannot write %s\n", qPrintable(file));
        window->stop();
        QCoreApplication::exit(ok ? 0 : 1);
    });
}

// --screenshot FILE [--after-sync] [--print-geometry] [--window NAME]: render the main window
// (or the floating window opened from the menu) to a PNG and exit (and say where the window
// is).
void scheduleScreenshot(ampform *w, const QString &file, bool afterSync, bool printGeometry,
                        int command)
{
    auto shoot = [w, file, printGeometry, command] {
        QWidget *target = w;
        if (command == kMeasureWindow || command == kMeasureSum) {
            w->measureActions()->openMeasure();
            MeasureWindow *measure = w->measureActions()->measureWindow();
            if (command == kMeasureSum)
                QObject::connect(measure, &MeasureWindow::runFinished, measure, [measure] {
                    // A crossover: the front left tweeter and midrange.
                    measure->views()->setCurrentWidget(measure->sumPanel());
                    QComboBox *second = measure->sumPanel()->second();
                    second->setCurrentIndex(std::max(0, second->findData(2)));
                });
            shootAfterRun(measure, file);
            return;
        }
        if (command == kRtaWindow) {
            w->measureActions()->openRta();
            shootRta(w->measureActions()->rtaWindow(), w->service(), file);
            return;
        }
        if (command == kCarTuneWindow || command == kCarTuneSums) {
            w->measureActions()->openCarTune();
            CarTuneWindow *tune = w->measureActions()->carTuneWindow();
            if (command == kCarTuneSums)
                QObject::connect(tune, &CarTuneWindow::runFinished, tune,
                                 [tune] { tune->results()->setCurrentIndex(1); });
            shootAfterRun(tune, file);
            return;
        }
        if (command >= 0) {
            w->slot_indexSelected(command, QString());
            QCoreApplication::processEvents();
            if (QWidget *modal = QApplication::activeModalWidget())
                target = modal;
        }
        if (printGeometry) {
            const QRect g = target->geometry();
            std::printf("geometry: %d,%d %dx%d\n", g.x(), g.y(), g.width(), g.height());
            std::fflush(stdout);
        }
        const bool ok = target->grab().save(file, "PNG");
        if (!ok)
            std::fprintf(stderr, "norva: cannot write %s\n", qPrintable(file));
        QCoreApplication::exit(ok ? 0 : 1);
    };
    if (!afterSync) {
        QTimer::singleShot(200, w, shoot);
        return;
    }
    // Let the window take over what the sync delivered, then draw it. The guard stops with
    // the sync: what is drawn then (a whole measuring run) may take longer.
    auto *guard = new QTimer(w);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, [] {
        std::fprintf(stderr, "norva: no amplifier synchronised within 15 s\n");
        QCoreApplication::exit(1);
    });
    guard->start(15000);
    QObject::connect(w->service(), &dspctrlservice::updateSceneParams, w, [w, shoot, guard] {
        guard->stop();
        QTimer::singleShot(300, w, shoot);
    });
}

} // namespace

int main(int argc, char **argv)
{
    int code = 0;
    if (answeredFromTheCommandLine(argc, argv, &code))
        return code;
    Logging::applyEnvironment();
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--log")
            continue;
        QString error;
        if (i + 1 >= argc) {
            std::fprintf(stderr, "norva: --log needs a file name\n");
            return 2;
        }
        if (!Logging::toFile(QString::fromLocal8Bit(argv[i + 1]), &error)) {
            std::fprintf(stderr, "norva: %s\n", qPrintable(error));
            return 2;
        }
        qCInfo(lcUi, "norva %s started", NORVA_VERSION);
    }
    // Laid out in logical pixels on every screen: a 3840 x 2160 screen at 200 % shows the window
    // as a 1920 x 1080 one does, sharp, rather than a quarter of the size with some texts
    // doubled. Factors are rounded to whole ones, so a 100 dpi screen stays at 1.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    SingleInstance app(argc, argv, QStringLiteral("kelt strand node"));
    QCoreApplication::setOrganizationName(QStringLiteral("KELT"));
    QCoreApplication::setApplicationName(QStringLiteral("AMP"));
    // Docks and Wayland compositors match the window to its desktop entry (and icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norva.Norva"));
    initParamStore();
    // Qt writes the settings itself, through a link planted in their place: not from here.
    for (const QString &line : unlinkSettingsFiles())
        std::fprintf(stderr, "norva: %s\n", qPrintable(line));
    if (app.isRunning()) {
        // One window per user: the running one comes to the front instead.
        const bool raised = app.sendMessage(QStringLiteral("raise"));
        std::printf("%s\n", raised ? "NORVA is already running; its window was raised"
                                   : "NORVA is already running");
        return 0;
    }
#ifndef Q_OS_WIN
    LinkConfig::takeOverOldFile(QDir::current().filePath(QStringLiteral("config.dat")));
#endif

    const QStringList args = QCoreApplication::arguments();
    QString device, error;
    if (!BackendFactory::deviceFromArguments(args, &device, &error) ||
        (!device.isEmpty() && !BackendFactory::create(device, &error))) {
        std::fprintf(stderr, "norva: %s\n", qPrintable(error));
        return 2;
    }
    BackendFactory::setDefaultDevice(device);

    ampform *w = ampform::instance();
    interrupts::setHandler([w](int) { w->interrupted(); });
    const QScreen *screen = QGuiApplication::screenAt(w->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setScreenRect(screen ? screen->geometry() : QRect(0, 0, 1366, 768));
    w->show();
    w->setGeometry(mainWindowPlacement(screenRect()));
    // The size and place of the last run, when its screen is still there (Qt moves a window
    // whose screen went away back onto one).
    const QByteArray lastGeometry =
        QSettings().value(QStringLiteral("window/geometry")).toByteArray();
    if (!lastGeometry.isEmpty() && !args.contains(QStringLiteral("--screenshot")))
        w->restoreGeometry(lastGeometry);
    QObject::connect(&app, &SingleInstance::messageReceived, w, [w](const QString &message) {
        if (message != QLatin1String("raise"))
            return;
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
    });

    // --car FILE: said at once when it is wrong, not when the first sweep plays.
    const int car = args.indexOf(QStringLiteral("--car"));
    if (car > 0) {
        CarModel model;
        QString error;
        if (!CarModel::readFile(args.value(car + 1), &model, &error)) {
            std::fprintf(stderr, "norva: %s\n", qPrintable(error));
            return 2;
        }
        MeasureActions::setCarFile(args.value(car + 1));
    }

    // --measurement CH=FILE [--target NAME|FILE]: the graph shows it for that channel.
    const int meas = args.indexOf(QStringLiteral("--measurement"));
    if (meas > 0) {
        const QString choice = args.value(meas + 1);
        bool ok = false;
        const int ch = choice.section(QLatin1Char('='), 0, 0).toInt(&ok);
        const QString file = choice.section(QLatin1Char('='), 1);
        if (!ok || ch < 1 || ch > kChannels || file.isEmpty()) {
            std::fprintf(stderr, "norva: --measurement takes CHANNEL=FILE, channel 1 to 12\n");
            return 2;
        }
        ChannelMeasurements *m = w->measureActions()->measurements();
        QString error;
        const int target = args.indexOf(QStringLiteral("--target"));
        if (!m->load(ch - 1, file, &error) ||
            (target > 0 && !m->setTarget(ch - 1, args.value(target + 1), &error))) {
            std::fprintf(stderr, "norva: %s\n", qPrintable(error));
            return 2;
        }
        // Shown once the window has taken up what the amplifier holds.
        QObject::connect(w->service(), &dspctrlservice::updateSceneParams, w,
                         [w, ch] { w->slot_channelchanged_outchn(ch - 1); });
        w->slot_channelchanged_outchn(ch - 1);
    }

    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot > 0) {
        if (shot + 1 >= args.size()) {
            std::fprintf(stderr, "norva: --screenshot needs a file name\n");
            return 2;
        }
        const int win = args.indexOf(QStringLiteral("--window"));
        const int command = win > 0 && win + 1 < args.size() ? windowCommand(args[win + 1]) : -1;
        if (win > 0 && command < 0) {
            std::fprintf(
                stderr, "norva: --window takes: scenes, router, delay, microphone, upgrade, about, "
                        "measure\n");
            return 2;
        }
        scheduleScreenshot(w, args[shot + 1], args.contains(QStringLiteral("--after-sync")),
                           args.contains(QStringLiteral("--print-geometry")), command);
    }
    return app.exec();
}
