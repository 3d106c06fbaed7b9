// The application object, which also makes sure only one NORVA runs for this user: a lock file
// in the user's own runtime folder marks the running copy, and a local server beside it takes
// text messages (a second start asks it to raise its window).
//
// Both live in $XDG_RUNTIME_DIR (which only this user can enter) or, where there is none, in a
// private folder of the program's own (mode 0700, owned by this user); never in a folder that
// other users can write to, so nobody else can take the name first.
#pragma once

#include <QApplication>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QApplication
{
    Q_OBJECT
public:
    SingleInstance(int &argc, char **argv, const QString &key);
    ~SingleInstance() override;

    // Another copy of this user's holds the lock.
    bool isRunning() const { return m_running; }
    bool sendMessage(const QString &message);
    // The full path of the first copy's server.
    QString instanceName() const { return m_serverPath; }
    // Where the lock and the server live ("" when no private folder could be had).
    static QString privateRuntimeDir();

signals:
    void messageReceived(const QString &strMsg);

public slots:
    void receiveMessage();

private:
    bool m_running = false;
    QString m_serverPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_localServer = nullptr;
};
