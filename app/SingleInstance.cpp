#include "SingleInstance.h"

#include "Logging.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int kTimeoutMs = 1000;
// How long a second start waits for a first that holds the lock but is still starting up.
constexpr int kFirstStartsMs = 5000;

// A folder only this user can enter: it exists, is a real directory owned by us, and nobody
// else has any access.
bool isPrivateDir(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString fileSafe(const QString &key)
{
    QString name = key;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("-"));
    return name.left(64);
}

} // namespace

QString SingleInstance::privateRuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateDir(runtime))
        return runtime;
    // No runtime folder of the user's: one of our own under the user's cache, made private.
    const QString own = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                            .filePath(QStringLiteral("norva-runtime"));
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(own).constData(), 0700);
    return isPrivateDir(own) ? own : QString();
}

SingleInstance::SingleInstance(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv)
{
    const QString dir = privateRuntimeDir();
    if (dir.isEmpty()) {
        // Nowhere that only this user controls: better two copies than one nobody can start.
        qCWarning(lcUi, "no private runtime folder; not guarding against a second copy");
        return;
    }
    const QString base = QDir(dir).filePath(fileSafe(key));
    m_serverPath = base + QStringLiteral(".sock");
    // The lock decides, atomically: of two copies started together exactly one gets it. A lock
    // left by a copy that died is found stale (its process is gone) and taken over.
    m_lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_running = m_lock->error() == QLockFile::LockFailedError;
        if (!m_running)
            qCWarning(lcUi, "cannot create the lock file %s", qPrintable(base));
        return;
    }
    m_localServer = new QLocalServer(this);
    connect(m_localServer, &QLocalServer::newConnection, this, &SingleInstance::receiveMessage);
    m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverPath); // a socket file left by a copy that died
    if (!m_localServer->listen(m_serverPath))
        qCWarning(lcUi, "cannot listen on %s: %s", qPrintable(m_serverPath),
                  qPrintable(m_localServer->errorString()));
}

SingleInstance::~SingleInstance()
{
    if (m_localServer)
        m_localServer->close();
}

void SingleInstance::receiveMessage()
{
    QLocalSocket *socket = m_localServer->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!socket->waitForReadyRead(kTimeoutMs)) {
        qCDebug(lcUi, "%s", qPrintable(socket->errorString()));
        return;
    }
    const QString message = QString::fromUtf8(socket->read(4096));
    emit messageReceived(message);
    socket->disconnectFromServer();
}

bool SingleInstance::sendMessage(const QString &message)
{
    if (!m_running)
        return false;
    // The first copy may hold the lock a moment before its server listens.
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverPath, QIODevice::WriteOnly);
        if (socket.waitForConnected(kTimeoutMs))
            break;
        if (clock.elapsed() > kFirstStartsMs) {
            qCDebug(lcUi, "%s", qPrintable(socket.errorString()));
            return false;
        }
        QThread::msleep(50);
    }
    socket.write(message.toUtf8());
    if (!socket.waitForBytesWritten(kTimeoutMs)) {
        qCDebug(lcUi, "%s", qPrintable(socket.errorString()));
        return false;
    }
    socket.disconnectFromServer();
    return true;
}
