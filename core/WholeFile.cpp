#include "WholeFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    // Unbuffered: a buffered QSaveFile reports every byte written and, when the disk fills up
    // during the flush in commit(), still renames the short file into place. Written directly,
    // a short write shows in the count and nothing is committed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    errno = 0;
    if (f.write(bytes) != bytes.size()) {
        // A short write (a full disk) leaves Qt saying "Unknown error"; the system says why.
        const int why = errno;
        f.cancelWriting();
        if (error)
            *error = why ? QString::fromLocal8Bit(std::strerror(why)) : f.errorString();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *out, QString *error)
{
    QString why;
    QFile f;
#ifdef Q_OS_UNIX
    // Opened without blocking and checked on the open descriptor: a FIFO put where a file was
    // expected would otherwise hold the program until somebody writes to it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("not a regular file");
    } else if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = f.errorString();
    }
#else
    f.setFileName(path);
    if (!QFileInfo(path).isFile())
        why = QStringLiteral("not a regular file");
    else if (!f.open(QIODevice::ReadOnly))
        why = f.errorString();
#endif
    if (why.isEmpty()) {
        QByteArray bytes = f.read(maxBytes + 1);
        if (f.error() != QFileDevice::NoError)
            why = f.errorString();
        else if (bytes.size() > maxBytes)
            why = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        else
            *out = std::move(bytes);
    }
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

bool writeOwnFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo at(path);
    if ((at.isSymLink() || (at.exists() && !at.isFile())) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file and cannot be replaced").arg(path);
        return false;
    }
    return writeWholeFile(path, bytes, error);
}

bool makeOwnFolder(const QString &dir, QString *error)
{
    const QFileInfo at(dir);
    QString why;
    if (at.isSymLink())
        why = QStringLiteral("%1 is a link, not a folder: it is not followed").arg(dir);
    else if (at.exists() && !at.isDir())
        why = QStringLiteral("%1 is not a folder").arg(dir);
    else if (!QDir().mkpath(dir))
        why = QStringLiteral("cannot create %1").arg(dir);
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

bool unlinkOwnFile(const QString &path, bool *replaced, QString *error)
{
    if (replaced)
        *replaced = false;
    if (!QFileInfo(path).isSymLink())
        return true;
    if (!QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("%1 is a link and cannot be replaced").arg(path);
        return false;
    }
    if (replaced)
        *replaced = true;
    return true;
}

QStringList unlinkSettingsFiles()
{
    QStringList said;
    for (const QString &path :
         {QSettings().fileName(), QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("coooo"), QStringLiteral("language"))
                                      .fileName()}) {
        bool replaced = false;
        QString why;
        if (!unlinkOwnFile(path, &replaced, &why))
            said << why;
        else if (replaced)
            said << QStringLiteral("%1 was a link: it is replaced by a regular file").arg(path);
    }
    return said;
}
