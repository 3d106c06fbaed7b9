/*
 * Turns a device name into the backend that serves it. A name found by deviceFromArguments() takes
 * effect only once it is passed to setDefaultDevice() or straight to create(). The kept name is
 * one string for the whole process, and createDefault() reads it at each call, so a later change
 * affects new backends and not those already made.
 */
#include "BackendFactory.h"

#include "HidapiBackend.h"
#include "Logging.h"
#include "SimBackend.h"
#include "SocketBackend.h"

#include <QDebug>
#include <QFile>

namespace
{

QString &defaultDeviceName()
{
    // Built on first use, so code running during static initialisation can already call this.
    static QString name;
    return name;
}

// Stands in when the configured device name is unusable: nothing is ever found.
class NoDeviceBackend : public HidBackend
{
public:
    std::unique_ptr<HidDevice> open(uint16_t, uint16_t) override { return nullptr; }
};

} // namespace

// Each path that returns nullptr writes *error first, so error must point to a string.
std::unique_ptr<HidBackend> BackendFactory::create(const QString &deviceName, QString *error)
{
    // "none": no virtual amplifier, the real one (as with no name at all).
    if (deviceName.isEmpty() || deviceName == QLatin1String("none"))
        return std::make_unique<HidapiBackend>();
    if (deviceName == QLatin1String("demo"))
        return std::make_unique<SimBackend>(SimBackend::demoAmp());
    if (deviceName.startsWith(QLatin1String("sim:"))) {
        // Empty parts vanish: "sim:/a,,/b" gives two paths, while "sim:" or "sim:," gives none and
        // ends in the error below.
        const QStringList paths = deviceName.mid(4).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // A Unix socket's path has a fixed room: a longer one could never be opened, and
        // would only show as "no amplifier found".
        for (const QString &p : paths) {
            // Counted in encoded bytes, since one character can take several: in UTF-8 an é counts
            // as 2.
            const int bytes = int(QFile::encodeName(p).size());
            if (bytes > HidBackend::kSocketPathMax) {
                *error = QStringLiteral("socket path %1 is too long (%2 bytes; at most %3)")
                             .arg(p)
                             .arg(bytes)
                             .arg(HidBackend::kSocketPathMax);
                return nullptr;
            }
        }
        if (!paths.isEmpty())
            return std::make_unique<SocketBackend>(paths);
        *error = QStringLiteral("sim: needs a socket path");
        return nullptr;
    }
    *error = QStringLiteral("unknown device '%1' (use demo, sim:PATH, or none for a real "
                            "amplifier)")
                 .arg(deviceName);
    return nullptr;
}

void BackendFactory::setDefaultDevice(const QString &deviceName)
{
    defaultDeviceName() = deviceName;
}

QString BackendFactory::defaultDevice()
{
    return defaultDeviceName();
}

bool BackendFactory::deviceFromArguments(const QStringList &args, QString *deviceName,
                                         QString *error)
{
    // Argument 0 is the program's own name. The first --device decides, and later ones are not
    // looked at.
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--device")) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                *error = QStringLiteral("--device needs a name (demo, sim:PATH)");
                return false;
            }
            *deviceName = args[i + 1];
            return true;
        }
        // The prefix is 9 characters long, so "--device=demo" leaves "demo".
        if (a.startsWith(QLatin1String("--device="))) {
            *deviceName = a.mid(9);
            if (deviceName->isEmpty()) {
                *error = QStringLiteral("--device needs a name (demo, sim:PATH)");
                return false;
            }
            return true;
        }
    }
    *deviceName = qEnvironmentVariable("NORVA_DEVICE");
    return true;
}

// Callers get a backend even for a bad name: the reason goes only to the log.
std::unique_ptr<HidBackend> BackendFactory::createDefault()
{
    QString error;
    std::unique_ptr<HidBackend> backend = create(defaultDevice(), &error);
    if (!backend) {
        qCWarning(lcDevice).noquote() << error;
        backend = std::make_unique<NoDeviceBackend>();
    }
    return backend;
}
