// norva-ctl as a script runs it, against a virtual amplifier on a socket whose state the test
// can look at: output, exit codes, files, and exactly what reached the amplifier.
#include "CarModel.h"
#include "DemoTuning.h"
#include "EqMatch.h"
#include "LinkConfig.h"
#include "MeasuredThrough.h"
#include "Measurement.h"
#include "SceneFiles.h"
#include "SimRig.h"
#include "SocketBackend.h"
#include "TargetCurve.h"
#include "VehicleFile.h"
#include "WholeFile.h"
#include "biquad.h"
#include "eqwin_axis.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace
{

// What one run left behind. The two streams are kept apart because tests check them separately,
// some demanding that the error stream is empty or holds exactly one line. A code of -1 comes from
// ctl() itself, and no test expects it.
struct Result {
    int code;
    QString out;
    QString err;
};

// Backups and journals go to the test's own data folder, never the user's.
QString dataHome()
{
    // Created at the first call and kept until the test program ends, so every run of the command
    // shares this one folder. State therefore carries over between tests: plantedLinks has to
    // clear backups that earlier tests made, and interruptions expects no journal to be left
    // there.
    static QTemporaryDir data;
    return data.path();
}

// Must be called before start(), since QProcess takes the environment when it launches the child.
// The rest of the environment is inherited, and XDG_CONFIG_HOME with it: the tests that plant a
// link file or a settings file write below that variable and count on the child reading the same
// place.
void prepare(QProcess &p, const QString &device)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVA_DEVICE"), device);
    // A value set in the developer's shell must not reach the child, because several tests compare
    // its whole error stream or count the lines in it.
    env.remove(QStringLiteral("NORVA_DEBUG"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    p.setProcessEnvironment(env);
}

// Runs the command to its end and blocks meanwhile. That works because the simulated amplifier is
// served from another thread. A test that must act while the command runs, such as interruptions
// or aSilentAmplifierIsNamed, starts its own QProcess instead.
Result ctl(const QString &device, const QStringList &args)
{
    QProcess p;
    prepare(p, device);
    p.start(QStringLiteral(NORVA_CTL_PATH), args);
    // False on a time-out and also when the program could not be started. Either way the -1 makes
    // the caller's comparison of the exit code fail, and the destructor of p ends a child that is
    // still running.
    if (!p.waitForFinished(60000))
        return {-1, QString(), QStringLiteral("did not finish")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// One amplifier on a socket, served from a thread of the test.
struct Unit {
    // The rig is given a one-entry list of configurations, which is why index 0 is used for the
    // socket path. Each Unit is a fresh amplifier: what one test changes in it is gone with it.
    explicit Unit(const SimConfig &cfg = SimConfig()) : rig(true, {cfg}) {}
    // The value NORVA_DEVICE takes to reach this unit. Two units alive at once, as in
    // backupAndRestore, are told apart by their socket paths.
    QString device() const { return QStringLiteral("sim:") + rig.socketPath(0); }
    VirtualAmp &amp() { return rig.amp(); }
    // Parameter writes the unit received (the 0x20 group, keep-alive aside).
    uint64_t writes()
    {
        // Counts over everything received since the unit was created, so a test that has already
        // written takes the count first and compares with it later. The top byte decides: command
        // 0x60000300, which starts a read, gives 0x60 when shifted right by 24 bits and is not
        // counted.
        uint64_t n = 0;
        for (const CommPacket &p : rig.amp().received())
            if ((p.CmdCode >> 24) == 0x20 && p.CmdCode != CmdCode_KeepAlive)
                ++n;
        return n;
    }
    // Held by value, so the amplifier lasts as long as the Unit. References obtained through
    // amp(), and hooks installed on it, have to respect that lifetime.
    SimRig rig;
};

// Runs the command on a fault-free unit and returns where a fault is to go: the number (from
// 1) of its first request with `code`, or of its last request when `code` is 0.
uint64_t requestNumber(const QStringList &args, uint32_t code = 0)
{
    // The number found on this probe holds for a second run only if that run sends the same
    // sequence, so callers pass the same arguments both times. They also pass --no-backup, which
    // keeps the requests of a backup out of the sequence.
    Unit probe;
    if (ctl(probe.device(), args).code != 0)
        return 0;
    if (code == 0)
        return probe.amp().requestCount();
    const auto &seen = probe.amp().received();
    // The list counts from 0 and faults count requests from 1: a code found at index 0 is request
    // 1. The first match is taken, so a code sent several times gives its earliest request. A code
    // that was not sent gives 0, which callers reject with a check of their own.
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].CmdCode == code)
            return i + 1;
    return 0;
}

// Lets the table rows below be written as plain literals. The text is read as Latin-1, which is
// enough for the ASCII arguments used here.
QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *w : list)
        out << QString::fromLatin1(w);
    return out;
}

QString tempPath(const QTemporaryDir &dir, const char *name)
{
    return dir.filePath(QString::fromLatin1(name));
}

// A file that cannot be opened and an empty file both come back as an empty array. Tests that need
// to tell them apart compare with known contents, check the size, or ask QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held, and closes it on return, so a command started afterwards sees
// the complete contents. The QVERIFY leaves this helper only: the test is marked as failed, but
// its own function carries on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the path it wrote, so that a call can stand directly where a placeholder in the
// arguments is replaced.
QString sceneFile(const QTemporaryDir &dir, const char *name, const gcsx_scene &scene)
{
    const QString path = tempPath(dir, name);
    writeAll(path, ampImage(&scene));
    return path;
}

} // namespace

// Qt Test runs each private slot as a test, fed by the slot of the same name ending in _data where
// there is one. The exit codes checked throughout follow one scheme: 0 for success, 1 when the
// amplifier or the run itself failed, 2 for a request or file that is refused, 3 when diff finds
// differences, and 128 plus the signal number after an interruption. Most tests check the code
// first, then the text, then what the amplifier received or holds.
class tst_norvactl : public QObject
{
    Q_OBJECT
private slots:
    // Both product IDs have to give the same report apart from the ID itself. The test compares
    // the complete text, so a line added, dropped or moved in the command's output fails it.
    void info_data()
    {
        QTest::addColumn<int>("pid");
        QTest::newRow("0x0101") << 0x0101;
        QTest::newRow("0x0102") << 0x0102;
    }
    void info()
    {
        QFETCH(int, pid);
        SimConfig cfg;
        cfg.productId = pid;
        Unit u(cfg);
        // Slots count from 0 in the amplifier and from 1 for the user. Index 2 is therefore
        // printed as scene 3, and mask bits 0 and 2 as stored scenes 1 and 3.
        u.amp().param().scene_index = 2;
        u.amp().param().scene_mask = (1u << 0) | (1u << 2);
        const Result r = ctl(u.device(), {QStringLiteral("info")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, QStringLiteral("product-id: 0x%1\n"
                                       "model-code: 0x8C00AA01\n"
                                       "model: Brisa-3\n"
                                       "firmware: V1.2.3\n"
                                       "outputs: 12\n"
                                       "inputs: 8\n"
                                       "scene: 3\n"
                                       "stored-scenes: 1,3\n")
                            .arg(pid, 4, 16, QLatin1Char('0')));
        // Reading information must not send a single parameter write.
        QCOMPARE(u.writes(), 0u);
    }

    // The largest scene index a record can hold is printed, not overflowed.
    void anyStoredSceneIndex()
    {
        // The printed number is the index plus one. 0x7FFFFFFF is 2147483647, the largest signed
        // 32-bit value, so the sum 2147483648 has to be formed in a wider or unsigned type. The
        // test asks for it twice, as text from an amplifier and as JSON from a dump file.
        Unit u;
        u.amp().param().scene_index = 0x7FFFFFFF;
        Result r = ctl(u.device(), {QStringLiteral("info")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("scene: 2147483648\n")));
        QTemporaryDir dir;
        gcsx_param p = defaultParam();
        p.scene_index = 0x7FFFFFFF;
        // A dump is the parameter record byte for byte, so the test can make one from the
        // structure in memory without an amplifier.
        writeAll(tempPath(dir, "dump.bin"),
                 QByteArray(reinterpret_cast<const char *>(&p), kParamBytes));
        r = ctl(QString(),
                {QStringLiteral("show"), tempPath(dir, "dump.bin"), QStringLiteral("--json")});
        QCOMPARE(r.code, 0);
        // Read as a double because the value lies outside the range of int, where
        // QJsonValue::toInt would return its default instead.
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8())
                     .object()[QStringLiteral("settings")]
                     .toObject()[QStringLiteral("scene")]
                     .toDouble(),
                 2147483648.0);
    }

    void dumpWritesTheRecordAsRead()
    {
        Unit u;
        // A value that differs from the default, so that the check of the text further down proves
        // the file carried it. Index 8 is channel 9 for the user.
        u.amp().param().chn[8].delay = 6.5f;
        QTemporaryDir dir;
        const QString path = tempPath(dir, "amp.bin");
        QCOMPARE(ctl(u.device(), {QStringLiteral("dump"), path}).code, 0);
        const QByteArray bytes = readAll(path);
        // The size is written out rather than taken from kParamBytes, so a change to the layout of
        // the record shows up here even when the program and the test are built from the same
        // changed header.
        QCOMPARE(bytes.size(), 12004);
        // Compares with the amplifier's live record after the command has ended, which also shows
        // that dumping changed nothing in it.
        QCOMPARE(std::memcmp(bytes.constData(), &u.amp().param(), kParamBytes), 0);

        const Result shown = ctl(QString(), {QStringLiteral("show"), path});
        QCOMPARE(shown.code, 0);
        QVERIFY(shown.out.contains(QStringLiteral("channel 9: NOTUSED, volume 0.0 dB, playing, "
                                                  "phase 0, delay 6.50 ms")));
    }

    void sceneRoundTrip_data()
    {
        QTest::addColumn<int>("pid");
        QTest::newRow("0x0101") << 0x0101;
        QTest::newRow("0x0102") << 0x0102;
    }
    void sceneRoundTrip()
    {
        // One scene goes through write, read, recall and delete on the same unit, and the steps
        // build on each other: reading needs the slot filled by the write, and the recall is
        // recognised by the values that the write stored. User slot 6 is bit 5 of the mask and
        // slot(5) throughout.
        QFETCH(int, pid);
        SimConfig cfg;
        cfg.productId = pid;
        Unit u(cfg);
        QTemporaryDir dir;
        gcsx_scene scene = defaultScene();
        // Two values in different parts of a channel, its volume and one EQ band, mark the scene
        // so that it can be recognised after each step.
        scene.chn[2].volOut = -14.0f;
        scene.chn[2].filter[7].G = -3.5f;
        const QString in = tempPath(dir, "in.amp"), out = tempPath(dir, "out.amp");
        writeAll(in, ampImage(&scene));

        QCOMPARE(ctl(u.device(),
                     {QStringLiteral("scene"), QStringLiteral("write"), QStringLiteral("6"), in})
                     .code,
                 0);
        // Compares the whole mask, not just bit 5, so a write that also marked another slot as
        // stored would fail.
        QCOMPARE(u.amp().param().scene_mask, 1u << 5);
        QCOMPARE(u.amp().slot(5).chn[2].filter[7].G, -3.5f);

        QCOMPARE(ctl(u.device(),
                     {QStringLiteral("scene"), QStringLiteral("read"), QStringLiteral("6"), out})
                     .code,
                 0);
        const QByteArray back = readAll(out);
        QCOMPARE(back.size(), 11908);
        // The channel block sits at the start of the file, and only that part is compared with the
        // scene that was written.
        QCOMPARE(std::memcmp(back.constData(), scene.chn, sizeof scene.chn), 0);

        QCOMPARE(ctl(u.device(),
                     {QStringLiteral("scene"), QStringLiteral("recall"), QStringLiteral("6")})
                     .code,
                 0);
        // A recall has two effects to check: the playing slot's index changes, and the slot's
        // values arrive in the current parameters.
        QCOMPARE(u.amp().param().scene_index, 5);
        QCOMPARE(u.amp().param().chn[2].volOut, -14.0f);

        QCOMPARE(ctl(u.device(),
                     {QStringLiteral("scene"), QStringLiteral("delete"), QStringLiteral("6")})
                     .code,
                 0);
        QCOMPARE(u.amp().param().scene_mask, 0u);
    }

    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // A row is a command line and a fragment its error message must contain. The fragments
        // name the offending value, so a refusal for some other reason does not pass.
        auto row = [](const char *name, std::initializer_list<const char *> args, const char *msg) {
            QTest::newRow(name) << words(args) << QString::fromLatin1(msg);
        };
        row("volume too high", {"set", "master-volume", "7"}, "master volume '7'");
        row("channel 0", {"set", "channel", "0", "volume", "-3"}, "channel '0'");
        row("channel volume positive", {"set", "channel", "2", "volume", "1"}, "-40 to 0");
        row("phase 90", {"set", "channel", "2", "phase", "90"}, "phase '90'");
        row("delay 11", {"set", "channel", "2", "delay", "11"}, "0 to 10 ms");
        row("band 32", {"set", "eq", "1", "32", "1000", "0", "1"}, "band '32'");
        row("frequency 19", {"set", "eq", "1", "3", "19", "0", "1"}, "frequency '19'");
        row("gain 13", {"set", "eq", "1", "3", "1000", "13", "1"}, "gain '13'");
        row("q 9", {"set", "eq", "1", "3", "1000", "0", "9"}, "Q '9'");
        row("slope 9", {"set", "hpf", "1", "100", "9", "bessel"}, "slope '9'");
        row("type", {"set", "lpf", "1", "100", "2", "chebyshev"}, "type 'chebyshev'");
        row("source", {"set", "source", "radio"}, "source 'radio'");
        row("not a number", {"set", "master-volume", "loud"}, "master volume 'loud'");
        row("unknown setting", {"set", "bass", "3"}, "unknown setting");
        row("missing value", {"set", "eq", "3", "5", "1000", "3"}, "Q is missing");
        row("word too many", {"set", "mute", "on", "off"}, "'off' is one word too many");
        // Words in capitals, here SHORT, stand for files. The test creates the files in its
        // temporary folder and puts their paths in place of the words before it runs the command.
        row("short scene file", {"scene", "write", "1", "SHORT"},
            "holds 11907 bytes; a scene file of this kind holds 11908");
        row("scene gain 40 dB", {"scene", "write", "1", "LOUD"},
            "channel 3, band 7 gain is 40 (allowed: -12 to 12 dB)");
        row("scene delay NaN", {"scene", "write", "1", "NAN"},
            "channel 12, delay is not a number (allowed: 0 to 10 ms)");
        row("scene of random bytes", {"scene", "write", "1", "NOISE"}, "not written: channel 1, ");
        row("restore of random bytes", {"restore", "NOISEAMX"}, "its slot count is");
        row("restore of no scenes", {"restore", "EMPTYAMX"}, "the file holds no scenes");
        row("restore with a wild slope", {"restore", "SLOPEAMX"},
            "scene 2: channel 5, high-pass slope is 9 (allowed: a whole number 0 to 8)");
        row("firmware of 1001 bytes", {"upgrade", "ODDFW"},
            "Brisa-3_APP_V1.2.9.bin: its size, 1001 bytes, is not a whole number of 4-byte words");
        row("firmware of erased flash", {"upgrade", "ERASEDFW", "--recover"},
            "only 0xFF bytes: an empty image");
        row("scene file that is a FIFO", {"scene", "write", "1", "FIFO"},
            "fifo.amp: not a regular file");
        row("firmware that is a link to a device", {"upgrade", "ZEROLINK", "--recover"},
            "zero.bin: not a regular file");
        row("unknown command", {"reboot"}, "unknown command");
        row("unknown option", {"--devcie", "demo", "info"}, "unknown option '--devcie'");
        row("restore of one scene", {"restore", "ONESCENE"}, "restore takes an .amx file");
        row("remote file name", {"upgrade", "REMOTE", "--remote"}, "Error remote firware file");
        // A misspelt option is named, whatever the command.
        row("misspelt measure option", {"measure", "1", "--ot", "x"},
            "--ot: no option of norva-ctl measure (see norva-ctl measure --help)");
        // As the last word, a misspelt option looks the same as a known one whose value was
        // forgotten. The expected message covers both cases, unlike the one for the measure row
        // above.
        row("misspelt tune option, last", {"tune", "--targt"},
            "--targt: no option of norva-ctl tune, or its value is missing");
        row("misspelt upgrade flag", {"upgrade", "ODDFW", "--recovr"},
            "--recovr: no option of norva-ctl upgrade");
        row("misspelt restore flag", {"restore", "EMPTYAMX", "--no-verfy"},
            "--no-verfy: no option of norva-ctl restore");
        row("a distance with its unit", {"align", "1=80cm"},
            "1=80cm: '80cm' is not a number (the unit is --unit's)");
        row("a distance with a decimal comma", {"align", "1=80,5"}, "'80,5' is not a number");
        row("a car for a command without one", {"--car", "car.json", "info"},
            "--car: only measure, tune, rta and audio devices play through a car");
        row("a car given twice", {"--car", "a.json", "measure", "1", "--car", "b.json"},
            "--car is given twice");
    }
    void refusedBeforeAnythingIsSent()
    {
        // All the placeholder files are made for every row, whichever one the row uses. What the
        // rows share is the end of the function: exit code 2, one line of error, and not one
        // request to the amplifier.
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Unit u;
        QTemporaryDir dir;
        const QString shortFile = tempPath(dir, "short.amp");
        // One byte short of a scene file's 11908 bytes.
        writeAll(shortFile, QByteArray(11907, '\0'));
        const QString remote = tempPath(dir, "remote_v2.bin");
        writeAll(remote, QByteArray(64, '\x01'));
        args.replaceInStrings(QStringLiteral("SHORT"), shortFile);
        args.replaceInStrings(QStringLiteral("ODDFW"), tempPath(dir, "Brisa-3_APP_V1.2.9.bin"));
        // 1001 is 250 words of 4 bytes and one byte over. The name matches the model, so the size
        // is what gets the file refused.
        writeAll(tempPath(dir, "Brisa-3_APP_V1.2.9.bin"), QByteArray(1001, '\x01'));
        args.replaceInStrings(QStringLiteral("ERASEDFW"), tempPath(dir, "erased.bin"));
        writeAll(tempPath(dir, "erased.bin"), QByteArray(4096, '\xFF'));
        args.replaceInStrings(QStringLiteral("FIFO"), tempPath(dir, "fifo.amp"));
        args.replaceInStrings(QStringLiteral("ZEROLINK"), tempPath(dir, "zero.bin"));
        // A read of /dev/zero has no end, and opening a FIFO for reading waits until somebody
        // opens it for writing. A command that opened either like an ordinary file could hang
        // here, so both have to be recognised by their kind.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), tempPath(dir, "zero.bin")));
        QCOMPARE(::mkfifo(QFile::encodeName(tempPath(dir, "fifo.amp")).constData(), 0600), 0);
        gcsx_scene scene = defaultScene();
        // Index 2 is channel 3 and index 6 is band 7, as the expected message counts them. The
        // same shift applies to the other damaged scenes: chn[11] is channel 12 and chn[4] is
        // channel 5.
        scene.chn[2].filter[6].G = 40.0f;
        args.replaceInStrings(QStringLiteral("LOUD"), sceneFile(dir, "loud.amp", scene));
        scene = defaultScene();
        scene.chn[11].delay = std::nanf("");
        args.replaceInStrings(QStringLiteral("NAN"), sceneFile(dir, "nan.amp", scene));
        QByteArray noise(kAmxBytes, '\0');
        // Looks random but is the same on each run, so the expected messages stay stable. The
        // product is computed in unsigned arithmetic, where wrapping around is well defined.
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 2654435761u) >> 13);
        const QString noiseAmp = tempPath(dir, "noise.amp");
        // Cut to exactly the length of a scene file, so that the contents and not the size are the
        // reason for the refusal.
        writeAll(noiseAmp, noise.left(kAmpBytes));
        // Has to come before the replacement of NOISE. The replacement works on parts of a string,
        // so doing NOISE first would turn NOISEAMX into the scene file's path with AMX stuck to
        // its end.
        args.replaceInStrings(QStringLiteral("NOISEAMX"), tempPath(dir, "noise.amx"));
        writeAll(tempPath(dir, "noise.amx"), noise);
        args.replaceInStrings(QStringLiteral("NOISE"), noiseAmp);
        QByteArray amx = newAmxImage(defaultParam());
        // A mask of 0 marks no slot as stored: the file is well formed and yet has nothing to
        // restore.
        finishAmxImage(amx, 0, 10);
        args.replaceInStrings(QStringLiteral("EMPTYAMX"), tempPath(dir, "empty.amx"));
        writeAll(tempPath(dir, "empty.amx"), amx);
        scene = defaultScene();
        // In a crossover filter the enable field carries the slope, a whole number from 0 to 8,
        // rather than an on/off flag. 9 is the first value beyond it.
        scene.chn[4].filter[kHpfIndex].enable = 9.0f;
        setAmxScene(amx, 1, &scene);
        // The mask 0x3 marks slots 1 and 2 as stored. The bad slope is in index 1, so the message
        // must name scene 2: a restore checks the later scenes as well before it starts.
        finishAmxImage(amx, 0x3, 6);
        args.replaceInStrings(QStringLiteral("SLOPEAMX"), tempPath(dir, "slope.amx"));
        writeAll(tempPath(dir, "slope.amx"), amx);
        // Matching is case-sensitive, so the option --remote in the same row is left as it is.
        args.replaceInStrings(QStringLiteral("REMOTE"), remote);
        args.replaceInStrings(QStringLiteral("ONESCENE"), sceneFile(dir, "s1.amp", defaultScene()));
        const Result r = ctl(u.device(), args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Exactly one line: the reason alone, without the usage text or a second message behind
        // it.
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
        // Stricter than writes(), as it counts reads too. These refusals are decided from the
        // arguments and files alone, before the amplifier is asked anything.
        QCOMPARE(u.amp().requestCount(), 0u);
    }

    void setSendsExactlyOnePacket_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // The code is the command each setting must travel in. Several settings share one: the
        // main mute goes out with the main volume, and a channel's mute, phase and delay go out
        // with its volume. The test relies on this when it checks that the neighbours in a packet
        // keep their values.
        auto row = [](const char *name, std::initializer_list<const char *> args, uint32_t code) {
            QTest::newRow(name) << words(args) << int(code);
        };
        row("master volume", {"set", "master-volume", "-12.5"}, CmdCode_MainVolume);
        row("mute", {"set", "mute", "on"}, CmdCode_MainVolume);
        row("source", {"set", "source", "optical"}, CmdCode_InSource);
        row("channel volume", {"set", "channel", "4", "volume", "-20"}, CmdCode_OutChnVol);
        row("channel mute", {"set", "channel", "4", "mute", "on"}, CmdCode_OutChnVol);
        row("channel phase", {"set", "channel", "4", "phase", "180"}, CmdCode_OutChnVol);
        row("channel delay", {"set", "channel", "4", "delay", "3.25"}, CmdCode_OutChnVol);
        row("eq", {"set", "eq", "4", "10", "160", "-6", "1.5"}, CmdCode_PeqFilter);
        row("hpf", {"set", "hpf", "4", "90", "4", "linkwitz-riley"}, CmdCode_HpfFilter);
        row("lpf", {"set", "lpf", "4", "3500", "2", "bessel"}, CmdCode_LpfFilter);
    }
    void setSendsExactlyOnePacket()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        Unit u;
        // A reference to the live record: values set through it are what the command reads from
        // the unit, and after the run it shows what the unit accepted.
        gcsx_param &p = u.amp().param();
        p.chn[3].delay = 1.5f; // held by the unit; must go back out unchanged
        p.chn[3].volOut = -2.0f;
        p.vol_input = -5.0f;
        const Result r = ctl(u.device(), args);
        QCOMPARE(r.code, 0);
        // The two counts belong together. One write in total, and one with the expected code,
        // leave no room for an extra packet of another kind.
        QCOMPARE(u.writes(), 1u);
        QCOMPARE(u.amp().countOf(uint32_t(code)), 1u);

        const gcsx_chn &c = p.chn[3];
        const QString what = args[1];
        if (what == QLatin1String("master-volume")) {
            // Input and output volume are separate fields of the record. Setting the master volume
            // has to leave the input volume at the -5 set above.
            QCOMPARE(p.vol_output, -12.5f);
            QCOMPARE(p.vol_input, -5.0f);
        } else if (what == QLatin1String("mute")) {
            // The field says whether the output is on, so muting sets it to 0. A channel's enable
            // works the same way.
            QCOMPARE(p.on_output, 0.0f);
        } else if (what == QLatin1String("source")) {
            QCOMPARE(p.in_source, 3);
        } else if (what == QLatin1String("channel")) {
            const QString field = args[3];
            // Each line checks one field for both cases: the new value if the row set it, the held
            // value if not. In the delay row, for example, delay must be 3.25 while volume stays
            // -2, phase 0 and enable 1.
            QCOMPARE(c.volOut, field == QLatin1String("volume") ? -20.0f : -2.0f);
            QCOMPARE(c.delay, field == QLatin1String("delay") ? 3.25f : 1.5f);
            QCOMPARE(c.phase, field == QLatin1String("phase") ? 180.0f : 0.0f);
            QCOMPARE(c.enable, field == QLatin1String("mute") ? 0.0f : 1.0f);
        } else if (what == QLatin1String("eq")) {
            // Band 10 for the user is filter[9]. The command gives frequency, gain and Q, and the
            // band must also come out switched on.
            QCOMPARE(c.filter[9].freq, 160.0f);
            QCOMPARE(c.filter[9].G, -6.0f);
            QCOMPARE(c.filter[9].Q, 1.5f);
            QCOMPARE(c.filter[9].enable, 1.0f);
        } else if (what == QLatin1String("hpf")) {
            // For a crossover the slope goes into enable, and the type is packed into Q, from
            // which crossoverType gets it back: 2 for Linkwitz-Riley here, 1 for Bessel in the
            // low-pass row. The gain of -3 and the filter type 3 are filled in by the command,
            // since its arguments do not mention them.
            QCOMPARE(c.filter[kHpfIndex].enable, 4.0f);
            QCOMPARE(c.filter[kHpfIndex].freq, 90.0f);
            QCOMPARE(crossoverType(c.filter[kHpfIndex].Q), 2);
            QCOMPARE(c.filter[kHpfIndex].G, -3.0f);
            QCOMPARE(c.filter[kHpfIndex].type, 3.0f);
        } else {
            QCOMPARE(c.filter[kLpfIndex].freq, 3500.0f);
            QCOMPARE(crossoverType(c.filter[kLpfIndex].Q), 1);
            QCOMPARE(c.filter[kLpfIndex].type, 4.0f);
        }
    }

    void setChecksWhatTheModelHas()
    {
        // Output 9 and the optical source are valid words to the parser, and it takes the model to
        // refuse them. The amplifier therefore has to be read first, which is why this test ends
        // by counting writes and not requests.
        SimConfig cfg;
        cfg.modelCode = 0x4800B131; // 8 outputs, no optical input
        Unit u(cfg);
        Result r =
            ctl(u.device(), {QStringLiteral("set"), QStringLiteral("channel"), QStringLiteral("9"),
                             QStringLiteral("mute"), QStringLiteral("on")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("8 outputs")));
        r = ctl(u.device(),
                {QStringLiteral("set"), QStringLiteral("source"), QStringLiteral("optical")});
        QCOMPARE(r.code, 2);
        QCOMPARE(u.writes(), 0u);
    }

    // scene write reads the slot back: a slot that does not keep what it was sent is exit 1,
    // named; --no-verify does not look.
    void sceneWriteIsVerified()
    {
        Unit u;
        QTemporaryDir dir;
        const QString file = tempPath(dir, "one.amp");
        gcsx_param p = defaultParam();
        p.chn[1].delay = 2.0f;
        writeAll(file, ampImage(&p));
        // Counts how often a slot is selected for transfer. In a verified write the first
        // selection is for the sending and the second for the reading back, so changing the slot
        // at the second looks like an amplifier that did not keep what it was sent.
        int selects = 0;
        VirtualAmp &amp = u.amp();
        // The hook runs while the command talks to the unit. The count goes up only for the
        // selecting command, because the second half of the condition is not evaluated for other
        // codes. After it, channel 2 holds a delay of 3.0 ms where the file has 2.0 ms.
        amp.onRequest = [&](const CommPacket &req) {
            if (req.CmdCode == CmdCode_Scene_TransIdx && ++selects == 2)
                amp.slot(int(req.data[0])).chn[1].delay = 3.0f;
        };
        Result r = ctl(u.device(), {QStringLiteral("scene"), QStringLiteral("write"),
                                    QStringLiteral("3"), file});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("slot 3 reads back differently")));
        // Starts the count afresh for the second run. Without the reading back there is one
        // selection, so the hook does not touch the slot.
        selects = 0;
        r = ctl(u.device(), {QStringLiteral("scene"), QStringLiteral("write"), QStringLiteral("3"),
                             file, QStringLiteral("--no-verify")});
        QCOMPARE(r.code, 0);
        // The hook refers to local variables of this test. They are destroyed before the unit,
        // which was declared earlier, so the hook has to go first.
        amp.onRequest = nullptr;
    }

    void backupAndRestore()
    {
        // Two units: the backup is taken from a and restored to b, which holds a scene of its own
        // in a slot the file does not use. The first and last channels are marked, so both ends of
        // a scene have to survive the trip.
        Unit a;
        a.amp().slot(1).chn[0].volOut = -31.0f;
        a.amp().slot(8).chn[11].filter[kLpfIndex].freq = 4000.0f;
        a.amp().param().scene_mask = (1u << 1) | (1u << 8);
        QTemporaryDir dir;
        const QString path = tempPath(dir, "car.amx");
        QCOMPARE(ctl(a.device(), {QStringLiteral("backup"), path}).code, 0);
        // The size is the same however many slots are stored: the mask in the file, not its
        // length, says which scenes count.
        QCOMPARE(readAll(path).size(), 119180);

        const Result shown =
            ctl(QString(), {QStringLiteral("show"), path, QStringLiteral("--json")});
        QCOMPARE(shown.code, 0);
        const QJsonObject d = QJsonDocument::fromJson(shown.out.toUtf8()).object();
        QCOMPARE(d[QStringLiteral("stored")].toArray().size(), 2);

        Unit b;
        b.amp().slot(4).chn[2].delay = 1.5f;
        b.amp().param().scene_mask = 1u << 4;
        Result r = ctl(b.device(), {QStringLiteral("restore"), path});
        QCOMPARE(r.code, 0);
        // What b held was backed up first, and the path printed.
        QVERIFY(r.out.startsWith(QStringLiteral("backup: ")));
        // "backup: " is 8 characters long, and what follows up to the line's end is the folder.
        // This takes the path to be the last thing printed, so more output from restore would have
        // to be cut off here.
        const QString folder = r.out.mid(8).trimmed();
        // Kept on the heap because the structure holds the scenes of every slot.
        auto held = std::make_unique<AmxFile>();
        QVERIFY(parseAmx(readAll(folder + QStringLiteral("/scenes.amx")), held.get()));
        QCOMPARE(held->mask, 1u << 4);
        QCOMPARE(held->scenes[4].chn[2].delay, 1.5f);
        QCOMPARE(readAll(folder + QStringLiteral("/parameters.dump")).size(), kParamBytes);
        // Restoring adds to what is stored and does not replace it. The file brings slots 2 and 9,
        // and slot 5, which b held before, stays marked.
        QCOMPARE(b.amp().param().scene_mask, (1u << 1) | (1u << 4) | (1u << 8));
        r = ctl(b.device(), {QStringLiteral("restore"), path, QStringLiteral("--no-backup")});
        QCOMPARE(r.code, 0);
        QVERIFY(!r.out.contains(QStringLiteral("backup")));
        QCOMPARE(b.amp().slot(1).chn[0].volOut, -31.0f);
        QCOMPARE(b.amp().slot(8).chn[11].filter[kLpfIndex].freq, 4000.0f);
    }

    void failedBackupLeavesTheOldFile()
    {
        SimConfig cfg;
        // The sync takes 385 requests; request 400 falls in the read of the stored slot.
        cfg.faults = {fault(SimFault::BadCrc, 400)};
        Unit u(cfg);
        // With a slot marked as stored the backup goes on reading after the sync, which is what
        // lets the run get as far as request 400, the 15th after the sync.
        u.amp().param().scene_mask = 1u << 3;
        QTemporaryDir dir;
        const QString path = tempPath(dir, "old.amx");
        writeAll(path, "yesterday's backup");
        const Result r = ctl(u.device(), {QStringLiteral("backup"), path});
        QCOMPARE(r.code, 1);
        // The old file must be whole, which requires the command to leave the target alone until
        // it has read everything.
        QCOMPARE(readAll(path), QByteArray("yesterday's backup"));
    }

    void noAmplifier()
    {
        QTemporaryDir dir;
        const QString path = tempPath(dir, "keep.bin");
        writeAll(path, "keep");
        const Result r = ctl(QStringLiteral("sim:") + tempPath(dir, "nobody.sock"),
                             {QStringLiteral("dump"), path});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("norva-ctl: no amplifier found\n"));
        QCOMPARE(readAll(path), QByteArray("keep"));

        // There, but held by another program: said so.
        Unit unit;
        // Takes the connection the way another program would. The handle stays in scope to the end
        // of the test, so the unit is occupied while info runs.
        SocketBackend other({unit.rig.socketPath(0)});
        const std::unique_ptr<HidDevice> held =
            other.open(unit.amp().vendorId(), unit.amp().productId());
        QVERIFY(held);
        const Result busy = ctl(unit.device(), {QStringLiteral("info")});
        QCOMPARE(busy.code, 1);
        QCOMPARE(busy.err,
                 QStringLiteral("norva-ctl: the amplifier is in use by another program\n"));

        // A socket path no socket can have is named as such.
        const QString longPath = QStringLiteral("/tmp/") + QString(120, QLatin1Char('s'));
        // "/tmp/" and 120 letters make the 125 bytes named in the message. On Linux a socket
        // address has 108 bytes for the path, the last of them for the terminating zero, which
        // leaves 107. It is a mistake in the setting, not an absent amplifier, hence exit code 2.
        const Result tooLong = ctl(QStringLiteral("sim:") + longPath, {QStringLiteral("info")});
        QCOMPARE(tooLong.code, 2);
        QVERIFY2(tooLong.err.contains(QStringLiteral("is too long (125 bytes; at most 107)")),
                 qPrintable(tooLong.err));
    }

    void upgrade()
    {
        SimConfig cfg;
        // After the flash the unit is away for this long. The command may end before the unit is
        // back, so the state is polled at the end of the test instead of being read once.
        cfg.rebootMs = 200;
        Unit u(cfg);
        QTemporaryDir dir;
        QByteArray image(1000, '\0');
        // A varying pattern rather than one repeated byte.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 13);
        // Valid contents under the name of another model. The refusal has to come from comparing
        // the name with the amplifier, and before the reset that would take the unit out of
        // operation.
        const QString wrong = tempPath(dir, "Brisa-4_APP_V1.2.bin");
        writeAll(wrong, image);
        Result r = ctl(u.device(), {QStringLiteral("upgrade"), wrong});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Brisa-3_APP_V1.2")));
        QCOMPARE(u.amp().countOf(CmdCode_Iap_Reset), 0u);

        const QString right = tempPath(dir, "Brisa-3_APP_V1.2.7.bin");
        writeAll(right, image);
        r = ctl(u.device(), {QStringLiteral("upgrade"), right});
        QCOMPARE(r.code, 0);
        // 31 blocks of 32 bytes make 992, and the remaining 8 bytes need a block of their own.
        QCOMPARE(u.amp().countOf(CmdCode_Iap_WriteApp), 32u); // 1000 bytes: 32 blocks
        // The simulated unit reports this version after a flash whatever the file is called:
        // recoverAUnitInItsLoader expects the same number from a file with a different version in
        // its name.
        QTRY_COMPARE_WITH_TIMEOUT(u.amp().version(), 0x010204u, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(
            u.amp().isPresent() && u.amp().mode() == VirtualAmp::Mode::Amplifier, 2000);
    }

    // An empty slot is not passed off as a scene; a restore whose last command (the playing
    // slot) is lost says so; a file that cannot be written there names why.
    void saidAsItIs()
    {
        QTemporaryDir dir;
        const QString out = tempPath(dir, "empty.amp");
        {
            Unit u;
            Result r = ctl(u.device(), {QStringLiteral("scene"), QStringLiteral("read"),
                                        QStringLiteral("3"), out});
            // The refusal counts as a usage error, since the amplifier answered properly. The next
            // run shows that --allow-empty turns the same request into a file of the normal size.
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QStringLiteral("slot 3 is empty; no file was written")),
                     qPrintable(r.err));
            QVERIFY(!QFile::exists(out));
            r = ctl(u.device(), {QStringLiteral("scene"), QStringLiteral("read"),
                                 QStringLiteral("3"), out, QStringLiteral("--allow-empty")});
            QCOMPARE(r.code, 0);
            QCOMPARE(QFileInfo(out).size(), qint64(kAmpBytes));

            // A file that exists and cannot be written, not even by root, so the test does not
            // depend on who runs it. Two wordings are accepted, because the attempt may fail at
            // different steps.
            r = ctl(u.device(), {QStringLiteral("backup"), QStringLiteral("/proc/version")});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.startsWith(QStringLiteral("norva-ctl: cannot write /proc/version")) ||
                         r.err.startsWith(QStringLiteral("norva-ctl: /proc/version: ")),
                     qPrintable(r.err));
        }
        QByteArray amx = newAmxImage(defaultParam());
        gcsx_scene scene = defaultScene();
        setAmxScene(amx, 0, &scene);
        finishAmxImage(amx, 1, 10);
        const QString file = tempPath(dir, "one.amx");
        writeAll(file, amx);
        // The number of the final request, found on a unit without faults. Restore ends with the
        // command for the playing slot, so a fault on exactly this request leaves everything
        // before it successful.
        const uint64_t last =
            requestNumber({QStringLiteral("restore"), file, QStringLiteral("--no-backup")});
        QVERIFY(last > 0);
        SimConfig cfg;
        cfg.faults.push_back(fault(SimFault::WrongCode, last)); // answered, but not taken
        Unit u(cfg);
        const Result r =
            ctl(u.device(), {QStringLiteral("restore"), file, QStringLiteral("--no-backup")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("did not take back its playing slot 1")),
                 qPrintable(r.err));
    }

    // A full disk is named as the system names it, and no half file is left.
    void aFullDisk()
    {
        QTemporaryDir dir;
        const QString small = tempPath(dir, "small");
        QDir().mkpath(small);
        QProcess mount;
        // Mounting needs root. Without it the test is skipped and does not count as failed.
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=64k"), QStringLiteral("tmpfs"), small});
        if (!mount.waitForFinished(5000) || mount.exitCode() != 0)
            QSKIP("a small file system cannot be mounted here (not root)");
        Unit u;
        // Nearly twice the 65 536 bytes the file system offers, so the write has to fail part of
        // the way through.
        const QString file = small + QStringLiteral("/all.amx"); // 119 180 bytes
        const Result r = ctl(u.device(), {QStringLiteral("backup"), file});
        // Listed before the unmounting, after which the contents are gone. Hidden files are
        // included, so a temporary file with a leading dot would be found too. The checks wait
        // until after umount, because a failing one leaves the function and would leave the mount
        // in place.
        const QStringList left = QDir(small).entryList(QDir::Files | QDir::Hidden);
        QProcess::execute(QStringLiteral("umount"), {small});
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("No space left on device")), qPrintable(r.err));
    }

    // A reply that never comes keeps the device's time-out, but the user is told within
    // seconds, on a stream that is not a terminal, what is being waited for.
    void aSilentAmplifierIsNamed()
    {
        SimConfig cfg;
        // The first request already goes unanswered, so the message must come from a command that
        // knows nothing about the amplifier yet.
        cfg.faults.push_back(fault(SimFault::NoReply, 1));
        Unit u(cfg);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVA_DEVICE"), u.device());
        p.setProcessEnvironment(env);
        // waitForReadyRead watches the current read channel. The message arrives on the error
        // stream, so waiting on standard output would miss it.
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(NORVA_CTL_PATH), {QStringLiteral("info")});
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        // Ends as soon as the message is there, when the program has ended, or after 20 s. The
        // output is gathered piece by piece because the message may arrive split over several
        // reads.
        while (!said.contains("not answering") && clock.elapsed() < 20000 &&
               p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(500);
            said += p.readAllStandardError();
        }
        // The program would go on waiting for up to 70 s. The message has been seen or the time is
        // up, so there is no point in letting it finish.
        p.kill();
        p.waitForFinished(5000);
        QVERIFY2(said.contains("norva-ctl: the amplifier is not answering: waited 5 s of up to "
                               "70 s for its reply to command 0x60000300"),
                 said.constData());
        // The message is due after 5 s, and the rest is room for a slow machine. The loop above
        // waits longer than this, so a message that is merely late fails here, with its text
        // already confirmed.
        QVERIFY(clock.elapsed() < 15000);
    }

    // The reset's confirmation is lost but the unit went into its loader: the command says so
    // and how to recover it, and so does the next command that cannot read the unit.
    void aLostResetReplyNamesTheLoader()
    {
        QTemporaryDir dir;
        QByteArray image(1000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 13);
        const QString file = tempPath(dir, "Brisa-3_APP_V1.2.7.bin");
        writeAll(file, image);
        // Finds the reset's position in a run without faults. The real run below uses the same
        // arguments, so its reset has the same number.
        const uint64_t reset = requestNumber(
            {QStringLiteral("upgrade"), file, QStringLiteral("--no-backup")}, CmdCode_Iap_Reset);
        QVERIFY(reset > 0);
        SimConfig cfg;
        cfg.rebootMs = 100;
        // The request is carried out and its reply withheld. The command cannot tell this from a
        // lost request by the reply alone and has to find out where the unit went.
        cfg.faults.push_back(fault(SimFault::NoReply, reset));
        Unit u(cfg);
        Result r =
            ctl(u.device(), {QStringLiteral("upgrade"), file, QStringLiteral("--no-backup")});
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.err.contains(QStringLiteral("the amplifier waits in its firmware loader: recover "
                                          "it with norva-ctl upgrade FILE.bin --recover")),
            qPrintable(r.err));
        // A new process, which knows nothing of the failed upgrade. It must recognise the loader
        // by itself instead of reporting that there is no amplifier.
        r = ctl(u.device(), {QStringLiteral("info")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("waits in its firmware loader")), qPrintable(r.err));
    }

    // A unit waiting in its loader: a plain upgrade cannot sync it, --recover flashes it and
    // refuses what cannot be a firmware image before sending anything.
    void recoverAUnitInItsLoader()
    {
        SimConfig cfg;
        cfg.startInLoader = true;
        cfg.rebootMs = 200;
        Unit u(cfg);
        QTemporaryDir dir;
        QByteArray image(2000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7);
        const QString file = tempPath(dir, "Brisa-3_APP_V1.2.4.bin");
        writeAll(file, image);
        Result r = ctl(u.device(), {QStringLiteral("upgrade"), file});
        QCOMPARE(r.code, 1);

        // The same bytes as the good firmware under other names, so the names are what decides.
        // One looks like a scene backup, the other like firmware for the remote control.
        writeAll(tempPath(dir, "car.amx"), image);
        writeAll(tempPath(dir, "Remote_V1.bin"), image);
        for (const char *wrong : {"car.amx", "Remote_V1.bin"}) {
            r = ctl(u.device(),
                    {QStringLiteral("upgrade"), tempPath(dir, wrong), QStringLiteral("--recover")});
            QCOMPARE(r.code, 2);
        }
        // Looks back over all the attempts so far, the plain upgrade included: none of them may
        // have written a block.
        QCOMPARE(u.amp().countOf(CmdCode_Iap_WriteApp), 0u);

        r = ctl(u.device(), {QStringLiteral("upgrade"), file, QStringLiteral("--recover")});
        QCOMPARE(r.code, 0);
        // The unit already waits in its loader, so the reset that starts an ordinary upgrade has
        // no place here.
        QCOMPARE(u.amp().countOf(CmdCode_Iap_Reset), 0u);
        // 62 full blocks of 32 bytes make 1984, and the last 16 bytes take one more.
        QCOMPARE(u.amp().countOf(CmdCode_Iap_WriteApp), 63u); // 2000 bytes: 63 blocks
        QTRY_VERIFY_WITH_TIMEOUT(
            u.amp().isPresent() && u.amp().mode() == VirtualAmp::Mode::Amplifier, 2000);
        QCOMPARE(u.amp().version(), 0x010204u);

        // A unit that is not in its loader is not "recovered".
        r = ctl(u.device(), {QStringLiteral("upgrade"), file, QStringLiteral("--recover")});
        // By now the unit runs as an amplifier again, so the same command that has just succeeded
        // must be refused.
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("not waiting in its loader")));
    }

    // One channel's response from each kind of file, at the graph's plot columns.
    // diff: the amplifier's current scene against a file, or two files, one line a difference;
    // exit 0 equal, 3 different, 2 for what cannot be compared.
    void diff()
    {
        QTemporaryDir dir;
        Unit unit;
        // A copy, not a reference: the files below are built from it, and it serves as the
        // expected value in the messages.
        const gcsx_param held = unit.amp().param();
        const QString same = tempPath(dir, "same.amp"), other = tempPath(dir, "other.amp"),
                      dump = tempPath(dir, "whole.dump"), amx = tempPath(dir, "all.amx");
        writeAll(same, ampImage(&held));
        gcsx_param p = held;
        p.chn[1].delay = 1.25f;
        p.chn[6].filter[2].G = -4.0f;
        // Turned to the opposite of whatever it was, so there is a difference without assuming the
        // default.
        p.chn[0].in[0].InEnables[5] = p.chn[0].in[0].InEnables[5] > 0 ? 0.0f : 1.0f;
        writeAll(other, ampImage(&p));
        gcsx_param whole = held;
        // Differs in the master volume alone. A scene file does not cover that setting, so the
        // difference shows only if diff treats a dump as a whole parameter set.
        whole.vol_output = held.vol_output - 6.0f;
        writeAll(dump, QByteArray(reinterpret_cast<const char *>(&whole), kParamBytes));
        QByteArray all = newAmxImage(held);
        // Index 1 is scene 2 for the user and holds the same scene as other.amp. Comparing the two
        // below therefore finds nothing.
        setAmxScene(all, 1, &p);
        finishAmxImage(all, 1u << 1, kSceneSlots);
        writeAll(amx, all);

        Result r = ctl(unit.device(), {QStringLiteral("diff"), same});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(unit.writes(), uint64_t(0)); // a comparison changes nothing

        r = ctl(unit.device(), {QStringLiteral("diff"), other});
        QCOMPARE(r.code, 3);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Three changes, three lines: settings that are equal must not be mentioned.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.contains(QStringLiteral("Ch 2 delay: other.amp 1.25 ms, amplifier %1 ms")
                                   .arg(double(held.chn[1].delay), 0, 'f', 2)));
        QVERIFY(lines.filter(QStringLiteral("Ch 7 band 3: other.amp ")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("Ch 1 high level input 6: other.amp ")).size() == 1);

        // A dump is a whole parameter set: the master volume is compared too.
        r = ctl(unit.device(), {QStringLiteral("diff"), dump});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.out.startsWith(QStringLiteral("Master volume: whole.dump ")), qPrintable(r.out));

        // Two files, without an amplifier; an .amx needs its scene.
        r = ctl(
            QStringLiteral("sim:") + tempPath(dir, "nobody.sock"),
            {QStringLiteral("diff"), amx, other, QStringLiteral("--scene"), QStringLiteral("2")});
        // The device named for this run is a socket nobody listens on. Success shows that
        // comparing two files does not need an amplifier.
        QCOMPARE(r.code, 0);
        r = ctl(QString(), {QStringLiteral("diff"), same, other});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out.count(QLatin1Char('\n')), 3);
        // Without --scene there is no telling which of the file's slots is meant. Like the missing
        // argument and the missing file below, this gives 2, so a script can tell it from 3, a
        // real difference.
        QCOMPARE(ctl(QString(), {QStringLiteral("diff"), amx, other}).code, 2);
        QCOMPARE(ctl(QString(), {QStringLiteral("diff")}).code, 2);
        QCOMPARE(ctl(QString(), {QStringLiteral("diff"), tempPath(dir, "missing.amp"), same}).code,
                 2);
    }

    // match against the amplifier: the bands it sends make the measurement meet the goal
    // on the amplifier itself; --dry-run sends nothing.
    void matchAndFilterFiles()
    {
        QTemporaryDir dir;
        Unit unit;
        const QString meas = tempPath(dir, "woofer.txt");
        QByteArray text = "* Measurement data measured by REW\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
        Measurement m;
        // Steps of 1/48 octave from 15 Hz to 22 kHz, about 505 points. The curve is 84 dB with
        // three bumps made by the same peaking filters an EQ band uses, +8 dB at 120 Hz, -4 dB at
        // 2500 Hz and +5 dB at 7000 Hz, so bands exist that flatten it almost completely.
        for (double f = 15; f < 22000; f *= std::exp2(1.0 / 48)) {
            const double db = 84 + magnitudeDb(peakingBiquad(120, 8, 2), f, peakingRate(120)) +
                              magnitudeDb(peakingBiquad(2500, -4, 1.5), f, peakingRate(2500)) +
                              magnitudeDb(peakingBiquad(7000, 5, 3), f, peakingRate(7000));
            text += QByteArray::number(f, 'f', 6) + '\t' + QByteArray::number(db, 'f', 4) + "\t0\n";
            // The same curve is kept in memory without the rounding of the text, for judging the
            // result afterwards.
            m.freq.push_back(f);
            m.db.push_back(db);
        }
        writeAll(meas, text);

        Result r = ctl(unit.device(), {QStringLiteral("match"), QStringLiteral("1"), meas,
                                       QStringLiteral("--dry-run")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("deviation: max ")));
        QCOMPARE(unit.writes(), uint64_t(0));

        r = ctl(unit.device(), {QStringLiteral("match"), QStringLiteral("1"), meas});
        QCOMPARE(r.code, 0);
        // The command picks its own range and target level. They are read back from its output, so
        // the deviation is judged over the same span and against the same level the command aimed
        // at.
        const QRegularExpressionMatch got =
            QRegularExpression(QStringLiteral("over (\\d+)-(\\d+) Hz, target level ([-0-9.]+) dB"))
                .match(r.out);
        QVERIFY2(got.hasMatch(), qPrintable(r.out));
        double worst = 0, rms = 0;
        Measurement flat;
        QVERIFY(TargetCurve::builtIn(QStringLiteral("flat"), &flat));
        MatchRange range;
        range.lo = got.captured(1).toDouble();
        range.hi = got.captured(2).toDouble();
        range.level = got.captured(3).toDouble();
        // Calculated from the bands the amplifier now holds, not from the figures the command
        // printed. The measurement gets the variable smoothing first, so that narrow ripples do
        // not decide the result.
        QVERIFY(EqMatch::deviation(smoothed(m, Smoothing{Smoothing::kVariable}), flat,
                                   unit.amp().param().chn[0], range, &worst, &rms));
        QVERIFY2(worst <= 1.0 && rms <= 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(worst).arg(rms)));

        // Export and import through the amplifier, both formats: what comes back is what went.
        for (const char *format : {"rew", "apo"}) {
            const QString file = tempPath(dir, "ch1.txt");
            QCOMPARE(ctl(unit.device(),
                         {QStringLiteral("eq"), QStringLiteral("export"), QStringLiteral("1"), file,
                          QStringLiteral("--format"), QString::fromLatin1(format)})
                         .code,
                     0);
            // A copy of output 1 to compare with. The import goes to output 2, so the round trip
            // is seen on a channel that did not have these bands before.
            const gcsx_chn sent = unit.amp().param().chn[0];
            QCOMPARE(ctl(unit.device(), {QStringLiteral("eq"), QStringLiteral("import"),
                                         QStringLiteral("2"), file})
                         .code,
                     0);
            // The same bands (in frequency order) and crossovers.
            auto sorted = [](const gcsx_chn &c) {
                // A file may list the bands in another order than the amplifier, so both sides are
                // sorted by frequency before their bytes are compared. The stable sort keeps bands
                // of equal frequency in the order they had.
                std::vector<paramfilter> b(c.filter, c.filter + kEqBands);
                std::stable_sort(
                    b.begin(), b.end(),
                    [](const paramfilter &x, const paramfilter &y) { return x.freq < y.freq; });
                return QByteArray(reinterpret_cast<const char *>(b.data()),
                                  int(b.size() * sizeof(paramfilter)));
            };
            const gcsx_chn got = unit.amp().param().chn[1];
            QCOMPARE(sorted(got), sorted(sent));
            // Takes in two filters in a row, starting at the high-pass.
            QVERIFY(std::memcmp(&got.filter[kHpfIndex], &sent.filter[kHpfIndex],
                                2 * sizeof(paramfilter)) == 0);
        }
        const QString bad = tempPath(dir, "bad.txt");
        // The first line is usable and the second is a low shelf without a counterpart among the
        // bands. By default one such line stops the whole import with nothing sent; with --accept
        // the usable line goes through, which the 100 Hz in band 1 confirms.
        writeAll(bad,
                 "Filter 1: ON PK Fc 100 Hz Gain 3 dB Q 1\nFilter 2: ON LS Fc 60 Hz Gain 4 dB\n");
        const uint64_t before = unit.writes();
        r = ctl(unit.device(),
                {QStringLiteral("eq"), QStringLiteral("import"), QStringLiteral("3"), bad});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("line 2: filter type LS")));
        QCOMPARE(unit.writes(), before);
        QCOMPARE(ctl(unit.device(), {QStringLiteral("eq"), QStringLiteral("import"),
                                     QStringLiteral("3"), bad, QStringLiteral("--accept")})
                     .code,
                 0);
        QCOMPARE(unit.amp().param().chn[2].filter[0].freq, 100.0f);
    }

    // The match says what it did (the deviation before, the bands used, the cancellations it
    // left alone), and a channel in a Link EQ group takes the bands with its group, as a band
    // edit in the window does.
    void matchReportsAndFollowsLinks()
    {
        QTemporaryDir dir;
        Unit unit;
        const QString meas = tempPath(dir, "car.txt");
        QByteArray text;
        for (double f = 15; f < 22000; f *= std::exp2(1.0 / 48)) {
            // A narrow 20 dB dip at 500 Hz and an ordinary 6 dB peak at 2 kHz. The dip is the sort
            // of hole a cancellation leaves, which boosting does not fill, so the match has to
            // report it and work on the peak.
            const double db = 80 + magnitudeDb(peakingBiquad(500, -20, 10), f, peakingRate(500)) +
                              magnitudeDb(peakingBiquad(2000, 6, 2), f, peakingRate(2000));
            text += QByteArray::number(f, 'f', 3) + '\t' + QByteArray::number(db, 'f', 3) + '\n';
        }
        writeAll(meas, text);
        // The window's link file: channels 1 and 2 in Link EQ group 1.
        const QString links =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KELT/AMP/config.dat");
        // The path is below the XDG_CONFIG_HOME of this process. The child inherits the variable
        // unchanged and so reads the same file.
        QVERIFY(QDir().mkpath(QFileInfo(links).path()));
        QByteArray image(LinkConfig::kBytes, '\0');
        // The entries of the two channels lie four bytes apart. Those of the other channels stay
        // 0, so channel 3 is in no group and has to remain untouched.
        image[96] = image[100] = 1;
        writeAll(links, image);
        const gcsx_chn third = unit.amp().param().chn[2];

        const Result r = ctl(unit.device(), {QStringLiteral("match"), QStringLiteral("1"), meas});
        // Removed before the first check, since a failing check leaves the function and the link
        // file would then affect the matches of later tests.
        QFile::remove(links);
        QCOMPARE(r.code, 0);
        for (const QString &line : {QStringLiteral("before: max "), QStringLiteral(" of 31\n"),
                                    QStringLiteral("left alone: a cancellation\n"),
                                    QStringLiteral("also on Ch 2 (Link EQ)\n")})
            QVERIFY2(r.out.contains(line), qPrintable(r.out));
        // Any frequency from 490 to 509 Hz is accepted, because the dip is reported where the
        // measured points and the smoothing place it, not necessarily at exactly 500 Hz.
        QVERIFY2(
            QRegularExpression(QStringLiteral("dip at (49\\d|50\\d) Hz")).match(r.out).hasMatch(),
            qPrintable(r.out));
        // References into the live record, read after the command has ended. Channel 2 was not
        // named on the command line and has to hold the same bands as channel 1.
        const gcsx_chn &one = unit.amp().param().chn[0], &two = unit.amp().param().chn[1];
        for (int b = 0; b < kEqBands; ++b) {
            QCOMPARE(two.filter[b].freq, one.filter[b].freq);
            QCOMPARE(two.filter[b].G, one.filter[b].G);
            QCOMPARE(two.filter[b].Q, one.filter[b].Q);
        }
        QVERIFY(std::memcmp(&unit.amp().param().chn[2], &third, sizeof third) == 0);
    }

    // An Equalizer APO file with sections: the chosen channel's lines alone count (its skipped
    // lines, its preamp); a channel the file does not name changes nothing.
    void eqImportChoosesItsChannel()
    {
        QTemporaryDir dir;
        Unit unit;
        const QString apo = tempPath(dir, "apo.txt");
        // Two sections with different preamps and frequencies, so the result shows which one was
        // used. The shelf that cannot be imported is in the section for L only.
        writeAll(apo, "Channel: R\nPreamp: -2 dB\nFilter: ON PK Fc 300 Hz Gain 2 dB Q 1\n"
                      "Channel: L\nPreamp: -6 dB\nFilter: ON PK Fc 100 Hz Gain -3 dB Q 1\n"
                      "Filter: ON LS Fc 50 Hz Gain 3 dB\n");
        const uint64_t before = unit.writes();
        // The file names neither of these, and "all" must not be taken as permission to use every
        // section.
        for (const char *missing : {"C", "all"}) {
            const Result r = ctl(
                unit.device(), {QStringLiteral("eq"), QStringLiteral("import"), QStringLiteral("1"),
                                apo, QStringLiteral("--apo-channel"), QLatin1String(missing)});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QStringLiteral("no filters for channel")), qPrintable(r.err));
            QCOMPARE(unit.writes(), before);
        }
        Result r =
            ctl(unit.device(), {QStringLiteral("eq"), QStringLiteral("import"), QStringLiteral("1"),
                                apo, QStringLiteral("--apo-channel"), QStringLiteral("R")});
        // Succeeds although the file contains a shelf, because the shelf belongs to L. The last
        // run chooses L and is refused for that very line.
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("preamp of -2 dB")), qPrintable(r.out));
        QCOMPARE(unit.amp().param().chn[0].filter[0].freq, 300.0f);
        r = ctl(unit.device(), {QStringLiteral("eq"), QStringLiteral("import"), QStringLiteral("2"),
                                apo, QStringLiteral("--apo-channel"), QStringLiteral("L")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("LS")));
    }

    // measure on the demo amplifier and its virtual car: a response file per output that the
    // measurement reader takes back, one line per output; a car file that is wrong and a
    // virtual car without the demo amplifier are said as such. Without sound hardware the real
    // devices say so.
    void measureOnTheVirtualCar()
    {
        QTemporaryDir dir;
        // A flat microphone whose file names its own sensitivity figure: said, not applied.
        const QString cal = tempPath(dir, "umik.txt");
        // 0 dB from 10 Hz to 24 kHz: the file changes no level, so what it contributes here is its
        // header. The factor -1.378 is printed rounded to -1.38.
        writeAll(cal, "\"Sens Factor =-1.378dB, SERNO: 7001234\"\n10 0\n24000 0\n");
        Result r = ctl(QStringLiteral("demo"),
                       {QStringLiteral("measure"), QStringLiteral("1"), QStringLiteral("--out"),
                        dir.path(), QStringLiteral("--cal"), cal});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("microphone: umik.txt (serial 7001234) says Sens "
                                                 "Factor -1.38 dB")),
                 qPrintable(r.out));
        // Drops the line about the microphone, so that the checks below can look at the start of
        // the remaining text.
        r.out = r.out.section(QLatin1Char('\n'), 1);
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^output 1: arrival \\d+\\.\\d{3} ms, snr \\d+\\.\\d dB$"),
                     QRegularExpression::MultilineOption)
                     .match(r.out)
                     .hasMatch(),
                 qPrintable(r.out));
        // The loopback is found, and where it was is said once.
        QVERIFY(
            r.out.startsWith(QStringLiteral("timing: the loopback, on either recording channel;")));
        QCOMPARE(r.out.count(QStringLiteral("timing: the loopback is on recording channel 2, the "
                                            "microphone on 1\n")),
                 1);
        Measurement m;
        QString error;
        QVERIFY2(
            MeasurementReader::readFile(dir.filePath(QStringLiteral("output-1.txt")), &m, &error),
            qPrintable(error));
        // Besides the number of points, the phase has to be there for each frequency: a response
        // without it could not be used for sums.
        QVERIFY(m.freq.size() > 400 && m.phase.size() == m.freq.size());

        // Output 7 hears only its own input in the demo tune: the measurement routes the sweep's
        // input to it for its take.
        r = ctl(QStringLiteral("demo"), {QStringLiteral("measure"), QStringLiteral("2"),
                                         QStringLiteral("7"), QStringLiteral("--out"), dir.path()});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("\noutput 2: arrival ")) &&
                     r.out.contains(QStringLiteral("\noutput 7: arrival ")),
                 qPrintable(r.out + r.err));

        // An acoustic reference: output 3 (a mid) plays first, output 1's arrival is after it.
        r = ctl(QStringLiteral("demo"),
                {QStringLiteral("measure"), QStringLiteral("1"), QStringLiteral("--timing"),
                 QStringLiteral("acoustic:3"), QStringLiteral("--out"), dir.path()});
        // Success covers two sweeps, since the reference on output 3 plays before output 1 does.
        // The arrival of output 1 must still be reported as its own line.
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("timing: acoustic reference on output 3")) &&
                     r.out.contains(QStringLiteral("\noutput 1: arrival ")),
                 qPrintable(r.out + r.err));
        // A tweeter or a subwoofer does not play the reference, nor does a tweeter without its
        // high-pass play any sweep: refused before anything plays.
        const struct {
            QStringList args;
            const char *why;
        } refused[] = {
            {{QStringLiteral("3"), QStringLiteral("--timing"), QStringLiteral("acoustic:1")},
             "output 1 is a tweeter and must not play the timing reference"},
            {{QStringLiteral("3"), QStringLiteral("--timing"), QStringLiteral("acoustic:7")},
             "output 7 is a subwoofer and does not play the timing reference's band"},
        };
        // Each case puts its arguments behind the word measure. Exit code 2 marks a refusal,
        // unlike the silent output further down, which is noticed after the sweep and gives 1.
        for (const auto &c : refused) {
            r = ctl(QStringLiteral("demo"), QStringList{QStringLiteral("measure")} + c.args);
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QLatin1String(c.why)), qPrintable(r.err));
        }

        // An output with no speaker behind it is named once, with why.
        r = ctl(QStringLiteral("demo"),
                {QStringLiteral("measure"), QStringLiteral("11"), QStringLiteral("--out"),
                 dir.path(), QStringLiteral("--sweep-seconds"), QStringLiteral("1")});
        // Whether a speaker is connected shows only once the sweep has been played, so this is a
        // failed run and not a mistake in the arguments.
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.err.contains(QStringLiteral("output 11 was not heard: is a speaker connected?")) &&
                !r.err.contains(QStringLiteral("output 11: output 11")),
            qPrintable(r.err));

        const QString car = tempPath(dir, "car.json");
        // Correct JSON with one field the car file does not know. The message has to say where it
        // is, by file, list entry and field name.
        writeAll(car, R"({"speakers": [{"output": 1, "distance_m": 1, "wheels": 4}]})");
        r = ctl(QStringLiteral("demo"),
                {QStringLiteral("measure"), QStringLiteral("1"), QStringLiteral("--car"), car});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("car.json: speakers[0]: unknown field \"wheels\"")),
                 qPrintable(r.err));
        // Asks for virtual sound without naming the demo amplifier, and there is then no virtual
        // car to play through.
        r = ctl(QString(), {QStringLiteral("measure"), QStringLiteral("1"),
                            QStringLiteral("--audio"), QStringLiteral("virtual")});
        QCOMPARE(r.code, 2);
        QVERIFY(
            r.err.contains(QStringLiteral("the virtual car plays through a virtual amplifier")));

        r = ctl(QString(), {QStringLiteral("audio"), QStringLiteral("devices")});
        // Both outcomes are right, as the test machine may or may not have sound hardware. With
        // exit code 1 the message has to be exactly this one.
        QVERIFY2(r.code == 0 ||
                     (r.code == 1 &&
                      r.err.trimmed() == QStringLiteral("norva-ctl: no audio device found")),
                 qPrintable(r.err));
        // A rate the virtual car does not run at, or none a sweep is played at.
        r = ctl(QStringLiteral("demo"), {QStringLiteral("measure"), QStringLiteral("1"),
                                         QStringLiteral("--rate"), QStringLiteral("44100")});
        // 44100 is a rate sweeps can be played at, though not in the virtual car. 12345 below is a
        // rate no sweep is played at. The two mistakes get different messages.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("the virtual car runs at 48000 Hz")),
                 qPrintable(r.err));
        r = ctl(QStringLiteral("demo"), {QStringLiteral("measure"), QStringLiteral("1"),
                                         QStringLiteral("--rate"), QStringLiteral("12345")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--rate: 44100, 48000, 88200 or 96000")),
                 qPrintable(r.err));
        // --audio real is the machine's devices whatever the amplifier, the demo one too.
        r = ctl(QStringLiteral("demo"), {QStringLiteral("audio"), QStringLiteral("devices"),
                                         QStringLiteral("--audio"), QStringLiteral("real")});
        QVERIFY2(!r.out.contains(QStringLiteral("virtual car")), qPrintable(r.out));
        QVERIFY2(r.code == 0 ||
                     (r.code == 1 &&
                      r.err.trimmed() == QStringLiteral("norva-ctl: no audio device found")),
                 qPrintable(r.err));
    }

    // measure --sum: a crossover checked from a terminal, as tried with its second output
    // turned over and delayed, nothing sent; a pair not measured is refused before anything
    // plays.
    void sumFromATerminal()
    {
        QTemporaryDir dir;
        // Ends with the option --sum, so each argument list added to it begins with that option's
        // value. The outputs measured are 1 and 3, which makes 1,4 a pair with one output not
        // measured.
        const QStringList measure{
            QStringLiteral("measure"), QStringLiteral("1"), QStringLiteral("3"),
            QStringLiteral("--out"),   dir.path(),          QStringLiteral("--sum")};
        const struct {
            QStringList args;
            const char *why;
        } refused[] = {
            {{QStringLiteral("1,4")}, "--sum 1,4: both outputs must be measured"},
            {{QStringLiteral("1,1")}, "--sum: two outputs measured, as 1,3"},
            {{QStringLiteral("1,3"), QStringLiteral("--sum-delay"), QStringLiteral("11")},
             "--sum-delay: 0 to 10 ms"},
        };
        for (const auto &c : refused) {
            const Result r = ctl(QStringLiteral("demo"), measure + c.args);
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QLatin1String(c.why)), qPrintable(r.err));
        }
        const Result r =
            ctl(QStringLiteral("demo"),
                measure + QStringList{QStringLiteral("1,3"), QStringLiteral("--sum-invert"),
                                      QStringLiteral("--sum-delay"), QStringLiteral("0.5")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Captures 1 and 2 are the worst and mean figure for the crossover as it stands, 3 and 4
        // the same for output 3 delayed by 0.5 ms and inverted.
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("sum 1\\+3: where they meet \\(\\d+-\\d+ Hz\\) "
                               "([\\d.]+) dB worst, ([\\d.]+) dB mean from the two in "
                               "phase; with output 3 at 0.50 ms, inverted: ([\\d.]+) dB "
                               "worst, ([\\d.]+) dB mean\n"))
                .match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(r.out));
        // If both pairs were equal, the trial settings would have been printed without being
        // applied to the calculation.
        QVERIFY(m.captured(1) != m.captured(3) || m.captured(2) != m.captured(4));
        // The trial is worked out from the measurements and not sent. The output offers the
        // commands that would make it real, with the inversion expressed as a phase of 180.
        QVERIFY2(r.out.contains(QStringLiteral("  to send it: norva-ctl set channel 3 delay 0.50; "
                                               "norva-ctl set channel 3 phase 180\n")),
                 qPrintable(r.out));
        Measurement sum;
        QString why;
        QVERIFY2(
            MeasurementReader::readFile(dir.filePath(QStringLiteral("sum-1-3.txt")), &sum, &why),
            qPrintable(why));
        // The sum is written as a measurement file of its own, complete with phase.
        QVERIFY(sum.phase.size() == sum.freq.size() && sum.freq.size() > 100);
    }

    // Through norva-sim's socket the virtual car renders from what the simulator holds: an
    // output turned down 10 dB there measures 10 dB lower, and every mute is back afterwards.
    void measureThroughTheSimulator()
    {
        QTemporaryDir dir;
        Unit unit;
        // Measures output 1 into a folder of its own and returns its mean level. A QVERIFY cannot
        // be used here, as it returns without a value. A failure is therefore only printed, and
        // the missing response then upsets the comparison in the test.
        auto level = [&](const char *name, const QStringList &more = {}) {
            const Result r =
                ctl(unit.device(),
                    QStringList{QStringLiteral("measure"), QStringLiteral("1"),
                                QStringLiteral("--out"), dir.filePath(QLatin1String(name))} +
                        more);
            Measurement m;
            QString error;
            if (r.code != 0 ||
                !MeasurementReader::readFile(
                    dir.filePath(QLatin1String(name) + QStringLiteral("/output-1.txt")), &m,
                    &error))
                qWarning("%s%s", qPrintable(r.err), qPrintable(error));
            double sum = 0;
            int n = 0;
            // Steps of 10 percent from 500 Hz to 5 kHz, 25 points in all. A mean over a whole
            // decade is steadier than the level at one frequency.
            for (double f = 500; f <= 5000; f *= 1.1, ++n)
                sum += m.dbAt(f);
            return n ? sum / n : 0.0;
        };
        const gcsx_param before = unit.amp().param();
        const double loud = level("a");
        // Changed directly in the simulator, behind the back of the command. The measured level
        // follows only if the virtual car renders from the state held there.
        unit.amp().param().chn[0].volOut -= 10;
        const double quiet = level("b");
        QVERIFY2(std::fabs(loud - quiet - 10) < 0.2,
                 qPrintable(QStringLiteral("%1 %2").arg(loud).arg(quiet)));
        // The microphone's calibration is taken out, its sensitivity makes the levels SPL.
        const QString cal = tempPath(dir, "mic.cal");
        writeAll(cal, "\"Sens Factor =.5dB, SERNO: 7001234\"\n10 3\n30000 3\n");
        const double calibrated =
            level("c", {QStringLiteral("--cal"), cal, QStringLiteral("--mic-sensitivity"),
                        QStringLiteral("-40")});
        // The calibration file says 3 dB throughout, which is subtracted. A sensitivity of -40
        // dBFS at 94 dB SPL adds 94 + 40 = 134 dB, so the result lies 131 dB above the
        // uncalibrated one. The file's own factor of .5 dB must not enter into it.
        QVERIFY2(std::fabs(calibrated - (quiet - 3 + 94 + 40)) < 0.2,
                 qPrintable(QString::number(calibrated)));
        // A take the microphone barely hears is played again louder, up to the ceiling; the
        // levels stay comparable whatever the sweep was played at.
        unit.amp().param().chn[0].volOut -= 25;
        const double faint = level("d", {QStringLiteral("--max-level"), QStringLiteral("-20")});
        // The volume is another 25 dB lower. The sweep was played louder to make up for it, and
        // that gain has to be taken out of the result again for the difference to be 25 dB.
        QVERIFY2(std::fabs(quiet - faint - 25) < 0.5, qPrintable(QString::number(faint)));
        // The file records the level of the sweep actually used, which here is the ceiling given
        // by --max-level.
        QVERIFY(readAll(dir.filePath(QStringLiteral("d/output-1.txt")))
                    .contains("sweep at -20.0 dBFS"));
        const Result above =
            ctl(unit.device(),
                {QStringLiteral("measure"), QStringLiteral("1"), QStringLiteral("--level"),
                 QStringLiteral("-10"), QStringLiteral("--max-level"), QStringLiteral("-20")});
        QCOMPARE(above.code, 2);
        QVERIFY2(above.err.contains(QStringLiteral("lies above --max-level")),
                 qPrintable(above.err));
        // Compares the mutes alone with the copy taken at the start, since the volume of output 1
        // was changed by the test itself.
        for (int ci = 0; ci < kChannels; ++ci)
            QCOMPARE(unit.amp().param().chn[ci].enable, before.chn[ci].enable);
        // A tweeter whose high-pass is off plays no sweep.
        unit.amp().param().chn[0].name_type = 3; // FL TW
        // A slope of 0 switches the high-pass off. Both this and the name are set in the
        // simulator, so the command has to learn them by reading the unit before it plays.
        unit.amp().param().chn[0].filter[kHpfIndex].enable = 0;
        const uint64_t writes = unit.writes();
        const Result tweeter = ctl(unit.device(), {QStringLiteral("measure"), QStringLiteral("1")});
        QCOMPARE(tweeter.code, 2);
        QVERIFY2(tweeter.err.contains(QStringLiteral("output 1 is a tweeter without a high-pass")),
                 qPrintable(tweeter.err));
        QCOMPARE(unit.writes(), writes);
    }

    // Ctrl+C, a kill, a closed terminal, at the solo, mid-take or once the tune was sent: the
    // program gives everything back before it ends. Killed outright, it leaves a journal: a
    // command that only reads names what the amplifier was left holding, and recover (or the
    // next command that writes) gives it back. Either way the amplifier ends as it was, byte
    // for byte.
    void interruptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QStringList>("then"); // after a kill -9: what gives it back
        // The sweeps are cut to 1 s to keep the runs short. Tune runs without alignment here,
        // because the test recognises its sending by the EQ bands and volumes alone.
        const QStringList measure = words({"measure", "1", "2", "3", "--sweep-seconds", "1"});
        const QStringList tune =
            words({"tune", "--outputs", "3,4", "--sweep-seconds", "1", "--no-align"});
        QTest::newRow("measure, SIGINT at the solo")
            << measure << int(SIGINT) << "solo" << QStringList();
        QTest::newRow("measure, SIGHUP mid-take")
            << measure << int(SIGHUP) << "take" << QStringList();
        QTest::newRow("measure, kill -9 mid-take")
            << measure << int(SIGKILL) << "take" << words({"recover"});
        QTest::newRow("tune, SIGTERM mid-take") << tune << int(SIGTERM) << "take" << QStringList();
        QTest::newRow("tune, SIGINT once sent") << tune << int(SIGINT) << "sent" << QStringList();
        // Here no recover is called: the next command that writes, an ordinary measurement, has to
        // give back what the killed tune left before it does its own work.
        QTest::newRow("tune, kill -9 once sent")
            << tune << int(SIGKILL) << "sent" << words({"measure", "1", "--sweep-seconds", "1"});
    }

    void interruptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, signal);
        QFETCH(QString, when);
        QFETCH(QStringList, then);
        QTemporaryDir dir;
        Unit unit;
        // Loads real settings into the unit, so that giving them back wrongly would show. A unit
        // with default settings could look restored by accident.
        applyDemoTuning(unit.amp());
        const gcsx_param before = unit.amp().heldParam();
        // Compares the bytes, not the values: a setting that came back slightly rounded would
        // count as different.
        auto same = [&before](const gcsx_param &p) {
            return std::memcmp(&p, &before, sizeof before) == 0;
        };
        // A change in any output's mute is the sign that the command has begun to isolate one for
        // its sweep.
        auto soloed = [&before](const gcsx_param &p) {
            for (int ci = 0; ci < kChannels; ++ci)
                if (p.chn[ci].enable != before.chn[ci].enable)
                    return true;
            return false;
        };
        // Looks at bands and volumes and leaves out the mutes, so the muting during tune's own
        // sweeps is not mistaken for the sending of the result.
        auto sent = [&before](const gcsx_param &p) {
            for (int ci = 0; ci < kChannels; ++ci)
                if (std::memcmp(p.chn[ci].filter, before.chn[ci].filter,
                                sizeof(paramfilter) * kEqBands) != 0 ||
                    p.chn[ci].volOut != before.chn[ci].volOut)
                    return true;
            return false;
        };
        // The process is run by hand because the test has to watch the amplifier while the command
        // works and then send it a signal, which ctl() gives no chance to do.
        QProcess p;
        prepare(p, unit.device());
        // The measuring runs are given no --out, so the working directory is put inside the
        // temporary folder.
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(NORVA_CTL_PATH), args);
        QVERIFY(p.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        auto reached = [&] {
            const gcsx_param now = unit.amp().heldParam();
            return when == QLatin1String("sent") ? sent(now) : soloed(now);
        };
        // Polls every 2 ms so that the signal follows closely on the change. It gives up when the
        // program has ended by itself or after 90 s, and the check behind the loop then prints the
        // program's errors.
        while (!reached() && p.state() == QProcess::Running && clock.elapsed() < 90000)
            QThread::msleep(2);
        QVERIFY2(reached(), qPrintable(QString::fromUtf8(p.readAllStandardError())));
        if (when == QLatin1String("take"))
            QThread::msleep(400); // the sweep plays
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The journal folder lies in the data folder that all tests share, so a journal left by
        // another test would show up here as well.
        auto journalKept = [] {
            return !QDir(dataHome() + QStringLiteral("/KELT/AMP/journal"))
                        .entryList({QStringLiteral("*.json")}, QDir::Files)
                        .isEmpty();
        };
        if (signal != SIGKILL) {
            // A normal exit shows that the program caught the signal and ended on its own after
            // giving the settings back. The code follows the convention of shells: 130 for SIGINT,
            // 129 for SIGHUP, 143 for SIGTERM.
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 128 + signal);
        } else {
            // SIGKILL cannot be caught, so the amplifier must still be altered at this point and
            // the journal must exist. Without this check the recovery below might have had nothing
            // to do.
            QVERIFY(!same(unit.amp().heldParam()));
            QVERIFY(journalKept());
            // A command that only reads says so and changes nothing.
            const Result info = ctl(unit.device(), {QStringLiteral("info")});
            QCOMPARE(info.code, 0);
            QVERIFY2(info.err.contains(QStringLiteral("on this amplifier was interrupted: ")),
                     qPrintable(info.err));
            // Checked again after info: reporting an interrupted run must not change the
            // amplifier.
            QVERIFY(!same(unit.amp().heldParam()));
            // The measurement writes files, so it is sent to the temporary folder. The folder's
            // path is not known when the table of rows is built.
            if (then.first() == QLatin1String("measure"))
                then << QStringLiteral("--out") << dir.path();
            const Result r = ctl(unit.device(), then);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral(": giving it back")), qPrintable(r.err));
        }
        QVERIFY2(same(unit.amp().heldParam()), qPrintable(err));
        // Once the settings are back the journal has to be gone, or the next command would give
        // them back a second time over newer changes.
        QVERIFY(!journalKept());
        QCOMPARE(ctl(unit.device(), {QStringLiteral("recover")}).out,
                 QStringLiteral("nothing to give back\n"));
    }

    // A measurement through an output holds its crossovers and EQ: the file says so, and
    // match takes exactly that out again, as the window does with its own measurements, so
    // the crossovers do not count twice. The bands sent are the window's.
    void measureThenMatch()
    {
        QTemporaryDir dir;
        Unit unit;
        applyDemoTuning(unit.amp());
        Result r = ctl(unit.device(),
                       {QStringLiteral("measure"), QStringLiteral("3"), QStringLiteral("--out"),
                        dir.path(), QStringLiteral("--sweep-seconds"), QStringLiteral("1")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString file = dir.filePath(QStringLiteral("output-3.txt"));
        // The file records the processing the sweep went through, in words for the reader. The
        // volume of -2.0 dB is the demo tune's for output 3.
        QVERIFY(readAll(file).contains("\n* Through output 3 of the amplifier, its processing "
                                       "included (volume -2.0 dB"));
        Measurement raw, flat;
        QString error;
        QVERIFY2(MeasurementReader::readFile(file, &raw, &error), qPrintable(error));
        QVERIFY(TargetCurve::builtIn(QStringLiteral("flat"), &flat));
        // Copied before the match, which changes the channel's bands. The expected result has to
        // start from the settings that were active during the measurement.
        const gcsx_chn channel = unit.amp().heldParam().chn[2];
        // Computes what the window would do: take the channel's filters and volume out of the
        // response, then match the rest to a flat target with the default options.
        const MatchResult window = EqMatch::match(
            EqMatch::unprocessed(raw, channel, channel.volOut), flat, channel, MatchOptions());
        QVERIFY2(window.ok, qPrintable(window.error));
        r = ctl(unit.device(), {QStringLiteral("match"), QStringLiteral("3"), file});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("processing recorded in the file")),
                 qPrintable(r.err));
        const gcsx_chn held = unit.amp().heldParam().chn[2];
        for (int b = 0; b < kEqBands; ++b) {
            // The command worked from the text file and sent its result to the unit, so small
            // differences in frequency, gain and Q are allowed. Whether a band is on has to agree
            // exactly.
            QCOMPARE(held.filter[b].enable, window.bands[size_t(b)].enable);
            QVERIFY(std::fabs(held.filter[b].freq - window.bands[size_t(b)].freq) < 0.5f);
            QVERIFY(std::fabs(held.filter[b].G - window.bands[size_t(b)].G) < 0.05f);
            QVERIFY(std::fabs(held.filter[b].Q - window.bands[size_t(b)].Q) < 0.05f);
        }
        // A damaged record is refused, not ignored.
        QByteArray text = readAll(file);
        // Puts two characters in front of the stored record and leaves its tag in place. The
        // record is then found but cannot be read, which must not be treated like a file without
        // one.
        text.replace("* NORVA processing: ", "* NORVA processing: !!");
        writeAll(file, text);
        r = ctl(unit.device(), {QStringLiteral("match"), QStringLiteral("3"), file});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("record of the output's processing is damaged")),
                 qPrintable(r.err));
    }

    // Links planted where the program keeps its own files: the settings file is replaced by a
    // regular one before anything writes it, a linked backups folder is refused (a file error,
    // exit 2) and never followed; whatever the links point to is untouched.
    void plantedLinks()
    {
        QTemporaryDir elsewhere;
        const QString target = tempPath(elsewhere, "precious.conf");
        // The contents are known, so a write that went through the link would show.
        writeAll(target, "precious\n");
        const QString settings =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KELT/AMP.conf");
        QDir().mkpath(QFileInfo(settings).path());
        // Other runs may have left a settings file here, and the link can be made only where no
        // file of that name exists.
        QFile::remove(settings);
        QVERIFY(QFile::link(target, settings));
        Unit unit;
        unit.amp().slot(1).chn[0].volOut = -31.0f;
        unit.amp().param().scene_mask = 1u << 1;
        const QString amx = tempPath(elsewhere, "car.amx");
        Result r = ctl(unit.device(), {QStringLiteral("backup"), amx});
        QCOMPARE(r.code, 0);
        // The backup itself succeeds. The replaced link is reported on the error stream, apart
        // from the command's normal output.
        QVERIFY2(r.err.contains(QStringLiteral("AMP.conf was a link: it is replaced by a regular "
                                               "file")),
                 qPrintable(r.err));
        QVERIFY(!QFileInfo(settings).isSymLink());
        QCOMPARE(readAll(target), QByteArray("precious\n"));

        const QString backups = dataHome() + QStringLiteral("/KELT/AMP/backups");
        // A folder named like a dated backup, in the place the link will point to. It has to
        // survive, whatever the command does with its backups.
        const QString kept = elsewhere.filePath(QStringLiteral("2020-01-01_00-00-00"));
        QVERIFY(QDir().mkpath(kept));
        // Earlier tests made backups in the shared data folder. Their folder has to go before the
        // link can take its name.
        QDir(backups).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(backups).path()));
        QVERIFY(QFile::link(elsewhere.path(), backups));
        const uint64_t writes = unit.writes();
        r = ctl(unit.device(), {QStringLiteral("restore"), amx});
        // Only the link is removed, not what it points to. It happens ahead of the checks, so that
        // a failure does not leave the link for the next test.
        QFile::remove(backups);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("backups is a link, not a folder of backups")),
                 qPrintable(r.err));
        // Restore saves what the amplifier holds before it changes anything. When that is
        // impossible it must stop without a write.
        QCOMPARE(unit.writes(), writes);
        QVERIFY(QFileInfo(kept).isDir());
        // The three entries are the precious file, the backup made above and the dated folder. A
        // fourth would have been written through the link.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                 3);
    }

    // The tune's levels only ever cut: no output ends louder than before, whatever its volume,
    // and the report shows each output's level before and after.
    void tuneNeverRaisesALevel_data()
    {
        // NaN serves as the mark for "leave the volumes as they are", since any ordinary number is
        // a possible volume. It is tested with isnan because NaN does not compare equal to itself.
        QTest::addColumn<float>("volume"); // every output's, or NaN: the demo tune's own
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("the demo tune as it is") << std::nanf("") << words({"--no-eq"});
        // With the outputs at -20 dB there is much room upwards, so a levelling that raised the
        // quiet outputs instead of cutting the loud ones would show.
        QTest::newRow("every output at -20 dB") << -20.0f << words({"--no-eq"});
        QTest::newRow("EQ and levels") << std::nanf("") << QStringList();
        QTest::newRow("EQ alone") << std::nanf("") << words({"--no-levels"});
    }

    void tuneNeverRaisesALevel()
    {
        QFETCH(float, volume);
        QFETCH(QStringList, steps);
        Unit unit;
        applyDemoTuning(unit.amp());
        if (!std::isnan(volume))
            for (gcsx_chn &c : unit.amp().param().chn)
                c.volOut = volume;
        const gcsx_param before = unit.amp().heldParam();
        const Result r = ctl(
            unit.device(),
            words({"tune", "--outputs", "1,3,5,9", "--no-align", "--sweep-seconds", "1"}) + steps);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const gcsx_param after = unit.amp().heldParam();
        // Goes through all channels, not just the four that were tuned, so a change to an output
        // that was not asked for is noticed as well.
        for (int ci = 0; ci < kChannels; ++ci)
            QVERIFY2(after.chn[ci].volOut <= before.chn[ci].volOut,
                     qPrintable(QStringLiteral("output %1: %2 dB, was %3 dB")
                                    .arg(ci + 1)
                                    .arg(double(after.chn[ci].volOut))
                                    .arg(double(before.chn[ci].volOut))));
        QVERIFY2(r.out.contains(QStringLiteral("| Level before (dB) | Level set (dB) |")),
                 qPrintable(r.out));
        // A step not asked for is said so in the verdict, and shows "-" in the table.
        QStringList skipped{QStringLiteral("time alignment")};
        if (steps.contains(QStringLiteral("--no-levels")))
            skipped << QStringLiteral("levels");
        if (steps.contains(QStringLiteral("--no-eq")))
            skipped << QStringLiteral("EQ");
        QVERIFY2(r.out.contains(
                     QStringLiteral("(not asked for: %1)").arg(skipped.join(QStringLiteral(", ")))),
                 qPrintable(r.out));
        // The dash stands in the third cell of the row, for the alignment that was skipped.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\| 1 FL TW \\| [0-9.]+ \\| - \\|"),
                                    QRegularExpression::MultilineOption)
                     .match(r.out)
                     .hasMatch(),
                 qPrintable(r.out));
    }

    // align: delays from distances in cm or inches at a temperature, outputs without a
    // distance keep theirs, distances the amplifier cannot delay are refused with nothing sent.
    // tune: a dry run on two outputs writes its report and leaves the amplifier as it was.
    // rta for scripts: pink noise through the outputs named, their spectrum in the bands
    // asked for written as a measurement file, every mute given back; a resolution no
    // analyser offers is refused before anything plays.
    void rtaForScripts()
    {
        QTemporaryDir dir;
        Unit unit;
        applyDemoTuning(unit.amp());
        const gcsx_param before = unit.amp().param();
        const QString file = dir.filePath(QStringLiteral("rear.txt"));
        // 1/5 is a well-formed fraction but not one of the four widths offered.
        Result r = ctl(unit.device(), {QStringLiteral("rta"), QStringLiteral("9"),
                                       QStringLiteral("--resolution"), QStringLiteral("1/5")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--resolution: 1/3, 1/6, 1/12 or 1/24")),
                 qPrintable(r.err));
        r = ctl(unit.device(),
                {QStringLiteral("rta"), QStringLiteral("9"), QStringLiteral("--seconds"),
                 QStringLiteral("2"), QStringLiteral("--resolution"), QStringLiteral("1/3"),
                 QStringLiteral("--out"), file});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("periods averaged, written rear.txt")),
                 qPrintable(r.out));
        Measurement m;
        QString why;
        QVERIFY2(MeasurementReader::readFile(file, &m, &why), qPrintable(why));
        // Ten octaves of three bands each, with both ends counted, make 31. A few may be missing
        // at the edges of the range.
        QVERIFY(m.freq.size() >= 28 && m.freq.size() <= 31); // third-octave bands, 20 Hz-20 kHz
        // The rear speaker plays from 80 Hz: its bands there stand well above its lowest.
        QVERIFY2(m.dbAt(1000) > m.dbAt(25) + 20, qPrintable(QString::number(m.dbAt(1000))));
        // The noise plays through output 9 alone, so the others are muted for the time. This
        // checks that their states have come back.
        for (int ci = 0; ci < kChannels; ++ci)
            QCOMPARE(unit.amp().param().chn[ci].enable, before.chn[ci].enable);
        // With the microphone's sensitivity it reads dB SPL, as a sweep's response does.
        r = ctl(unit.device(),
                {QStringLiteral("rta"), QStringLiteral("9"), QStringLiteral("--seconds"),
                 QStringLiteral("2"), QStringLiteral("--resolution"), QStringLiteral("1/3"),
                 QStringLiteral("--mic-sensitivity"), QStringLiteral("-37"),
                 QStringLiteral("--out"), file});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        Measurement spl;
        QVERIFY2(MeasurementReader::readFile(file, &spl, &why), qPrintable(why));
        // The sensitivity of -37 dBFS at 94 dB SPL adds 94 + 37 = 131 dB. The two files come from
        // separate runs of noise, hence the tolerance.
        QVERIFY2(
            std::fabs(spl.dbAt(1000) - m.dbAt(1000) - 131.0) < 0.5,
            qPrintable(QStringLiteral("%1 dB SPL, %2 dB").arg(spl.dbAt(1000)).arg(m.dbAt(1000))));
    }

    void alignAndTune()
    {
        QTemporaryDir dir;
        Unit unit;
        applyDemoTuning(unit.amp());
        // Output 3 gets no distance in the commands below, so its delay has to stay at this value.
        const float kept = unit.amp().param().chn[2].delay;
        Result r = ctl(unit.device(),
                       {QStringLiteral("align"), QStringLiteral("1=100"), QStringLiteral("2=200")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("output 1: 2.91 ms")), qPrintable(r.out));
        // Output 1 is 100 cm nearer than output 2, and 1 m at 343.2 m/s takes 2.914 ms, rounded to
        // 2.91. The farthest output gets no delay and the nearer ones wait for it.
        QCOMPARE(unit.amp().param().chn[0].delay, 2.91f); // 1 m at 343.2 m/s
        QCOMPARE(unit.amp().param().chn[1].delay, 0.0f);
        QCOMPARE(unit.amp().param().chn[2].delay, kept);
        r = ctl(unit.device(),
                {QStringLiteral("align"), QStringLiteral("1=39.37"), QStringLiteral("2=78.74"),
                 QStringLiteral("--unit"), QStringLiteral("in"), QStringLiteral("--temperature"),
                 QStringLiteral("0")});
        QCOMPARE(r.code, 0);
        // 39.37 inches are 1 m. At 0 degrees the sound is slower, and 1 m at 331.3 m/s takes 3.018
        // ms, rounded to 3.02.
        QCOMPARE(unit.amp().param().chn[0].delay, 3.02f); // 1 m at 331.3 m/s
        const uint64_t writes = unit.writes();
        r = ctl(unit.device(),
                {QStringLiteral("align"), QStringLiteral("1=100"), QStringLiteral("2=460")});
        // 460 - 100 = 360 cm, which is 10.49 ms at 343.2 m/s. The amplifier offers at most 10 ms,
        // and the command refuses rather than sending the nearest possible delay.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("10.49 ms apart, more than the 10 ms")),
                 qPrintable(r.err));
        QCOMPARE(unit.writes(), writes);

        const gcsx_param held = unit.amp().param();
        const QString report = dir.filePath(QStringLiteral("tune.md"));
        r = ctl(unit.device(),
                {QStringLiteral("tune"), QStringLiteral("--outputs"), QStringLiteral("3,4"),
                 QStringLiteral("--dry-run"), QStringLiteral("--report"), report});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QByteArray md = readAll(report);
        QVERIFY2(md.contains("| 3 FL MR | ") && md.contains("| 4 FR MR | ") &&
                     !md.contains("| 1 FL TW | "),
                 md.constData());
        // Compares the channels byte for byte with the state before the dry run, which includes
        // the mutes used while measuring.
        QVERIFY(std::memcmp(unit.amp().param().chn, held.chn, sizeof held.chn) == 0);

        // The run itself, its measurements kept: each output before and after (its processing
        // recorded), the left/right pair as it sums, the whole system and the report.
        const QString out = dir.filePath(QStringLiteral("car"));
        r = ctl(unit.device(), {QStringLiteral("tune"), QStringLiteral("--outputs"),
                                QStringLiteral("3,4"), QStringLiteral("--sweep-seconds"),
                                QStringLiteral("1"), QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        for (const char *name : {"output-3-before.txt", "output-3-after.txt", "output-4-before.txt",
                                 "output-4-after.txt", "pair-3-4-after.txt", "system-after.txt"}) {
            Measurement m;
            QString why;
            QVERIFY2(MeasurementReader::readFile(QDir(out).filePath(QLatin1String(name)), &m, &why),
                     qPrintable(why));
        }
        QVERIFY(readAll(QDir(out).filePath(QStringLiteral("output-4-after.txt")))
                    .contains(MeasuredThrough::kTag));
        const QByteArray written = readAll(QDir(out).filePath(QStringLiteral("report.md")));
        QVERIFY2(written.contains("| 3 FL MR + 4 FR MR | "), written.constData());
        // The report in the folder and the one printed are the same text, so a script can use
        // either.
        QVERIFY(r.out.toUtf8().contains(written));
        // The folder opens again as the vehicle file: the same report, and as its tune the
        // scene the amplifier now holds.
        Vehicle opened;
        QString why;
        QVERIFY2(vehiclefile::open(out, &opened, &why), qPrintable(why));
        QCOMPARE(opened.report.toMarkdown().toUtf8(), written);
        // The folder's tune has to be the scene as the amplifier accepted it, down to the byte.
        QCOMPARE(opened.after, ampImage(&unit.amp().param()));
        // Shows that the run changed something. Otherwise a folder holding the same scene twice
        // would pass the check above.
        QVERIFY(opened.before != opened.after);

        // Hands-free at two microphone positions of a car that names them: each move said,
        // the report naming the positions; a count beyond what is offered refused first.
        QByteArray twoPlaces = CarModel::demoJson(false);
        // Inserts a list of positions into the demo car ahead of its speakers. Position 1 uses the
        // car as it is, while position 2 moves output 3 to a distance of 0.8 m. The replacement
        // looks for this exact text, so it depends on how demoJson writes it.
        twoPlaces.replace("\"speakers\": [",
                          R"("positions": [{"name": "centre"}, {"name": "left 15 cm", )"
                          R"("speakers": [{"output": 3, "distance_m": 0.8}]}], "speakers": [)");
        const QString carFile = dir.filePath(QStringLiteral("two.json"));
        QVERIFY(writeWholeFile(carFile, twoPlaces));
        r = ctl(unit.device(),
                {QStringLiteral("tune"), QStringLiteral("--positions"), QStringLiteral("17")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--positions: 1 to 16")), qPrintable(r.err));
        // A wait of 0 s makes the moves pass without anybody there, while the prompts are still
        // printed.
        r = ctl(unit.device(), {QStringLiteral("--car"), carFile, QStringLiteral("tune"),
                                QStringLiteral("--outputs"), QStringLiteral("3"),
                                QStringLiteral("--sweep-seconds"), QStringLiteral("1"),
                                QStringLiteral("--positions"), QStringLiteral("2"),
                                QStringLiteral("--positions-wait"), QStringLiteral("0")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(
            r.err.contains(QStringLiteral(
                "Move the microphone to position 2 (left 15 cm) of 2, then continue. (in 0 s)")) &&
                r.err.contains(QStringLiteral("put the microphone back at position 1 (centre)")),
            qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("- Microphone positions: 2 (centre, left 15 cm)")),
                 qPrintable(r.out));
        // A dry run measures nothing after the positions: the microphone stays where it is.
        r = ctl(unit.device(),
                {QStringLiteral("--car"), carFile, QStringLiteral("tune"),
                 QStringLiteral("--dry-run"), QStringLiteral("--outputs"), QStringLiteral("3"),
                 QStringLiteral("--sweep-seconds"), QStringLiteral("1"),
                 QStringLiteral("--positions"), QStringLiteral("2"),
                 QStringLiteral("--positions-wait"), QStringLiteral("0")});
        // The request to put the microphone back belongs to the measurement after the tune, which
        // a dry run does not make.
        QVERIFY2(r.code == 0 && !r.err.contains(QStringLiteral("put the microphone back")),
                 qPrintable(r.err));
        // measure at the two: a file per position, each as its place heard it, and their mean.
        const QString places = dir.filePath(QStringLiteral("places"));
        r = ctl(unit.device(), {QStringLiteral("--car"), carFile, QStringLiteral("measure"),
                                QStringLiteral("3"), QStringLiteral("--positions"),
                                QStringLiteral("2"), QStringLiteral("--positions-wait"),
                                QStringLiteral("0"), QStringLiteral("--out"), places});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QRegularExpression at(
            QStringLiteral("output 3: position (\\d), arrival ([\\d.]+) ms"));
        // Arrival by position number, taken from the printed lines. The size check afterwards
        // makes sure both positions were reported. Dividing 0.06 m by 0.343 m per millisecond
        // gives the expected difference of about 0.17 ms.
        std::map<int, double> arrival;
        for (auto it = at.globalMatch(r.out); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            arrival[m.captured(1).toInt()] = m.captured(2).toDouble();
        }
        // 6 cm nearer at the second: 0.17 ms earlier.
        QVERIFY2(arrival.size() == 2 && std::fabs(arrival[1] - arrival[2] - 0.06 / 0.343) < 0.02,
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("output 3: 2 positions, which differ by up to")),
                 qPrintable(r.out));
        for (const char *name :
             {"output-3-position-1.txt", "output-3-position-2.txt", "output-3.txt"}) {
            Measurement m;
            QString why;
            QVERIFY2(
                MeasurementReader::readFile(QDir(places).filePath(QLatin1String(name)), &m, &why),
                qPrintable(why));
        }
    }

    // copy: the parts asked for and nothing else reach the target output; mistakes in the
    // arguments are refused before anything is sent.
    void copyBetweenOutputs()
    {
        Unit unit;
        applyDemoTuning(unit.amp());
        // A reference to the unit's live channel. The values set through it make output 1 differ
        // from its neighbours in each part that copy can carry over.
        gcsx_chn &src = unit.amp().param().chn[0];
        src.filter[5] = paramfilter{1.0f, 500.0f, 4.5f, 2.0f, src.filter[5].type};
        src.filter[kHpfIndex].freq = 2500.0f;
        src.delay = 1.5f;
        src.volOut = -6.0f;
        // A copy of the target as it was, to show which of its settings survive.
        const gcsx_chn third = unit.amp().param().chn[2];
        Result r =
            ctl(unit.device(), {QStringLiteral("copy"), QStringLiteral("1"), QStringLiteral("3")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("copied Ch 1's EQ bands and crossovers to Ch 3")),
                 qPrintable(r.out));
        const gcsx_chn &held = unit.amp().param().chn[2];
        // kFilters takes in the EQ bands as well as the crossovers, the two parts that are copied
        // when no option is given.
        for (int f = 0; f < kFilters; ++f) {
            QCOMPARE(held.filter[f].freq, src.filter[f].freq);
            QCOMPARE(held.filter[f].G, src.filter[f].G);
            QCOMPARE(held.filter[f].Q, src.filter[f].Q);
            QCOMPARE(held.filter[f].enable, src.filter[f].enable);
        }
        // Delay, volume and name were not asked for. The source has a delay and volume of its own,
        // set above, so copying them by mistake would show.
        QCOMPARE(held.delay, third.delay);
        QCOMPARE(held.volOut, third.volOut);
        QCOMPARE(held.name_type, third.name_type);

        const gcsx_chn fourth = unit.amp().param().chn[3];
        r = ctl(unit.device(), {QStringLiteral("copy"), QStringLiteral("1"), QStringLiteral("4"),
                                QStringLiteral("--delay"), QStringLiteral("--volume")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(unit.amp().param().chn[3].delay, 1.5f);
        QCOMPARE(unit.amp().param().chn[3].volOut, -6.0f);
        // Naming parts replaces the default choice and does not add to it: with --delay and
        // --volume the filters stay as they were.
        QVERIFY(std::memcmp(unit.amp().param().chn[3].filter, fourth.filter,
                            sizeof fourth.filter) == 0);

        // Counted after the two successful copies, so the comparison at the end covers the refused
        // ones alone.
        const uint64_t writes = unit.writes();
        const struct {
            QStringList args;
            const char *says;
        } refused[] = {
            {{QStringLiteral("1")}, "TO missing"},
            {{}, "FROM missing"},
            {{QStringLiteral("2"), QStringLiteral("2")}, "the same output"},
            {{QStringLiteral("1"), QStringLiteral("13")}, "outputs 1 to 12"},
            {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("--phase")},
             "unknown option '--phase'"},
        };
        for (const auto &c : refused) {
            r = ctl(unit.device(), QStringList{QStringLiteral("copy")} + c.args);
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QLatin1String(c.says)), qPrintable(r.err));
        }
        QCOMPARE(unit.writes(), writes);
    }

    void curveOfAChannel()
    {
        QTemporaryDir dir;
        gcsx_param p = defaultParam();
        p.model_code = 0x4800B131; // 8 outputs
        // A band of +6 dB at 1 kHz and a low-pass at 8 kHz with its -3 dB point there. They are
        // far enough apart for the curve to be checked at both frequencies independently.
        p.chn[2].filter[17] = paramfilter{1.0f, 1000.0f, 6.0f, 1.41f, 0.0f};
        p.chn[2].filter[kLpfIndex] = paramfilter{4.0f, 8000.0f, -3.0f, crossoverQ(0), 4.0f};
        const QString amp = tempPath(dir, "one.amp"), dump = tempPath(dir, "dump.bin"),
                      amx = tempPath(dir, "all.amx");
        writeAll(amp, ampImage(&p));
        writeAll(dump, QByteArray(reinterpret_cast<const char *>(&p), kParamBytes));
        QByteArray all = newAmxImage(p);
        // Index 3 is scene 4 for the user. It is the only slot marked as stored, so asking for
        // scene 2 below is asking for an empty one.
        setAmxScene(all, 3, &p);
        finishAmxImage(all, 1u << 3, kSceneSlots);
        writeAll(amx, all);

        eqwin_axis axis;
        // As wide as the --width given to the command, so both arrive at the same number of
        // columns. The line count is one higher because of the heading.
        axis.resize(900, 280);
        for (const QStringList &args :
             {QStringList{amp, QStringLiteral("3")}, QStringList{dump, QStringLiteral("3")},
              QStringList{amx, QStringLiteral("3"), QStringLiteral("--scene"),
                          QStringLiteral("4")}}) {
            const Result r =
                ctl(QString(), QStringList{QStringLiteral("curve")} + args +
                                   QStringList{QStringLiteral("--width"), QStringLiteral("900")});
            QCOMPARE(r.code, 0);
            const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.first(), QStringLiteral("column,frequency_hz,db"));
            QCOMPARE(lines.size(), axis.columns() + 1);
            // No column needs to fall exactly on 1 kHz or 8 kHz, so the nearest one to each is
            // looked up, and the limits below leave room for the small offset.
            double nearest = 1e9, dbAt1k = 0, dbAt8k = 0, nearest8k = 1e9;
            for (const QString &line : lines.mid(1)) {
                const QStringList f = line.split(QLatin1Char(','));
                QCOMPARE(f.size(), 3);
                const double hz = f[1].toDouble(), db = f[2].toDouble();
                if (std::abs(hz - 1000) < nearest)
                    nearest = std::abs(hz - 1000), dbAt1k = db;
                if (std::abs(hz - 8000) < nearest8k)
                    nearest8k = std::abs(hz - 8000), dbAt8k = db;
            }
            QVERIFY2(std::abs(dbAt1k - 6.0) < 0.3, qPrintable(QString::number(dbAt1k)));
            QVERIFY2(std::abs(dbAt8k + 3.0) < 0.5, qPrintable(QString::number(dbAt8k)));
        }

        // Anything else is refused as a usage error.
        writeAll(tempPath(dir, "notes.txt"), "20 0\n100 -3\n");
        // Channel 13 exceeds the 12 a scene file can hold. Channel 9 would be possible there, but
        // the dump carries the model code set above, and that model has 8 outputs. A --scene for a
        // file with a single scene is refused too, instead of being ignored.
        const QList<QStringList> refused = {
            {tempPath(dir, "notes.txt"), QStringLiteral("1")},
            {amp, QStringLiteral("13")},
            {dump, QStringLiteral("9")}, // the model has 8 outputs
            {amx, QStringLiteral("1")},  // which scene?
            {amx, QStringLiteral("1"), QStringLiteral("--scene"), QStringLiteral("2")}, // empty
            {amp, QStringLiteral("1"), QStringLiteral("--scene"), QStringLiteral("1")},
            {amp, QStringLiteral("1"), QStringLiteral("--width"), QStringLiteral("5")},
            {tempPath(dir, "missing.amp"), QStringLiteral("1")},
        };
        for (const QStringList &args : refused)
            QCOMPARE(ctl(QString(), QStringList{QStringLiteral("curve")} + args).code, 2);
    }

    void helpForEveryCommand()
    {
        const Result v = ctl(QString(), {QStringLiteral("--version")});
        QCOMPARE(v.code, 0);
        // The version comes from the same build setting as the program's, so the test does not
        // have to be changed for a release.
        QCOMPARE(v.out, QStringLiteral("norva-ctl " NORVA_VERSION "\n"));
        // The usage line has to name the command that was asked about, which tells its own help
        // apart from the general one.
        for (const char *cmd :
             {"info", "dump", "scene", "backup", "restore", "show", "curve", "set", "upgrade"}) {
            const Result r = ctl(QString(), {QString::fromLatin1(cmd), QStringLiteral("--help")});
            QCOMPARE(r.code, 0);
            QVERIFY(r.out.startsWith(QStringLiteral("usage: norva-ctl ") + QLatin1String(cmd)));
        }
        const Result r = ctl(QString(), {QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("commands:")));
        // Nothing asked: the usage, as an error a script notices.
        const Result none = ctl(QString(), {});
        // Unlike --help, which prints to standard output and succeeds, a call without arguments
        // leaves standard output empty. A script that captures it does not take the usage text for
        // data.
        QCOMPARE(none.code, 2);
        QVERIFY(none.out.isEmpty());
        QVERIFY(none.err.contains(QStringLiteral("commands:")));
    }
};

// Builds a main function with QCoreApplication, so the tests run without a display. The moc output
// is included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_norvactl)
#include "tst_norvactl.moc"
