/*
 * Holds the Link X and Link EQ groups in a small binary file and picks the folder such files live
 * in. Loading puts the file's bytes in m_image and from there in the ParamStore; saving lays the
 * store's values back over m_image and writes it whole. The image thus carries the bytes a save
 * leaves alone from one run to the next. A file that is absent or short gives cleared groups and
 * is written anew at once.
 */
#include "LinkConfig.h"

#include "Logging.h"
#include "ParamStore.h"
#include "WholeFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

void setHiddenAttribute(const QString &path)
{
#ifdef Q_OS_WIN
    const std::wstring p = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attrs = GetFileAttributesW(p.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(p.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN);
#else
    Q_UNUSED(path); // no hidden attribute on this platform
#endif
}

QString programFilePath(QStandardPaths::StandardLocation where, const QString &name)
{
#ifdef Q_OS_WIN
    Q_UNUSED(where);
    return QDir::current().filePath(name);
#else
    const QString dir = QStandardPaths::writableLocation(where);
    if (dir.isEmpty())
        return QDir::current().filePath(name);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
#endif
}

QString LinkConfig::defaultPath()
{
    return programFilePath(QStandardPaths::AppConfigLocation, QStringLiteral("config.dat"));
}

bool LinkConfig::takeOverOldFile(const QString &oldPath, const QString &newPath)
{
    // A file already at the new path is kept and the old one left alone. True is returned only
    // after a completed move.
    if (QFileInfo(oldPath).absoluteFilePath() == QFileInfo(newPath).absoluteFilePath() ||
        !QFileInfo(oldPath).isFile() || QFileInfo::exists(newPath))
        return false;
    // Copied whole, then the old one removed: a move across file systems must not leave half.
    QFile old(oldPath);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = old.read(1 << 16); // a real one is 144 bytes
    old.close();
    if (!writeWholeFile(newPath, bytes)) {
        qCWarning(lcConfig, "could not move %s to %s", qPrintable(oldPath), qPrintable(newPath));
        return false;
    }
    // Reached only once the new file is written. If the removal fails, the next call finds the new
    // path taken and leaves both files.
    QFile::remove(oldPath);
    qCInfo(lcConfig, "moved %s to %s", qPrintable(oldPath), qPrintable(newPath));
    return true;
}

bool LinkConfig::load(const QString &path)
{
    ParamStore &s = paramStore();
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(kBytes);
    if (bytes.size() == kBytes) {
        m_image = bytes;
        std::memcpy(s.linkX, m_image.constData(), sizeof s.linkX);
        std::memcpy(s.linkEQ, m_image.constData() + 96, sizeof s.linkEQ);
        // Groups are compared for equality only; a negative number links nothing.
        return true;
    }
    std::memset(s.linkX, 0, sizeof s.linkX);
    std::memset(s.linkEQ, 0, sizeof s.linkEQ);
    std::memset(s.btlPair, 0, sizeof s.btlPair);
    save(path);
    return false;
}

bool LinkConfig::save(const QString &path)
{
    const ParamStore &s = paramStore();
    // Only the channels the unit has are overwritten: with 4 outputs, bytes 0-15 and 96-111 change
    // and the other channels' groups stay as they were in the image.
    const int n = std::clamp(s.outputCount, 0, kChannels);
    m_image.replace(0, n * 4, reinterpret_cast<const char *>(s.linkX), n * 4);
    m_image.replace(96, n * 4, reinterpret_cast<const char *>(s.linkEQ), n * 4);
    // Whole or not at all: a short file would reset every link group on the next start.
    if (!writeWholeFile(path, m_image))
        return false;
    setHiddenAttribute(path);
    qCDebug(lcConfig, "saveconfigfile ok ...");
    return true;
}
