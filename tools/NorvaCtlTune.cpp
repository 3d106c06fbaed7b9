// norva-ctl's car tune commands: align (delays from distances) and tune (the whole run).
#include "Alignment.h"
#include "AudioBackend.h"
#include "CarTune.h"
#include "CtlText.h"
#include "Interrupts.h"
#include "MeasuredThrough.h"
#include "NorvaCtl.h"
#include "ParamStore.h"
#include "SceneFiles.h"
#include "TargetCurve.h"
#include "TuneDiff.h"
#include "TuneSender.h"
#include "VehicleFile.h"
#include "dspctrlservice.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

// Parses two car tune commands and turns them into changes on the amplifier. Both settle what they
// can offline first (options, distances, target, file paths), then call connectAndSync(), since
// working() and shownOutputs() are read after it. The align command writes delays into working()
// and sends the difference between two TuneState snapshots. The tune command hands the run to a
// CarTune object inside a local event loop, where signals report progress, pause for microphone
// moves and end the loop. Its report is then printed and, on request, saved, with writeTuneFiles()
// adding the images from before and after.
int NorvaCtl::cmdAlign(const QStringList &a)
{
    const QString usageText =
        QStringLiteral("usage: norva-ctl align CH=DISTANCE... [--unit cm|in] [--temperature C]");
    // Metres in one typed unit. The pairs are converted after the loop, so --unit applies to
    // distances typed before it as well as after it.
    double perUnit = 0.01; // metres
    double celsius = Alignment::kDefaultCelsius;
    QStringList pairs;
    for (int i = 0; i < a.size(); ++i) {
        // Guards a[++i] from running past the list. An option typed last without its value falls
        // through to the "--" branch, which passes !value on for the message.
        const bool value = i + 1 < a.size();
        if (a[i] == QLatin1String("--unit") && value) {
            const QString u = a[++i];
            if (u != QLatin1String("cm") && u != QLatin1String("in"))
                return fail(UsageError, QStringLiteral("--unit: cm or in"));
            perUnit = u == QLatin1String("cm") ? 0.01 : Alignment::kCmPerInch / 100.0;
        } else if (a[i] == QLatin1String("--temperature") && value) {
            if (!parseNumber(a[++i], Alignment::kMinCelsius, Alignment::kMaxCelsius, &celsius))
                return fail(UsageError, QStringLiteral("--temperature: %1 to %2 °C")
                                            .arg(Alignment::kMinCelsius)
                                            .arg(Alignment::kMaxCelsius));
        } else if (a[i].startsWith(QLatin1String("--"))) {
            return fail(UsageError, unknownOption(a[i], !value, QStringLiteral("align")));
        } else {
            pairs << a[i];
        }
    }
    if (pairs.isEmpty())
        return fail(UsageError, usageText);
    // NaN marks an output without a distance. Zero cannot do that, as 0 is an accepted distance,
    // and the check for outputs given twice relies on the mark too.
    std::vector<double> metres(kChannels, std::nan(""));
    for (const QString &p : pairs) {
        const QStringList kv = p.split(QLatin1Char('='));
        int ch = 0;
        double d = 0;
        if (kv.size() != 2 || !parseInt(kv[0], 1, kChannels, &ch))
            return fail(UsageError,
                        QStringLiteral("%1: CH=DISTANCE, CH 1 to %2").arg(p).arg(kChannels));
        // A unit or a decimal comma typed with the figure is no number at all.
        if (!parseNumber(kv[1], -1e300, 1e300, &d))
            return fail(
                UsageError,
                QStringLiteral("%1: '%2' is not a number (the unit is --unit's)").arg(p, kv[1]));
        // The limit is kept in metres and divided by perUnit, so the comparison and the message
        // are in the typed unit. The wide parse before it lets a figure out of range get a
        // different message from text that is no number.
        if (!parseNumber(kv[1], 0, Alignment::kMaxDistanceM / perUnit, &d))
            return fail(UsageError,
                        QStringLiteral("%1: a distance from 0 to %2 %3")
                            .arg(p)
                            .arg(Alignment::kMaxDistanceM / perUnit, 0, 'f', 0)
                            .arg(perUnit == 0.01 ? QStringLiteral("cm") : QStringLiteral("in")));
        if (!std::isnan(metres[size_t(ch - 1)]))
            return fail(UsageError, QStringLiteral("output %1 is given twice").arg(ch));
        // In centimetres, 2=150 stores 150 * 0.01 = 1.5 m at index 1.
        metres[size_t(ch - 1)] = d * perUnit;
    }
    // Refused before the amplifier is touched: nothing is sent for distances it cannot hold.
    const Alignment::Delays delays = Alignment::fromDistances(metres, celsius);
    if (!delays.ok)
        return fail(UsageError, delays.error);
    if (const int r = connectAndSync())
        return r;
    // CH was first held to kChannels. The amplifier's own count is known after the sync, so it is
    // checked here, before working() is changed.
    for (int ci = 0; ci < kChannels; ++ci)
        if (!std::isnan(metres[size_t(ci)]) && ci >= shownOutputs())
            return fail(UsageError,
                        QStringLiteral("CH: 1 to %1 on this amplifier").arg(shownOutputs()));
    // Must be taken before the loop below writes the delays: tuneChanges() compares it with a
    // second snapshot, and taken later the two would show no change.
    const TuneState before = TuneState::fromStore();
    QString text = QStringLiteral("speed of sound %1 m/s at %2 °C\n")
                       .arg(Alignment::speedOfSound(celsius), 0, 'f', 1)
                       .arg(celsius);
    for (int ci = 0; ci < kChannels; ++ci) {
        // An output whose delay is NaN keeps the delay it has and is left out of the printed text.
        if (std::isnan(delays.ms[size_t(ci)]))
            continue;
        working().chn[ci].delay = float(delays.ms[size_t(ci)]);
        text +=
            QStringLiteral("output %1: %2 ms\n").arg(ci + 1).arg(delays.ms[size_t(ci)], 0, 'f', 2);
    }
    out(text);
    const TuneSender::Result r =
        TuneSender::send(*m_service, tuneChanges(before, TuneState::fromStore()));
    if (r.failed)
        return fail(DeviceError,
                    QStringLiteral("the amplifier did not take %1 of the delays").arg(r.failed));
    return Ok;
}

int NorvaCtl::cmdTune(const QStringList &a)
{
    const QString usageText =
        QStringLiteral("usage: norva-ctl tune [OPTIONS] (see norva-ctl tune --help)");
    CarTuneOptions options;
    CtlMeasure o;
    QString reportPath, outDir;
    double positionsWait = -1; // s; -1: Enter moves on
    bool outputsGiven = false;
    for (int i = 0; i < a.size(); ++i) {
        const QString &k = a[i];
        const bool value = i + 1 < a.size();
        if (k == QLatin1String("--target") && value) {
            options.targetName = a[++i];
        } else if (k == QLatin1String("--outputs") && value) {
            // parseBandList() fills kEqBands flags, more than there are outputs, so a flag set
            // past kChannels is refused. For 1,3-6 the flags at 0 and 2 to 5 are set, and those
            // zero-based numbers go into options.outputs.
            std::array<bool, kEqBands> chosen{};
            if (!parseBandList(a[++i], &chosen) ||
                std::any_of(chosen.begin() + kChannels, chosen.end(), [](bool b) { return b; }))
                return fail(UsageError,
                            QStringLiteral("--outputs: outputs 1 to %1, as 1,3-6").arg(kChannels));
            for (int ci = 0; ci < kChannels; ++ci)
                if (chosen[size_t(ci)])
                    options.outputs << ci;
            outputsGiven = true;
        } else if (k == QLatin1String("--max-boost") && value) {
            if (!parseNumber(a[++i], 0, 12, &options.match.maxBoost))
                return fail(UsageError, QStringLiteral("--max-boost: 0 to 12 dB"));
        } else if (k == QLatin1String("--protect") && value) {
            if (!parseBandList(a[++i], &options.match.protect))
                return fail(UsageError, QStringLiteral("--protect: bands 1 to 31, as 1,4-6"));
        } else if (k == QLatin1String("--no-align")) {
            options.align = false;
        } else if (k == QLatin1String("--no-levels")) {
            options.levels = false;
        } else if (k == QLatin1String("--no-eq")) {
            options.eq = false;
        } else if (k == QLatin1String("--dry-run")) {
            // Zero means the option is not one of these and the next branch is tried; a negative
            // result ends the command, and a positive one means it was taken.
            options.dryRun = true;
        } else if (const int r = parsePositionsOption(a, i, &options.positions, &positionsWait)) {
            if (r < 0)
                return UsageError;
        } else if (k == QLatin1String("--report") && value) {
            reportPath = a[++i];
        } else if (k == QLatin1String("--out") && value) {
            // Has to stand before the general "--" branch, which would refuse the measuring
            // options as unknown.
            outDir = a[++i];
        } else if (const int r = parseMeasureOption(a, i, &o)) {
            if (r < 0)
                return UsageError;
        } else if (k.startsWith(QLatin1String("--"))) {
            return fail(UsageError, unknownOption(k, !value, QStringLiteral("tune")));
        } else {
            return fail(UsageError, usageText);
        }
    }
    QString error;
    QStringList notes;
    if (!TargetCurve::load(options.targetName, &options.target, &error, &notes))
        return fail(UsageError, error);
    for (const QString &note : notes)
        err(QStringLiteral("note: %1\n").arg(note));
    // Declared before the CarTune object that start() lends it to, so it is destroyed after that
    // object.
    std::unique_ptr<AudioBackend> audio;
    if (const int r = prepareMeasure(o, &options.measure, &audio))
        return r;
    // Both output places are tried before the amplifier is reached, so a path that cannot be
    // written ends the command before a run instead of after it.
    if (!reportPath.isEmpty() && !canWrite(reportPath))
        return UsageError;
    if (!outDir.isEmpty()) {
        if (!QDir().mkpath(outDir))
            return fail(UsageError, QStringLiteral("%1: cannot make this folder").arg(outDir));
        if (!canWrite(QDir(outDir).filePath(QStringLiteral("report.md"))))
            return UsageError;
    }
    if (const int r = connectAndSync())
        return r;
    // options.outputs counts from 0, while checkMeasurable() is given the numbers as typed, from
    // 1.
    if (outputsGiven) {
        QList<int> ones;
        for (int ci : options.outputs)
            ones << ci + 1;
        if (const int r = checkMeasurable(ones))
            return r;
    } else {
        // The default list is read from working(), so it can be made only after the sync.
        options.outputs = CarTune::assignedOutputs(working(), shownOutputs());
        if (const int r = checkMeasurable({}))
            return r;
    }
    CarTune tune(*m_service, shownOutputs());
    QEventLoop loop;
    QObject::connect(&tune, &CarTune::progress, &tune,
                     [](const QString &text, int done, int total) {
                         err(QStringLiteral("[%1/%2] %3\n").arg(done).arg(total).arg(text));
                     });
    // Between microphone positions: Enter, or hands-free after --positions-wait seconds. The
    // wait runs from the event loop, not inside the tune's signal.
    QObject::connect(&tune, &CarTune::moveMicrophone, &tune, [&](int, int, const QString &text) {
        // The text is captured by value because the timer fires after the signal's argument may be
        // gone. The locals captured by reference live until the loop has ended.
        QTimer::singleShot(0, &tune, [&, text] {
            const bool moved = waitForMove(text, positionsWait);
            // Set again after the wait, however it ended, so a signal during the next measurement
            // reaches tune.cancel().
            interrupts::setHandler([&tune](int) { tune.cancel(); });
            if (moved) {
                tune.microphoneMoved();
                return;
            }
            // A wait that failed without a signal is explained to the user; after a signal the
            // message would be wrong. Both cases go on to cancel().
            if (!interrupts::received())
                err(QStringLiteral("no Enter to come (the input is closed): use "
                                   "--positions-wait\n"));
            tune.cancel();
        });
    });
    // Connected before start(), like the other signals, so that nothing emitted from there on is
    // missed.
    QObject::connect(&tune, &CarTune::finished, &loop, &QEventLoop::quit);
    if (!tune.start(options, *audio, &error))
        return fail(UsageError, error);
    // Ctrl+C, a closed terminal or a kill: the tune stops, sends back what it sent and lifts
    // the solo before the program ends, and says so in its report.
    interrupts::setHandler([&tune](int) { tune.cancel(); });
    loop.exec();
    // The handler holds a reference to the local tune and must be gone before this function
    // returns.
    interrupts::clearHandler();
    // Done: what was sent is the installer's tune now.
    if (tune.report().ok)
        tune.keep();
    // A failed or cancelled run gets its report printed and saved as well; the exit status is
    // decided afterwards.
    const QString markdown = tune.report().toMarkdown();
    out(markdown);
    if (!reportPath.isEmpty() && !writeFile(reportPath, markdown.toUtf8()))
        return UsageError;
    if (!outDir.isEmpty() && !writeTuneFiles(outDir, tune))
        return UsageError;
    // A signal that came once the tune was done and kept interrupted nothing.
    if (const int signal = interrupts::received(); signal && !tune.report().ok)
        return fail(128 + signal, QStringLiteral("interrupted"));
    if (!tune.report().ok)
        return fail(DeviceError, tune.report().error);
    return Ok;
}

// Reports a failed save itself through fail(), so the caller just returns UsageError and adds no
// second message.
bool NorvaCtl::writeTuneFiles(const QString &dir, const CarTune &tune)
{
    Vehicle v;
    v.report = tune.report();
    v.before = ampImage(&tune.before().param);
    v.after = ampImage(&tune.after().param);
    QString error;
    if (!vehiclefile::save(dir, v, &error)) {
        fail(UsageError, error);
        return false;
    }
    return true;
}
