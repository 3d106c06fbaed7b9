#include "TuneBackup.h"

#include "Logging.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "SceneNames.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "mScenesManager_com.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

namespace
{
QString g_rootDir;

// The folders of backups this program made: real directories (never a link, whatever it
// points to) with a backup's own name.
QFileInfoList ownBackups(const QString &amplifierDir)
{
    static const QRegularExpression ownName(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}(~\\d+)?$"));
    QFileInfoList out;
    const QFileInfoList entries =
        QDir(amplifierDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &e : entries)
        if (!e.isSymLink() && e.isDir() && ownName.match(e.fileName()).hasMatch())
            out << e;
    return out;
}

// Its place in the row; 0 for one made before backups were numbered.
qint64 sequenceOf(const QString &folder)
{
    QByteArray text;
    if (!readRegularFile(folder + QLatin1Char('/') + QLatin1String(TuneBackup::kInfoFile), 4096,
                         &text))
        return 0;
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith("sequence="))
            return std::max<qint64>(0, line.mid(9).trimmed().toLongLong());
    return 0;
}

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

std::function<QDateTime()> TuneBackup::clock = [] { return QDateTime::currentDateTime(); };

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
    // The folders inside ours are ours: one that is a link leads somewhere the rotation must
    // never delete in.
    m_fileError = true;
    for (const QString &dir : {rootDir(), amplifierDir})
        if (QFileInfo(dir).isSymLink()) {
            *error = QStringLiteral("%1 is a link, not a folder of backups").arg(dir);
            return false;
        }
    QString folder =
        amplifierDir + QLatin1Char('/') + clock().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    // Two backups within a second keep apart (the count goes on the folder's own name: a '~'
    // elsewhere in the path is the user's).
    const QString first = folder;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = first + QStringLiteral("~%1").arg(n);
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const QByteArray params(reinterpret_cast<const char *>(&paramStore().param), kParamBytes);
    qint64 sequence = 0;
    for (const QFileInfo &e : ownBackups(amplifierDir))
        sequence = std::max(sequence, sequenceOf(e.filePath()));
    const QByteArray info = QStringLiteral("made=%1\nsequence=%2\n")
                                .arg(clock().toString(Qt::ISODate))
                                .arg(sequence + 1)
                                .toUtf8();
    // The slots' names, which the amplifier cannot keep, go with its scenes.
    const QString names = scenenames::fileText(m_service->unitKey(), kSceneSlots);
    QString why;
    if (!writeWholeFile(folder + QLatin1Char('/') + QLatin1String(kScenesFile), scenes, &why) ||
        !writeWholeFile(folder + QLatin1Char('/') + QLatin1String(kParamsFile), params, &why) ||
        !writeWholeFile(folder + QLatin1Char('/') + QLatin1String(kInfoFile), info, &why) ||
        (!names.isEmpty() &&
         !writeWholeFile(folder + QLatin1Char('/') + QLatin1String(scenenames::kFile),
                         names.toUtf8(), &why))) {
        QDir(folder).removeRecursively();
        *error = QStringLiteral("%1: %2").arg(folder, why);
        return false;
    }
    m_folder = folder;
    m_fileError = false;
    qCDebug(lcService, "backup written to %s", qPrintable(folder));
    prune(amplifierDir);
    return true;
}

// The newest kKeep stay, newest by the sequence each backup records, not by its name or the
// clock: a clock set back or a daylight-saving change must not make the newest look oldest.
// Backups from before the numbering count as older, by their files' times. The one just
// written always stays, and nothing but this program's own folders is touched.
void TuneBackup::prune(const QString &amplifierDir) const
{
    struct Backup {
        QString path;
        qint64 sequence;
        QDateTime made;
    };
    std::vector<Backup> backups;
    for (const QFileInfo &e : ownBackups(amplifierDir)) {
        const QFileInfo scenes(e.filePath() + QLatin1Char('/') + QLatin1String(kScenesFile));
        backups.push_back({e.filePath(), sequenceOf(e.filePath()),
                           scenes.exists() ? scenes.lastModified() : e.lastModified()});
    }
    std::sort(backups.begin(), backups.end(), [](const Backup &a, const Backup &b) {
        if (a.sequence != b.sequence)
            return a.sequence > b.sequence;
        return a.made != b.made ? a.made > b.made : a.path > b.path;
    });
    int kept = 1; // the one just written
    for (const Backup &b : backups) {
        if (b.path == m_folder)
            continue;
        if (kept < kKeep) {
            ++kept;
            continue;
        }
        QDir(b.path).removeRecursively();
    }
}
