// norva-sim as another host sees it: its options, the bytes of its socket protocol, its state
// file and its log.
#include "CommPacket.h"
#include "gcsx_param.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// Runs one simulator for a test, on a socket inside the test's own temporary folder. A test
// constructs it, calls start(), talks to socketPath, and may call terminate() to check for an
// orderly exit; otherwise the destructor kills it.
class Daemon
{
public:
    // Only prepares the process. The extra options follow --socket, and start() must be called
    // before connecting.
    explicit Daemon(const QTemporaryDir &dir, QStringList extra = {})
        : socketPath(dir.filePath(QStringLiteral("amp.sock")))
    {
        proc.setProgram(QStringLiteral(NORVA_SIM_PATH));
        proc.setArguments(QStringList{QStringLiteral("--socket"), socketPath} + extra);
        proc.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        // start() waits for the ready message on standard error; without this line
        // waitForReadyRead() would watch standard output instead.
        proc.setReadChannel(QProcess::StandardError);
    }
    // A failed check returns from the test early, so the process is killed here and does not
    // outlive it.
    ~Daemon()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    // Returns true only once the simulator says it is listening, so a test can connect right away
    // without retrying.
    bool start()
    {
        proc.start();
        if (!proc.waitForStarted(5000))
            return false;
        QByteArray err;
        // The message may arrive in pieces, so they are collected until it is complete. The loop
        // also ends when nothing comes for five seconds or the process exits.
        while (!err.contains("listening on") && proc.waitForReadyRead(5000))
            err += proc.readAllStandardError();
        return err.contains("listening on");
    }
    // Asks for an orderly end with SIGTERM and returns the exit code, or -1 if the process crashed
    // or was ended by a signal.
    int terminate()
    {
        ::kill(pid_t(proc.processId()), SIGTERM);
        proc.waitForFinished(5000);
        return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }

    // Public so that tests can connect to it or start a rival on the same path.
    QString socketPath;
    QProcess proc;
};

// Connects and returns the hello (empty when the device closed at once).
QByteArray connectAndHello(QLocalSocket &s, const QString &path)
{
    s.connectToServer(path);
    if (!s.waitForConnected(2000))
        return QByteArray();
    QByteArray hello;
    // The hello is eight bytes and may come in parts. Never more than the missing bytes are read,
    // so anything after it stays in the socket for the next reader.
    while (hello.size() < 8 && s.waitForReadyRead(1000))
        hello += s.read(8 - hello.size());
    return hello;
}

// The state is looked at first because the close may already have been noticed, and then there is
// no disconnect left to wait for.
bool closedByPeer(QLocalSocket &s)
{
    if (s.state() == QLocalSocket::UnconnectedState)
        return true;
    s.waitForDisconnected(2000);
    return s.state() == QLocalSocket::UnconnectedState;
}

// Sends one request and collects its 64-byte reply. The packet is passed by value, so filling in
// the checksum leaves the caller's copy alone; a short result means that the peer closed or was
// silent for two seconds.
QByteArray exchange(QLocalSocket &s, CommPacket p)
{
    // Must come after the last change to the packet's fields, since the checksum covers their
    // contents.
    FillCrc(p);
    // A request is sent with one zero byte in front, 65 bytes in all; the reply comes back without
    // it.
    QByteArray msg(1, '\0');
    msg.append(reinterpret_cast<const char *>(&p), sizeof p);
    s.write(msg);
    s.flush();
    QByteArray reply;
    while (reply.size() < 64 && s.waitForReadyRead(2000))
        reply += s.read(64 - reply.size());
    return reply;
}

// A short reply leaves the rest of the packet zero, so a later comparison works on defined values;
// bytes beyond 64 are ignored.
CommPacket asPacket(const QByteArray &bytes)
{
    CommPacket p{};
    std::memcpy(&p, bytes.constData(), size_t(qMin(bytes.size(), 64)));
    return p;
}

} // namespace

// Each test that needs files or a running simulator makes its own temporary folder, so sockets,
// states and logs are not shared between tests.
class tst_simdaemon : public QObject
{
    Q_OBJECT
private slots:
    // Each row has one thing wrong with it. Where the fault is not the socket itself, a socket
    // path is given, except in the --bogus row.
    void malformedOptionsExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no socket")
            << QStringList{QStringLiteral("--model"), QStringLiteral("0x8C00AA01")};
        QTest::newRow("bad pid") << QStringList{QStringLiteral("--socket"), QStringLiteral("/x"),
                                                QStringLiteral("--pid"), QStringLiteral("0x0103")};
        QTest::newRow("unknown model")
            << QStringList{QStringLiteral("--socket"), QStringLiteral("/x"),
                           QStringLiteral("--model"), QStringLiteral("0x12345678")};
        QTest::newRow("request zero")
            << QStringList{QStringLiteral("--socket"), QStringLiteral("/x"),
                           QStringLiteral("--no-reply"), QStringLiteral("0")};
        // The range runs backwards: its first number, 5, is above its last, 2.
        QTest::newRow("bad range")
            << QStringList{QStringLiteral("--socket"), QStringLiteral("/x"),
                           QStringLiteral("--bad-crc"), QStringLiteral("5-2")};
        QTest::newRow("delay not a number")
            << QStringList{QStringLiteral("--socket"), QStringLiteral("/x"),
                           QStringLiteral("--delay"), QStringLiteral("soon")};
        QTest::newRow("unknown option") << QStringList{
            QStringLiteral("--socket"), QStringLiteral("/x"), QStringLiteral("--turbo")};
        // There is no --socket here either, yet the message must name the unknown option and not
        // the missing socket.
        QTest::newRow("unknown option, last") << QStringList{QStringLiteral("--bogus")};
        QTest::newRow("missing value") << QStringList{QStringLiteral("--socket")};
        QTest::newRow("flag with value") << QStringList{
            QStringLiteral("--socket"), QStringLiteral("/x"), QStringLiteral("--karaoke=1")};
    }
    // A refusal is exit code 2 and exactly one line on standard error that starts with the
    // program's name. The bounded wait also fails the test if the simulator accepts the options
    // and keeps running.
    void malformedOptionsExitWithTwo()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(QStringLiteral(NORVA_SIM_PATH), args);
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(err.count('\n'), 1);
        QVERIFY(err.startsWith("norva-sim: "));
        if (args.last().startsWith(QLatin1String("--bogus")))
            QVERIFY2(err.contains("unknown option --bogus"), err.constData());
    }

    void version()
    {
        QProcess p;
        p.start(QStringLiteral(NORVA_SIM_PATH), {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        // The expected text is joined at compile time from NORVA_VERSION, so the build must give
        // the test and the simulator the same version.
        QCOMPARE(p.readAllStandardOutput(), QByteArray("norva-sim " NORVA_VERSION "\n"));
    }

    // The last two hello bytes are the pid with its low byte first: 0x0102 ends the hello in 02
    // 01.
    void helloAndExchange_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QByteArray>("hello");
        QTest::newRow("0x0101") << QStringLiteral("0x0101")
                                << QByteArray::fromHex("4e56534d18200101");
        QTest::newRow("0x0102") << QStringLiteral("0x0102")
                                << QByteArray::fromHex("4e56534d18200201");
    }
    void helloAndExchange()
    {
        QFETCH(QString, pid);
        QFETCH(QByteArray, hello);
        QTemporaryDir dir;
        Daemon d(dir, {QStringLiteral("--pid"), pid});
        QVERIFY(d.start());
        QLocalSocket s;
        QCOMPARE(connectAndHello(s, d.socketPath), hello);

        // One host at a time: a second connection is told the device is taken, and closed.
        QLocalSocket second;
        // The length is given because the text contains zero bytes, where a plain literal would
        // end after four characters.
        QCOMPARE(connectAndHello(second, d.socketPath), QByteArray("NVBY\0\0\0\0", 8));
        QVERIFY(closedByPeer(second));

        // The first connection must still work after the second one was turned away.
        const QByteArray reply = exchange(s, NewPacket(CmdCode_ProductModel));
        QCOMPARE(reply.size(), 64);
        const CommPacket p = asPacket(reply);
        QCOMPARE(p.CmdCode, uint32_t(CmdCode_ProductModel));
        QVERIFY(CheckCrc(p));
        // Read as a C string, so the comparison stops at the first zero byte of the data.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(p.data)), QByteArray("Brisa-3"));
        // The host is still connected here; that must not keep the simulator from ending with 0.
        QCOMPARE(d.terminate(), 0);
    }

    void refusingDeviceSendsNoHello()
    {
        QTemporaryDir dir;
        Daemon d(dir, {QStringLiteral("--refuse-open")});
        QVERIFY(d.start());
        QLocalSocket s;
        // An empty hello alone could also mean a slow device, so the close is checked separately.
        QCOMPARE(connectAndHello(s, d.socketPath), QByteArray());
        QVERIFY(closedByPeer(s));
    }

    void rebootClosesAndComesBack()
    {
        QTemporaryDir dir;
        Daemon d(dir, {QStringLiteral("--reboot-ms"), QStringLiteral("300")});
        QVERIFY(d.start());
        QLocalSocket s;
        QCOMPARE(connectAndHello(s, d.socketPath).size(), 8);
        // The reply to the reset must arrive before the connection is closed.
        const CommPacket ack = asPacket(exchange(s, NewPacket(CmdCode_Iap_Reset)));
        QCOMPARE(ack.CmdCode, uint32_t(CmdCode_Iap_Reset));
        QVERIFY(closedByPeer(s));
        // Tried within the 300 ms reboot, when a host must get no hello, whether the connection
        // fails or is closed at once.
        QLocalSocket during;
        QCOMPARE(connectAndHello(during, d.socketPath), QByteArray());
        // 400 ms outlasts the 300 ms reboot by a margin of 100 ms.
        QTest::qWait(400);
        QLocalSocket after;
        QCOMPARE(connectAndHello(after, d.socketPath).size(), 8);
        const CommPacket status = asPacket(exchange(after, NewPacket(CmdCode_Iap_GetStatus)));
        QCOMPARE(status.CmdCode, uint32_t(CmdCode_Iap_GetStatus)); // the loader answers
    }

    void stateSurvivesARestartAndLogIsWritten()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("amp.state"));
        const QString log = dir.filePath(QStringLiteral("amp.log"));
        {
            // The inner block ends this simulator before its log is read and before another one
            // starts on the same socket path.
            Daemon d(dir, {QStringLiteral("--state"), state, QStringLiteral("--log"), log});
            QVERIFY(d.start());
            QLocalSocket s;
            QCOMPARE(connectAndHello(s, d.socketPath).size(), 8);
            CommPacket p = NewPacket(CmdCode_RemoteMs);
            p.data[0] = 9000;
            // Waiting for the reply makes sure the value was taken in before the simulator is told
            // to end.
            QCOMPARE(asPacket(exchange(s, p)).CmdCode, uint32_t(CmdCode_RemoteMs));
            QCOMPARE(d.terminate(), 0);
        }
        QVERIFY(QFile::exists(state));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("amp.sock")))); // removed on exit

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QByteArrayList traffic;
        // Other log lines are allowed; only those with a direction mark are counted as traffic.
        for (const QByteArray &l : lines)
            if (l.contains(" > ") || l.contains(" < "))
                traffic << l;
        // One request and one reply: the hello must not be logged as traffic.
        QCOMPARE(traffic.size(), 2);
        QVERIFY(traffic[0].contains(" > 00 79 35 01 00 e3 fe ef be"));
        QVERIFY(traffic[1].contains(" < "));
        QCOMPARE(traffic[0].split(' ').size(), 2 + 65); // time, direction, 65 bytes

        Daemon again(dir, {QStringLiteral("--state"), state});
        QVERIFY(again.start());
        QLocalSocket s;
        QCOMPARE(connectAndHello(s, again.socketPath).size(), 8);
        // The tail of the record holds remote_ms at byte 11976: block 2 of the tail read.
        CommPacket req = makeBlockRequest(CmdCode_FxParam_ReadWithoutScene, 2);
        const CommPacket r = asPacket(exchange(s, req));
        int32_t remote;
        // The tail starts at byte 11908, so the value is 68 bytes into it. Block 1 covers the
        // first 64, which leaves offset 4 in block 2, whose bytes begin at data[2]. memcpy is used
        // because an int32_t is being read out of raw bytes.
        std::memcpy(&remote, reinterpret_cast<const uint8_t *>(&r.data[2]) + (11976 - 11908 - 64),
                    4);
        QCOMPARE(remote, 9000);
    }

    // A host that sends and never reads is dropped after a bounded wait: the simulator serves
    // the next host, ends within a second on SIGTERM and saves its state.
    void aClientThatNeverReads()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("amp.state"));
        Daemon d(dir, {QStringLiteral("--state"), state});
        QVERIFY(d.start());
        // A raw socket: Qt's would read the replies into its own buffer.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the path copied in below is followed by a terminating zero.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(d.socketPath);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        CommPacket p = NewPacket(CmdCode_KeepAlive);
        FillCrc(p);
        QByteArray one(1, '\0');
        one.append(reinterpret_cast<const char *>(&p), sizeof p);
        // Never read: the replies fill the socket until the simulator gives up on this host,
        // which the sender sees as the end of the connection.
        QElapsedTimer sending;
        sending.start();
        bool dropped = false;
        // Twenty seconds is the limit for the whole attempt, so a simulator that never gives up
        // fails the test and does not hang it.
        while (!dropped && sending.elapsed() < 20000) {
            // MSG_NOSIGNAL turns a closed peer into an error where SIGPIPE would end the test
            // program. MSG_DONTWAIT keeps a full socket from blocking, so the time limit is still
            // checked.
            const ssize_t r =
                ::send(fd, one.constData(), size_t(one.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            // A full socket only means waiting a little and trying again; any other error is taken
            // as the end of the connection.
            if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                dropped = true;
            else if (r < 0)
                QTest::qWait(20);
        }
        ::close(fd);
        QVERIFY(dropped);
        QLocalSocket next;
        QCOMPARE(connectAndHello(next, d.socketPath).size(), 8);
        QElapsedTimer clock;
        clock.start();
        // Ends while the next host is still connected. The 1500 ms limit below leaves some slack
        // above the promised second.
        QCOMPARE(d.terminate(), 0);
        QVERIFY(clock.elapsed() < 1500);
        // The file did not exist before the start, so finding it shows that the state was saved.
        QVERIFY(QFile::exists(state));
    }

    // A FIFO or a link where the state file should be: never waited on, never written through.
    void aStateThatIsNoFile()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo.state"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess p;
        // Opening a FIFO can block until something opens its other end, so finishing within the
        // limit shows the simulator did not wait on it.
        p.start(QStringLiteral(NORVA_SIM_PATH),
                {QStringLiteral("--socket"), dir.filePath(QStringLiteral("s")),
                 QStringLiteral("--state"), fifo});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains("not a regular file"));

        const QString target = dir.filePath(QStringLiteral("precious.txt"));
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly) && t.write("mine") == 4);
        t.close();
        const QString state = dir.filePath(QStringLiteral("link.state"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing")), state)); // a dangling link
        {
            Daemon d(dir, {QStringLiteral("--state"), state});
            QVERIFY(d.start());
            QCOMPARE(d.terminate(), 0);
        }
        // Saving must put a real file in the link's place. Writing through the link would have
        // created "missing", which the next check rules out.
        QVERIFY(!QFileInfo(state).isSymLink());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("mine"));
    }

    void brokenStateFileIsRefusedNotOverwritten()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath(QStringLiteral("amp.state"));
        QFile f(state);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a state file");
        f.close();
        QProcess p;
        p.start(QStringLiteral(NORVA_SIM_PATH),
                {QStringLiteral("--socket"), dir.filePath(QStringLiteral("s")),
                 QStringLiteral("--state"), state});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        // Comparing the whole content shows that the refused start changed nothing in the file.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("not a state file"));
    }

    void staleSocketIsReplacedLiveOneIsNot()
    {
        QTemporaryDir dir;
        {
            Daemon first(dir);
            QVERIFY(first.start());
            QProcess second;
            // A rival on the path of a live simulator must be refused with code 2 and not take the
            // socket over.
            second.start(QStringLiteral(NORVA_SIM_PATH),
                         {QStringLiteral("--socket"), first.socketPath});
            QVERIFY(second.waitForFinished(5000));
            QCOMPARE(second.exitCode(), 2);
            first.proc.kill(); // leaves its socket file behind
            first.proc.waitForFinished(5000);
        }
        // Confirms that the killed process really left its socket file, without which the next
        // start would prove nothing.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("amp.sock"))));
        Daemon third(dir);
        QVERIFY(third.start());
        QLocalSocket s;
        QCOMPARE(connectAndHello(s, third.socketPath).size(), 8);
    }
};

// No widgets are used, so a core application is enough and the tests need no display.
QTEST_GUILESS_MAIN(tst_simdaemon)
#include "tst_simdaemon.moc"
