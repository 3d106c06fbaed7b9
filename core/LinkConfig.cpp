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

bool LinkConfig::validImage(const QByteArray &bytes)
{
    if (bytes.size() != kBytes)
        return false;
    for (int offset : {0, 96})
        for (int i = 0; i < kChannels; ++i) {
            int32_t group;
            std::memcpy(&group, bytes.constData() + offset + 4 * i, 4);
            if (group < 0 || group > kGroups)
                return false;
        }
    return true;
}

bool LinkConfig::takeOverOldFile(const QString &oldPath, const QString &newPath)
{
    if (QFileInfo(oldPath).absoluteFilePath() == QFileInfo(newPath).absoluteFilePath() ||
        QFileInfo::exists(newPath) || !QFileInfo::exists(oldPath))
        return false;
    // Only a file that is a link file: any other config.dat in the start folder (somebody
    // else's, or a text file) would become link groups that spread one edit to every channel.
    QByteArray bytes;
    QString error;
    if (!readRegularFile(oldPath, kBytes, &bytes, &error) || !validImage(bytes)) {
        qCWarning(lcConfig, "left %s where it is: %s", qPrintable(oldPath),
                  qPrintable(error.isEmpty() ? QStringLiteral("not a link file") : error));
        return false;
    }
    // Copied whole, then the old one removed: a move across file systems must not leave half.
    if (!writeOwnFile(newPath, bytes)) {
        qCWarning(lcConfig, "could not move %s to %s", qPrintable(oldPath), qPrintable(newPath));
        return false;
    }
    QFile::remove(oldPath);
    qCInfo(lcConfig, "moved %s to %s", qPrintable(oldPath), qPrintable(newPath));
    return true;
}

std::array<int, kChannels> LinkConfig::readEqGroups(const QString &path)
{
    std::array<int, kChannels> groups{};
    QByteArray bytes;
    if (!QFileInfo::exists(path) || !readRegularFile(path, kBytes, &bytes) || !validImage(bytes))
        return groups;
    for (int i = 0; i < kChannels; ++i) {
        int32_t g;
        std::memcpy(&g, bytes.constData() + 96 + 4 * i, 4);
        groups[size_t(i)] = g;
    }
    return groups;
}

bool LinkConfig::load(const QString &path)
{
    ParamStore &s = paramStore();
    QByteArray bytes;
    // A group no link button can set is a damaged file, reset like a missing one.
    if (readRegularFile(path, kBytes, &bytes) && validImage(bytes)) {
        m_image = bytes;
        std::memcpy(s.linkX, m_image.constData(), sizeof s.linkX);
        std::memcpy(s.linkEQ, m_image.constData() + 96, sizeof s.linkEQ);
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
    const int n = std::clamp(s.outputCount, 0, kChannels);
    m_image.replace(0, n * 4, reinterpret_cast<const char *>(s.linkX), n * 4);
    m_image.replace(96, n * 4, reinterpret_cast<const char *>(s.linkEQ), n * 4);
    // Whole or not at all: a short file would reset every link group on the next start.
    if (!writeOwnFile(path, m_image))
        return false;
    setHiddenAttribute(path);
    qCDebug(lcConfig, "saveconfigfile ok ...");
    return true;
}
