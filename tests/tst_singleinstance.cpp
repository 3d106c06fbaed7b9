// One NORVA per user: a second start sees the first and gives way, however close together they
// start; a crashed first does not lock the program out; nothing another user can put in a
// shared folder keeps it from starting; the first takes messages through its local server.
//
// The test binary doubles as the program under test: run with --instance KEY it behaves like
// the entry point (print "second" and exit 0 when another copy runs, else print "first" and
// keep running).
#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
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
    explicit Instance(const QString &key,
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        proc.setProgram(g_self);
        proc.setArguments({QStringLiteral("--instance"), key});
        proc.setProcessEnvironment(env);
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
    QString serverPath() const
    {
        return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
            .filePath(proc.arguments().value(1) + QStringLiteral(".sock"));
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

    void aSecondStartGivesWay()
    {
        const QString key = uniqueKey("second");
        Instance first(key);
        QVERIFY(first.isFirst());
        Instance second(key);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.proc.readAllStandardOutput(), QByteArray("second\n"));
        QCOMPARE(first.proc.state(), QProcess::Running);
        QVERIFY(QFileInfo(first.serverPath()).absolutePath() ==
                QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).absolutePath());
    }

    // Started at the same moment: exactly one runs, every time.
    void twoStartsTogether()
    {
        for (int round = 0; round < 6; ++round) {
            const QString key = uniqueKey("race") + QString::number(round);
            Instance a(key), b(key);
            QProcess *first = nullptr;
            for (Instance *i : {&a, &b}) {
                i->proc.waitForReadyRead(10000);
                if (i->proc.readAllStandardOutput().contains("first")) {
                    QVERIFY(!first);
                    first = &i->proc;
                }
            }
            QVERIFY(first);
            QProcess *other = first == &a.proc ? &b.proc : &a.proc;
            QVERIFY(other->waitForFinished(10000));
            QCOMPARE(other->exitCode(), 0);
        }
    }

    // A runtime folder others can write to is not used: what is planted there (a lock held
    // for ever, a listening socket of another user) cannot keep the program from starting.
    void aSharedRuntimeFolderIsNotTrusted()
    {
        const QString key = uniqueKey("planted");
        QTemporaryDir shared;
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 0777) == 0);
        const QString base = shared.filePath(key);
        QLockFile planted(base + QStringLiteral(".lock"));
        QVERIFY(planted.tryLock(0));
        QLocalServer squatter;
        QVERIFY(squatter.listen(base + QStringLiteral(".sock")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), shared.path());
        Instance first(key, env);
        QVERIFY(first.isFirst());
        Instance second(key, env);
        QCOMPARE(second.exitCode(), 0); // the private folder is shared by this user's copies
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
        QCOMPARE(third.exitCode(), 0);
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
        if (app.isRunning()) {
            app.sendMessage(QStringLiteral("raise"));
            std::printf("second\n");
            return 0;
        }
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
