#include "TuneBackup.h"

#include "Logging.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "mScenesManager_com.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <vector>

namespace
{
QString g_rootDir;

// A name from the device becomes a folder name: nothing in it may climb out of the backups
// folder or be taken for an option.
QString folderName(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    return text.left(64);
}
} // namespace

TuneBackup::TuneBackup(dspctrlservice *service, mScenesManager_com *scenes)
    : m_service(service), m_scenes(scenes)
{
}

QString TuneBackup::rootDir()
{
    if (!g_rootDir.isEmpty())
        return g_rootDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/backups");
}

void TuneBackup::setRootDir(const QString &dir)
{
    g_rootDir = dir;
}

QString TuneBackup::amplifierKey(dspctrlservice *service)
{
    const QString serial = folderName(service->usb.serialNumber());
    if (!serial.isEmpty())
        return serial;
    const uint32_t v = paramStore().param.version;
    const QString name =
        folderName(modelDisplayName()) +
        QStringLiteral("_V%1.%2.%3").arg(versionMajor(v)).arg(versionMinor(v)).arg(versionPatch(v));
    return name.startsWith(QLatin1Char('_')) ? QStringLiteral("amplifier") + name : name;
}

bool TuneBackup::make(QString *error)
{
    std::vector<int> failed;
    const QByteArray scenes = m_scenes->saveAllImage(nullptr, &failed);
    if (!failed.empty()) {
        *error = QStringLiteral("scene %1 could not be read").arg(failed.front() + 1);
        return false;
    }
    const QString amplifierDir = rootDir() + QLatin1Char('/') + amplifierKey(m_service);
    QString folder = amplifierDir + QLatin1Char('/') +
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // Two backups within a second keep apart.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = folder.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const QByteArray params(reinterpret_cast<const char *>(&paramStore().param), kParamBytes);
    QString why;
    if (!writeWholeFile(folder + QLatin1Char('/') + QLatin1String(kScenesFile), scenes, &why) ||
        !writeWholeFile(folder + QLatin1Char('/') + QLatin1String(kParamsFile), params, &why)) {
        QDir(folder).removeRecursively();
        *error = QStringLiteral("%1: %2").arg(folder, why);
        return false;
    }
    m_folder = folder;
    qCDebug(lcService, "backup written to %s", qPrintable(folder));
    prune(amplifierDir);
    return true;
}

// The newest kKeep stay; the one just written is always among them.
void TuneBackup::prune(const QString &amplifierDir) const
{
    QDir dir(amplifierDir);
    const QStringList all = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (int i = 0; i + kKeep < all.size(); ++i) {
        if (dir.filePath(all[i]) == m_folder)
            continue;
        QDir(dir.filePath(all[i])).removeRecursively();
    }
}
