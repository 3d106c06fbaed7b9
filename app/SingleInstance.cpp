#include "SingleInstance.h"

#include "Logging.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace
{

constexpr int kTimeoutMs = 1000;

// One key for every user of a machine would let any other account block this one from
// starting (or talk to its server); each user gets their own.
QString userScopedKey(const QString &key)
{
    return key + QStringLiteral("-%1").arg(::getuid());
}

} // namespace

SingleInstance::SingleInstance(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv), m_key(userScopedKey(key))
{
    m_sharedMemory.setKey(m_key);
    if (m_sharedMemory.attach(QSharedMemory::ReadWrite)) {
        // On Linux a segment outlives a process that crashed: only a first copy whose server
        // still answers counts. A stale marker is released (the last detach removes it).
        if (firstInstanceAnswers()) {
            m_running = true;
            return;
        }
        m_sharedMemory.detach();
    }
    m_running = false;
    if (m_sharedMemory.create(1, QSharedMemory::ReadWrite)) {
        m_localServer = new QLocalServer(this);
        connect(m_localServer, &QLocalServer::newConnection, this, &SingleInstance::receiveMessage);
        m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(m_key); // a socket file left by a crashed copy
        m_localServer->listen(m_key);
    } else {
        qCDebug(lcUi, "can not creat!");
    }
}

bool SingleInstance::firstInstanceAnswers() const
{
    QLocalSocket probe;
    probe.connectToServer(m_key, QIODevice::WriteOnly);
    const bool answers = probe.waitForConnected(kTimeoutMs);
    probe.abort();
    return answers;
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
    const QString message = QString::fromUtf8(socket->readAll());
    emit messageReceived(message);
    socket->disconnectFromServer();
}

bool SingleInstance::sendMessage(const QString &message)
{
    if (!m_running)
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_key, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kTimeoutMs)) {
        qCDebug(lcUi, "%s", qPrintable(socket.errorString()));
        return false;
    }
    socket.write(message.toUtf8());
    if (!socket.waitForBytesWritten(kTimeoutMs)) {
        qCDebug(lcUi, "%s", qPrintable(socket.errorString()));
        return false;
    }
    socket.disconnectFromServer();
    return true;
}
