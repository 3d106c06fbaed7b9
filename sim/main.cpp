// norva-sim: a virtual amplifier on a Unix socket, for demos, tests and other hosts.
#include "SimConfig.h"
#include "SimServer.h"
#include "VirtualAmp.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Carries a stop signal to the server: onSignal() writes to end 1 and server.run() is given end 0.
// It is global because a signal handler receives just the signal number.
int g_stopPipe[2] = {-1, -1};

// Runs in signal context, where few functions may be called; write() is one of them. The result is
// dropped, as nothing could be done about a failure here.
void onSignal(int)
{
    const char c = 's';
    [[maybe_unused]] const ssize_t r = ::write(g_stopPipe[1], &c, 1);
}

void say(const QString &line)
{
    std::fprintf(stderr, "norva-sim: %s\n", qPrintable(line));
    std::fflush(stderr);
}

QByteArray timestamp()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
}

bool saveState(const VirtualAmp &amp, const QString &path)
{
    return writeOwnFile(path, amp.saveState());
}

} // namespace

// Sets up in order: arguments, saved state, log, car, socket, signals; then serves until stopped
// and saves the state. Exit code 2 means a bad argument or a file or socket that could not be
// used, 1 a failure after that.
int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Looked for before the arguments are parsed, so help is printed even beside an invalid
    // option.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(qPrintable(simUsage()), stdout);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        std::puts("norva-sim " NORVA_VERSION);
        return 0;
    }

    SimConfig cfg;
    SimDaemonOptions opts;
    QString error;
    if (!parseSimArguments(args, &cfg, &opts, &error)) {
        say(error + QStringLiteral(" (see --help)"));
        return 2;
    }

    VirtualAmp amp(cfg);
    const QFileInfo state(opts.statePath);
    // A state file that does not exist yet is no error: the amplifier starts with its configured
    // state and the file is written on exit.
    if (!opts.statePath.isEmpty() && state.exists()) {
        // A state file we cannot read is refused rather than overwritten on exit; only a
        // regular file is read (a FIFO would hold the simulator before it serves anybody).
        QByteArray bytes;
        // Reads at most 1 MiB. loadState() runs just when the read succeeded, and either one
        // leaves its reason in error.
        if (!readRegularFile(opts.statePath, 1 << 20, &bytes, &error) ||
            !amp.loadState(bytes, &error)) {
            say(QStringLiteral("%1: %2").arg(opts.statePath, error));
            return 2;
        }
    }

    QFile logFile;
    if (!opts.logPath.isEmpty()) {
        logFile.setFileName(opts.logPath);
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
            say(QStringLiteral("%1: %2").arg(opts.logPath, logFile.errorString()));
            return 2;
        }
    }
    amp.log = [&logFile](const QString &line) {
        say(line);
        if (logFile.isOpen()) {
            // Events carry a # where the trace below puts its direction character, so both can
            // share one file.
            logFile.write(timestamp() + " # " + line.toUtf8() + '\n');
            logFile.flush();
        }
    };

    SimServer server(amp);
    if (!opts.carPath.isEmpty()) {
        // Read here, checked where it is measured: a host refuses a wrong car with its reasons.
        QByteArray car;
        if (!readRegularFile(opts.carPath, 1 << 20, &car, &error)) {
            say(QStringLiteral("%1: %2").arg(opts.carPath, error));
            return 2;
        }
        server.setCarJson(car);
    }
    if (logFile.isOpen()) {
        server.trace = [&logFile](char dir, const uint8_t *data, size_t len) {
            // One line per packet: time, direction and the bytes in hex, so 0x01 0xAB is written
            // as 01 ab.
            logFile.write(timestamp() + ' ' + dir + ' ' +
                          QByteArray(reinterpret_cast<const char *>(data), int(len)).toHex(' ') +
                          '\n');
            logFile.flush();
        };
    }
    if (!server.listen(opts.socketPath, &error)) {
        say(error);
        return 2;
    }

    // The pipe must exist before the handlers are installed, or an early signal would be written
    // to descriptor -1 and lost.
    if (::pipe2(g_stopPipe, O_CLOEXEC) != 0)
        return 1;
    // Zeroed flags leave SA_RESTART off, so a signal also interrupts a blocking wait.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    say(QStringLiteral("listening on %1 (model %2, product id 0x%3)")
            .arg(opts.socketPath)
            .arg(cfg.modelCode, 8, 16, QLatin1Char('0'))
            .arg(cfg.productId, 4, 16, QLatin1Char('0')));
    const int rc = server.run(g_stopPipe[0]);
    server.close();

    // Saved after the server has closed, so the file holds the tuning as the last session left it.
    if (!opts.statePath.isEmpty() && !saveState(amp, opts.statePath)) {
        say(QStringLiteral("could not save %1").arg(opts.statePath));
        return 1;
    }
    return rc == 0 ? 0 : 1;
}
