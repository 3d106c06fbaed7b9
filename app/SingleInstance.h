// The application object, which also makes sure only one NORVA runs for this user: a shared
// memory segment marks the running copy, and its local server takes text messages.
#pragma once

#include <QApplication>
#include <QSharedMemory>
#include <QString>

class QLocalServer;

class SingleInstance : public QApplication
{
    Q_OBJECT
public:
    SingleInstance(int &argc, char **argv, const QString &key);

    bool isRunning() const { return m_running; }
    bool sendMessage(const QString &message);
    // The name the segment and the server go by: the key, made this user's own.
    QString instanceName() const { return m_key; }

signals:
    void messageReceived(const QString &strMsg);

public slots:
    void receiveMessage();

private:
    bool firstInstanceAnswers() const;

    bool m_running = false;
    QString m_key;
    QSharedMemory m_sharedMemory;
    QLocalServer *m_localServer = nullptr;
};
