#include "LinkConfig.h"

#include "ParamStore.h"
#include "WholeFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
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

QString LinkConfig::defaultPath()
{
    return QDir::currentPath() + QStringLiteral("/config.dat");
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
    const int n = std::clamp(s.outputCount, 0, kChannels);
    m_image.replace(0, n * 4, reinterpret_cast<const char *>(s.linkX), n * 4);
    m_image.replace(96, n * 4, reinterpret_cast<const char *>(s.linkEQ), n * 4);
    // Whole or not at all: a short file would reset every link group on the next start.
    if (!writeWholeFile(path, m_image))
        return false;
    setHiddenAttribute(path);
    qDebug("saveconfigfile ok ...");
    return true;
}
