// One NORVA per user: a second start sees the first, a crashed first does not lock the program
// out, and the first takes messages through its local server.
//
// The test binary doubles as the program under test: run with --instance KEY it behaves like
// the entry point (exit -1 when another copy runs, else print "first" and keep running).
#include "SingleInstance.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

QString g_self;

QString uniqueKey(const char *what)
{
    return QStringLiteral("norva-test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(what));
}

struct Instance {
    explicit Instance(const QString &key)
    {
        proc.setProgram(g_self);
        proc.setArguments({QStringLiteral("--instance"), key});
        proc.start();
    }
    ~Instance()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    bool isFirst()
    {
        QByteArray out;
        while (!out.contains("first") && proc.waitForReadyRead(5000))
            out += proc.readAllStandardOutput();
        return out.contains("first");
    }
    int exitCode()
    {
        proc.waitForFinished(10000);
        return proc.exitCode();
    }
    QProcess proc;
};

} // namespace

class tst_singleinstance : public QObject
{
    Q_OBJECT
public:
    explicit tst_singleinstance(SingleInstance *app) : m_app(app) {}

private slots:
    void theTestIsTheFirstInstance() { QVERIFY(!m_app->isRunning()); }

    void aSecondStartExitsWithMinusOne()
    {
        const QString key = uniqueKey("second");
        Instance first(key);
        QVERIFY(first.isFirst());
        Instance second(key);
        QCOMPARE(second.exitCode(), 255); // -1 as a process exit status
        QCOMPARE(first.proc.state(), QProcess::Running);
    }

    void aKilledFirstDoesNotLockTheProgramOut()
    {
        const QString key = uniqueKey("killed");
        {
            Instance first(key);
            QVERIFY(first.isFirst());
            ::kill(pid_t(first.proc.processId()), SIGKILL);
            first.proc.waitForFinished(5000);
        }
        // Its segment and server name are still there; the new start takes them over.
        Instance again(key);
        QVERIFY(again.isFirst());
        Instance third(key);
        QCOMPARE(third.exitCode(), 255);
    }

    void aStartAfterTheFirstExitedIsFirst()
    {
        const QString key = uniqueKey("exited");
        {
            Instance first(key);
            QVERIFY(first.isFirst());
            first.proc.terminate();
            first.proc.waitForFinished(5000);
        }
        Instance next(key);
        QVERIFY(next.isFirst());
    }

    void messagesArriveOnce()
    {
        QSignalSpy spy(m_app, &SingleInstance::messageReceived);
        QLocalSocket client;
        client.connectToServer(m_app->instanceName());
        QVERIFY(client.waitForConnected(2000));
        client.write("abc");
        client.flush();
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("abc"));
        QTest::qWait(100);
        QCOMPARE(spy.count(), 1);
    }

    void sendMessageNeedsARunningInstance()
    {
        QVERIFY(!m_app->sendMessage(QStringLiteral("hello"))); // this process is the first
    }

private:
    SingleInstance *m_app;
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--instance") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        SingleInstance app(argc, argv, QString::fromLocal8Bit(argv[2]));
        if (app.isRunning())
            return -1;
        std::printf("first\n");
        std::fflush(stdout);
        return app.exec();
    }
    SingleInstance app(argc, argv, QStringLiteral("norva-test-%1").arg(::getpid()));
    g_self = QCoreApplication::applicationFilePath();
    tst_singleinstance test(&app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
