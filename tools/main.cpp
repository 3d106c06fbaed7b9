// norva-ctl: the command-line client.
#include "Logging.h"
#include "NorvaCtl.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <cstdio>

namespace
{

// The service's debug log would bury the one line a script reads; NORVA_DEBUG=1 shows it.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "norva-ctl: %s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("NORVA_DEBUG"))
        qInstallMessageHandler(quiet);
    Logging::applyEnvironment();
    QCoreApplication app(argc, argv);
    // The window's names: backups made here land beside the window's own.
    QCoreApplication::setOrganizationName(QStringLiteral("KELT"));
    QCoreApplication::setApplicationName(QStringLiteral("AMP"));
    // Qt writes the settings itself, through a link planted in their place: not from here.
    for (const QString &line : unlinkSettingsFiles())
        std::fprintf(stderr, "norva-ctl: %s\n", qPrintable(line));
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return NorvaCtl(args).run();
}
