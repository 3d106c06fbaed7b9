/*
 * Copies Qt's log messages into an optional file while warnings still reach the handler that was
 * installed before. Logging::toFile opens the file, turns on the norva.* rules and installs
 * toFileAndTerminal, which Qt then calls for each message that passes the category filters. The
 * open file is shared behind g_fileLock, because messages can arrive from several threads.
 */
#include "Logging.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>

Q_LOGGING_CATEGORY(lcDevice, "norva.device", QtWarningMsg)
Q_LOGGING_CATEGORY(lcService, "norva.service", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "norva.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEq, "norva.eq", QtWarningMsg)
Q_LOGGING_CATEGORY(lcConfig, "norva.config", QtWarningMsg)

namespace
{

constexpr char kAllDebug[] = "norva.*.debug=true\nnorva.*.info=true";

QMutex g_fileLock;
std::unique_ptr<QFile> g_file;
QtMessageHandler g_previous = nullptr;

void toFileAndTerminal(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    {
        QMutexLocker lock(&g_fileLock);
        if (g_file) {
            g_file->write(Logging::fileLine(type, context.category, msg).toUtf8());
            // Flushed after each message, so the last lines before a crash are not lost in the
            // program's buffer.
            g_file->flush();
        }
    }
    // The terminal keeps what it showed before: warnings and worse.
    if (type != QtDebugMsg && type != QtInfoMsg && g_previous)
        g_previous(type, context, msg);
}

} // namespace

void Logging::applyEnvironment()
{
    const QByteArray v = qgetenv("NORVA_DEBUG");
    if (!v.isEmpty() && v != "0")
        QLoggingCategory::setFilterRules(QLatin1String(kAllDebug));
}

QString Logging::fileLine(QtMsgType type, const char *category, const QString &message)
{
    const char *level = "debug";
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        level = "info";
        break;
    case QtWarningMsg:
        level = "warning";
        break;
    case QtCriticalMsg:
        level = "critical";
        break;
    case QtFatalMsg:
        level = "fatal";
        break;
    }
    // A single arg call fills all four places in one pass, so a message that itself contains "%1"
    // is written unchanged.
    return QStringLiteral("%1 %2 %3: %4\n")
        .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
             QLatin1String(category ? category : "default"), QLatin1String(level), message);
}

bool Logging::toFile(const QString &path, QString *error)
{
    // Opened before anything shared is touched: on failure the current log file, rules and handler
    // stay as they were.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = QStringLiteral("cannot open the log file %1: %2").arg(path, file->errorString());
        return false;
    }
    {
        QMutexLocker lock(&g_fileLock);
        g_file = std::move(file);
    }
    QLoggingCategory::setFilterRules(QLatin1String(kAllDebug));
    QtMessageHandler previous = qInstallMessageHandler(toFileAndTerminal);
    // On a second call Qt hands back toFileAndTerminal itself; keeping that as g_previous would
    // make each warning recurse without end.
    if (previous != toFileAndTerminal)
        g_previous = previous;
    return true;
}

QString Logging::currentFile()
{
    QMutexLocker lock(&g_fileLock);
    return g_file ? g_file->fileName() : QString();
}
