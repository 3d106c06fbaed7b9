// Every fault the virtual amplifier can put on the wire, crossed with every operation a user
// starts from the window, with the fault at the first, the middle and the last packet of the
// operation. For each cell the table below says what the user must be told and how the window
// must end up; every cell also checks that nothing is left open or busy, that the connection is
// shown as it is, and that after the next sync the screen equals the amplifier.
#include "FirmwareUpgrade.h"
#include "LanguageManager.h"
#include "MainWindowBench.h"
#include "SceneFiles.h"
#include "TuneDiff.h"
#include "eqBtn.h"
#include "eqwin.h"
#include "mScenesManager.h"
#include "mVolume.h"
#include "menuindex.h"
#include "outchn_main.h"
#include "outchn_router.h"
#include "outchn_router_out.h"
#include "outchn_router_out_inlevel.h"
#include "upgrade_firmware.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>

namespace
{

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

enum class Op {
    FirstSync,
    EqDrag,
    StripEdit,
    RouterEdit,
    Recall,
    ReadToFile,
    Write,
    Delete,
    SaveAll,
    LoadAll,
    SceneFileLoad,
    UpgradeAmp,
    UpgradeRemote,
};

enum class Fault {
    NoReply,
    ShortReply,
    BadCrc,
    WrongCode,
    WrongAddr,
    WrongSlot,
    Unplug,       // gone for good after answering the packet
    UnplugReplug, // gone after answering it, back 300 ms later
    RefuseOpen,   // from the start of the operation on
    Slow,         // every reply 20 ms late (within the time-out)
};

enum class At { Start, Middle, Last, Whole };

// What the user must see, and where the window must end up:
//   o  done, connected; its message of success if it has one; the amplifier holds the result
//   f  reported failed, still connected
//   x  reported failed (or silent where the operation has no message), shown disconnected
//   y  done before the unit dropped off: no failure reported, shown disconnected
//   r  reported failed (or silent), then connected and synced again by itself
//   s  done, then connected and synced again by itself
//   b  the backup before it failed: the user is asked and declines, nothing is written
//   l  an upgrade left the unit waiting in its loader: the user is told so, it is shown
//      disconnected, and pressing Upgrade again (the recovery offered) brings it back
//   n  the unit's identity went unanswered: it is shown as not matched, its controls locked
//   -  nothing happens: no message, shown disconnected
struct Row {
    Op op;
    const char *name;
    // One letter per column: NoReply, ShortReply, BadCrc, WrongCode, WrongAddr, WrongSlot,
    // Unplug, UnplugReplug at start, middle, last each; then RefuseOpen, Slow.
    const char *expect;
    int productId = 0x0101; // 0x0102 units move scenes as channel pairs
};

// clang-format off
const Row kRows[] = {
    //                                         NoRep ShRep BdCrc WrCod WrAdr WrSlt Unplg Replg R S
    {Op::FirstSync,     "first sync",          "nss" "sss" "sss" "sss" "ooo" "ooo" "---" "sss" "-o"},
    {Op::EqDrag,        "eq drag",             "ooo" "ooo" "ooo" "ooo" "ooo" "ooo" "xxy" "rrs" "oo"},
    {Op::StripEdit,     "strip edit",          "ooo" "ooo" "ooo" "ooo" "ooo" "ooo" "yyy" "sss" "oo"},
    {Op::RouterEdit,    "router edit",         "ooo" "ooo" "ooo" "ooo" "ooo" "ooo" "yyy" "sss" "oo"},
    {Op::Recall,        "recall",              "fff" "fff" "fff" "fff" "ooo" "ooo" "xxy" "rrs" "oo"},
    {Op::ReadToFile,    "read to file",        "fff" "fff" "fff" "fff" "ooo" "ooo" "xxy" "rrs" "oo"},
    {Op::Write,         "write",               "fff" "fff" "fff" "fff" "ooo" "ooo" "xxy" "rss" "oo"},
    {Op::Delete,        "delete",              "fff" "fff" "fff" "fff" "ooo" "ooo" "yyy" "sss" "oo"},
    {Op::SaveAll,       "save all",            "fff" "fff" "fff" "fff" "ooo" "ooo" "xxy" "rrs" "oo"},
    {Op::LoadAll,       "load all",            "bfo" "bfo" "bfo" "bfo" "ooo" "ooo" "xxy" "rrs" "oo"},
    {Op::SceneFileLoad, "file to slot",        "fff" "fff" "fff" "fff" "ooo" "ooo" "xxy" "rrs" "oo"},
    {Op::UpgradeAmp,    "upgrade amp",         "llo" "llo" "llo" "loo" "ooo" "ooo" "lly" "sll" "lo"},
    {Op::UpgradeRemote, "upgrade remote",      "llo" "llo" "llo" "loo" "ooo" "ooo" "lly" "sll" "lo"},
    {Op::FirstSync,     "0x0102 first sync",   "nss" "sss" "sss" "sss" "ooo" "sss" "---" "sss" "-o", 0x0102},
    {Op::Recall,        "0x0102 recall",       "fff" "fff" "fff" "fff" "ooo" "ffo" "xxy" "rrs" "oo", 0x0102},
    {Op::Write,         "0x0102 write",        "fff" "fff" "fff" "fff" "ooo" "ffo" "xxy" "rrs" "oo", 0x0102},
    {Op::SaveAll,       "0x0102 save all",     "fff" "fff" "fff" "fff" "ooo" "ffo" "xxy" "rrs" "oo", 0x0102},
    {Op::LoadAll,       "0x0102 load all",     "bfo" "bfo" "bfo" "bfo" "ooo" "bfo" "xxy" "rrs" "oo", 0x0102},
};
// clang-format on

struct Column {
    Fault fault;
    At at;
    const char *name;
};

std::vector<Column> columns()
{
    const std::pair<Fault, const char *> positioned[] = {
        {Fault::NoReply, "no reply"},     {Fault::ShortReply, "short reply"},
        {Fault::BadCrc, "bad checksum"},  {Fault::WrongCode, "wrong code"},
        {Fault::WrongAddr, "wrong addr"}, {Fault::WrongSlot, "wrong slot"},
        {Fault::Unplug, "unplug"},        {Fault::UnplugReplug, "unplug+replug"},
    };
    std::vector<Column> out;
    for (const auto &[fault, name] : positioned)
        for (At at : {At::Start, At::Middle, At::Last})
            out.push_back({fault, at, name});
    out.push_back({Fault::RefuseOpen, At::Whole, "refuse open"});
    out.push_back({Fault::Slow, At::Whole, "slow replies"});
    return out;
}

const char *atName(At at)
{
    switch (at) {
    case At::Start:
        return "first";
    case At::Middle:
        return "middle";
    case At::Last:
        return "last";
    case At::Whole:
        return "whole";
    }
    return "";
}

// The window on a unit with scenes in slots 1 and 3 (3 playing), a sub record of its own and
// files to load, with every message box answered by its default button and written down.
struct Bench : Window {
    static SimConfig config(int productId)
    {
        SimConfig cfg;
        cfg.productId = productId;
        cfg.rebootMs = 100;
        return cfg;
    }
    explicit Bench(int productId) : Window(config(productId))
    {
        amp().param().scene_mask = 0b101;
        amp().param().scene_index = 2;
        amp().slot(0).chn[0].volOut = -11.0f;
        amp().slot(2).chn[0].volOut = -22.0f;
        amp().param().chn[0].volOut = -22.0f;
        amp().subinfo().sub_gain = 4.5f;
        amp().subinfo().sub_on = 1.0f;
        w->service()->setTimeouts(150, 150); // a lost reply costs 150 ms, not the real wait
        w->sceneManager()->askFileName = [this](bool, const QString &, const QString &filter) {
            return dir.filePath(filter.endsWith(QLatin1String("amx")) ? QStringLiteral("in.amx")
                                                                      : QStringLiteral("in.amp"));
        };
        w->upgradeWindow()->askFileName = [this](const QString &, const QString &,
                                                 const QString &) { return firmware; };
        writeSceneFiles();
    }

    // A scene file and a whole-unit file whose scenes differ from what the unit holds.
    void writeSceneFiles()
    {
        gcsx_param scene = amp().param();
        scene.chn[0].volOut = -7.0f;
        scene.chn[1].delay = 1.5f;
        QFile amp1(dir.filePath(QStringLiteral("in.amp")));
        amp1.open(QIODevice::WriteOnly);
        amp1.write(ampImage(&scene));
        QByteArray all = newAmxImage(amp().param());
        setAmxScene(all, 0, &scene);
        scene.chn[0].volOut = -9.0f;
        setAmxScene(all, 1, &scene);
        finishAmxImage(all, 0b11, 10);
        QFile amx(dir.filePath(QStringLiteral("in.amx")));
        amx.open(QIODevice::WriteOnly);
        amx.write(all);
    }

    QString firmwareFile(const QString &name)
    {
        firmware = dir.filePath(name);
        QFile f(firmware);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1000, '\x5A'));
        return firmware;
    }

    bool synced() const
    {
        return w->topBar()->isSynced() && w->service()->isOpen() && working().version != 0;
    }
    bool waitSynced(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (synced() && !w->service()->transferRunning())
                return true;
            idle(20);
        }
        return false;
    }
    // Until nothing waits to be sent and nothing runs.
    void quiet()
    {
        for (int i = 0; i < 100; ++i) {
            dspctrlservice *s = w->service();
            if (s->sendQueue().waiting() == 0 && !s->transferRunning() &&
                !w->upgradeWindow()->isRunning())
                break;
            idle(20);
        }
        idle(60); // debounced fields, the last box's click
    }

    // The differences between what the window holds and what the amplifier holds. A write to a
    // slot marks that slot as playing on the screen only (it holds the tune that plays); the
    // amplifier keeps its own number until the next recall, so that may be left out.
    QStringList differences(bool playingSlot = true)
    {
        TuneState held = TuneState::fromStore();
        held.param = amp().param();
        held.subinfo = amp().subinfo();
        QStringList out;
        for (const TuneChange &c :
             tuneChanges(TuneState::fromStore(), held, TuneScope::Whole, shownOutputs()))
            out << c.line(QStringLiteral("screen"), QStringLiteral("amplifier"));
        const gcsx_param &a = amp().param();
        if (a.scene_mask != working().scene_mask)
            out << QStringLiteral("scene mask: screen %1, amplifier %2")
                       .arg(working().scene_mask)
                       .arg(a.scene_mask);
        if (playingSlot && a.scene_index != working().scene_index)
            out << QStringLiteral("playing scene: screen %1, amplifier %2")
                       .arg(working().scene_index)
                       .arg(a.scene_index);
        if (a.version != working().version)
            out << QStringLiteral("version: screen %1, amplifier %2")
                       .arg(working().version, 0, 16)
                       .arg(a.version, 0, 16);
        return out;
    }

    QTemporaryDir dir;
    QString firmware;
    BoxAnswerer boxes;
};

// What the operation says when it worked ("" when it says nothing) and the texts that report
// its failure.
struct Words {
    QString done;
    QStringList failed;
};

Words wordsOf(Op op)
{
    const QString unreadable = langText("norva.slotUnreadable");
    const QStringList writeFailed = {langText("norva.slotWriteFailed"),
                                     langText("norva.verifyFailed")};
    switch (op) {
    case Op::Recall:
        return {QString(), {langText("norva.recallFailed")}};
    case Op::ReadToFile:
        return {langText("scene.saveSceneToFileNote"), {unreadable}};
    case Op::Write:
        return {QString(), writeFailed};
    case Op::Delete:
        return {langText("scene.deleteFinished"), {langText("norva.deleteFailed")}};
    case Op::SaveAll:
        return {langText("scene.saveAllSceneToFileFinishedNote"), {unreadable}};
    case Op::LoadAll:
        return {langText("scene.LoadAllSceneFromFileFinishedNote"), writeFailed};
    case Op::SceneFileLoad:
        return {QString(), writeFailed + QStringList{langText("norva.recallFailed")}};
    case Op::UpgradeAmp:
    case Op::UpgradeRemote:
        return {langText("upgrade.updateok"),
                {langText("norva.inLoader"), langText("norva.crcMismatch"),
                 langText("norva.upgradeFailed")}};
    default:
        return {};
    }
}

// Starts the operation as a user would and returns when its click has been handled.
void run(Op op, Bench &b)
{
    ampform *w = b.w.get();
    mScenesManager *m = w->sceneManager();
    auto sceneOp = [&](int slot, int operation) {
        if (slot >= 0)
            m->slotButton(slot)->click();
        m->operationButton(operation)->click();
    };
    switch (op) {
    case Op::FirstSync:
        b.waitSynced(3000); // the top bar opens and reads the unit by itself
        break;
    case Op::EqDrag: {
        eqwin *g = w->eqGraph();
        const QPoint at = g->pointPosition(5);
        mouse(g, QEvent::MouseButtonPress, at);
        for (int i = 1; i <= 8; ++i) {
            mouse(g, QEvent::MouseMove, at + QPoint(6 * i, -4 * i));
            b.quiet();
        }
        mouse(g, QEvent::MouseButtonRelease, at + QPoint(48, -32));
        break;
    }
    case Op::StripEdit:
        typeInto(w->strip(1)->delayField(), QStringLiteral("2.5"));
        break;
    case Op::RouterEdit:
        w->routerWindow()->refresh();
        typeInto(w->routerWindow()->column(2)->cell(0)->field(), QStringLiteral("-10"));
        idle(outchn_router_out_inlevel::kDebounceMs + 50);
        break;
    case Op::Recall:
        sceneOp(0, 0);
        break;
    case Op::ReadToFile:
        QFile::remove(b.dir.filePath(QStringLiteral("in.amp")));
        sceneOp(0, 4);
        break;
    case Op::Write:
        sceneOp(4, 2);
        break;
    case Op::Delete:
        sceneOp(0, 3);
        break;
    case Op::SaveAll:
        QFile::remove(b.dir.filePath(QStringLiteral("in.amx")));
        sceneOp(-1, 6);
        break;
    case Op::LoadAll:
        sceneOp(-1, 7);
        break;
    case Op::SceneFileLoad:
        sceneOp(4, 5);
        break;
    case Op::UpgradeAmp:
    case Op::UpgradeRemote:
        w->upgradeWindow()->upgradeButton()->click();
        break;
    }
    b.quiet();
}

// Opens the window the operation starts from.
void prepare(Op op, Bench &b)
{
    switch (op) {
    case Op::Recall:
    case Op::ReadToFile:
    case Op::Write:
    case Op::Delete:
    case Op::SaveAll:
    case Op::LoadAll:
    case Op::SceneFileLoad:
        b.w->slot_indexSelected(1, QString());
        break;
    case Op::UpgradeAmp:
        b.w->slot_indexSelected(11, QString());
        b.w->upgradeWindow()->pathField()->setText(
            b.firmwareFile(QStringLiteral("Brisa-3_APP_V1.2.4.bin")));
        break;
    case Op::UpgradeRemote:
        b.w->slot_indexSelected(14, QString());
        b.w->upgradeWindow()->pathField()->setText(
            b.firmwareFile(QStringLiteral("Remote_V1.0.1.bin")));
        break;
    default:
        break;
    }
}

// Requests an operation sends, keep-alives left out (they come when they like). An upgrade is
// counted from its reset on: the backup before it is a scene read like Save All's.
struct Counter {
    bool fromReset = false;
    uint64_t n = 0;
    std::function<void(uint64_t request)> at;
    uint64_t target = 0;
};

void count(Bench &b, Counter *c)
{
    VirtualAmp &amp = b.amp();
    amp.onRequest = [c, &amp](const CommPacket &req) {
        if (req.CmdCode == CmdCode_KeepAlive)
            return;
        if (c->fromReset && c->n == 0 && req.CmdCode != CmdCode_Iap_Reset &&
            req.CmdCode != CmdCode_IapRemote_Reset)
            return;
        ++c->n;
        if (qEnvironmentVariableIsSet("NORVA_MATRIX_TRACE"))
            qInfo("request %llu: %08X", static_cast<unsigned long long>(c->n), req.CmdCode);
        if (c->at && c->n == c->target)
            c->at(amp.requestCount());
    };
}

// How many requests each operation sends when nothing goes wrong, measured once.
uint64_t packetsOf(Op op, int productId)
{
    static std::map<std::pair<Op, int>, uint64_t> known;
    auto it = known.find({op, productId});
    if (it != known.end())
        return it->second;
    Bench b(productId);
    b.w->show();
    if (op != Op::FirstSync && !b.waitSynced(3000))
        return 0;
    prepare(op, b);
    Counter c;
    c.fromReset = op == Op::UpgradeAmp || op == Op::UpgradeRemote;
    count(b, &c);
    run(op, b);
    b.amp().onRequest = nullptr;
    return known[{op, productId}] = c.n;
}

} // namespace

class tst_faultmatrix : public QObject
{
    Q_OBJECT
    QTemporaryDir m_cwd;

private slots:
    void initTestCase() { QDir::setCurrent(m_cwd.path()); }

    void cell_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("at");
        QTest::addColumn<char>("expect");
        QTest::addColumn<int>("productId");
        // The suite runs the short form: each fault once per operation, its position turning
        // from row to row. NORVA_MATRIX=full runs every position (make matrix);
        // NORVA_MATRIX_SHARD=k/n runs every n-th cell from the k-th, so shards run side by side.
        const bool full = qgetenv("NORVA_MATRIX") == "full";
        const QList<QByteArray> shard = qgetenv("NORVA_MATRIX_SHARD").split('/');
        const int shards = shard.size() == 2 ? std::max(1, shard[1].toInt()) : 1;
        const int mine = shard.size() == 2 ? shard[0].toInt() : 0;
        const std::vector<Column> cols = columns();
        int cellIndex = 0, rowIndex = 0;
        for (const Row &row : kRows) {
            QVERIFY(std::strlen(row.expect) == cols.size());
            for (size_t i = 0; i < cols.size(); ++i) {
                const int faultIndex = int(i) / 3;
                const bool shortForm =
                    cols[i].at == At::Whole || int(cols[i].at) == (rowIndex + faultIndex) % 3;
                if (!full && !shortForm)
                    continue;
                if (cellIndex++ % shards != mine)
                    continue;
                QTest::addRow("%s, %s at %s", row.name, cols[i].name, atName(cols[i].at))
                    << int(row.op) << int(cols[i].fault) << int(cols[i].at) << row.expect[i]
                    << row.productId;
            }
            ++rowIndex;
        }
    }

    void cell()
    {
        QFETCH(int, op);
        QFETCH(int, fault);
        QFETCH(int, at);
        QFETCH(char, expect);
        QFETCH(int, productId);
        const Op o = Op(op);
        const Fault f = Fault(fault);
        const uint64_t packets = packetsOf(o, productId);
        QVERIFY2(packets > 0, "the operation sends nothing without a fault");

        Bench b(productId);
        b.w->show();
        if (o != Op::FirstSync)
            QVERIFY(b.waitSynced(3000));
        prepare(o, b);
        b.boxes.seen.clear();

        // Place the fault.
        SimConfig &cfg = b.amp().config();
        Counter c;
        c.fromReset = o == Op::UpgradeAmp || o == Op::UpgradeRemote;
        c.target = At(at) == At::Start ? 1 : At(at) == At::Middle ? (packets + 1) / 2 : packets;
        c.at = [&cfg, f](uint64_t request) {
            static const SimFault::Kind kinds[] = {SimFault::NoReply,   SimFault::ShortReply,
                                                   SimFault::BadCrc,    SimFault::WrongCode,
                                                   SimFault::WrongAddr, SimFault::WrongSlot};
            if (f == Fault::WrongSlot) {
                // Only the first block of a channel-pair record carries a slot number: the
                // next such block from here on gets the wrong one.
                cfg.faults.push_back({kinds[int(f)], request, request + 70});
            } else if (f < Fault::WrongSlot) {
                cfg.faults.push_back({kinds[int(f)], request, request});
            } else if (f <= Fault::UnplugReplug) {
                cfg.unplugAfter = request;
                cfg.replugMs = f == Fault::UnplugReplug ? 300 : -1;
            }
        };
        if (f == Fault::RefuseOpen)
            cfg.refuseOpen = true;
        if (f == Fault::Slow)
            cfg.replyDelayMs = 20;
        count(b, &c);

        run(o, b);
        const bool reconnects =
            expect == 'r' || expect == 's' || expect == 'o' || expect == 'f' || expect == 'n';
        // A unit that left after its last answer is noticed by the next keep-alive at the
        // latest; only then can the window be waited for to reconnect.
        if (expect == 'r' || expect == 's')
            idle(1200);
        if (reconnects)
            b.waitSynced(6000);
        else
            idle(1200); // a unit that left is noticed by the next keep-alive at the latest
        b.quiet();
        b.amp().onRequest = nullptr;

        // What the user was told.
        const Words words = wordsOf(o);
        QStringList told = b.boxes.seen;
        if (o == Op::UpgradeAmp || o == Op::UpgradeRemote)
            told << b.w->upgradeWindow()->statusLabel()->text();
        auto toldAny = [&told](const QStringList &texts) {
            for (const QString &t : told)
                for (const QString &x : texts) {
                    QStringList parts = x.split(QStringLiteral("%1"));
                    for (QString &p : parts)
                        p = QRegularExpression::escape(p);
                    const QRegularExpression pattern(parts.join(QStringLiteral("\\d+")));
                    if (!x.isEmpty() && t.contains(pattern))
                        return true;
                }
            return false;
        };
        const bool failedTold = toldAny(words.failed);
        const bool backupTold = toldAny({langText("norva.backupFailed")});
        const bool doneTold = words.done.isEmpty() || toldAny({words.done});
        const QString toldText = told.join(QStringLiteral(" | "));
        switch (expect) {
        case 'o':
        case 's':
        case 'y':
            QVERIFY2(!failedTold && !backupTold, qPrintable(QStringLiteral("told: ") + toldText));
            if (expect != 'y')
                QVERIFY2(doneTold, qPrintable(QStringLiteral("told: ") + toldText));
            break;
        case 'f':
            QVERIFY2(failedTold, qPrintable(QStringLiteral("told: ") + toldText));
            break;
        case 'x':
        case 'r':
            if (!words.failed.isEmpty())
                QVERIFY2(failedTold || backupTold, qPrintable(QStringLiteral("told: ") + toldText));
            break;
        case 'n':
            QVERIFY2(told.contains(QStringLiteral("The Device is not matched")),
                     qPrintable(QStringLiteral("told: ") + toldText));
            QVERIFY(!b.w->masterVolume()->isEnabled());
            break;
        case 'l':
            QVERIFY2(failedTold, qPrintable(QStringLiteral("told: ") + toldText));
            break;
        case 'b':
            QVERIFY2(backupTold && !failedTold, qPrintable(QStringLiteral("told: ") + toldText));
            break;
        case '-':
            QVERIFY2(told.isEmpty(), qPrintable(QStringLiteral("told: ") + toldText));
            break;
        }

        // The window is usable: nothing left open or busy, the connection shown as it is.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!(qobject_cast<QMessageBox *>(top) && top->isVisible()),
                     "a message box was left open");
        QVERIFY(!b.w->service()->transferRunning());
        QVERIFY(!b.w->upgradeWindow()->isRunning());
        if (b.w->sceneManager()->isVisible())
            QVERIFY(b.w->sceneManager()->operationButton(6)->isEnabled());
        if (b.w->upgradeWindow()->isVisible())
            QVERIFY(b.w->upgradeWindow()->upgradeButton()->isEnabled());
        QPushButton *connect = b.w->topBar()->connectButton();
        const bool shownConnected = connect->text() == langText("connected");
        const bool connected = expect != 'x' && expect != 'y' && expect != '-' && expect != 'l';
        QCOMPARE(b.synced(), connected);
        QCOMPARE(shownConnected, connected && expect != 'n');
        QCOMPARE(connect->isChecked(), connected && expect != 'n');

        // A finished operation left the screen equal to the amplifier, without a new read.
        if (expect == 'o') {
            const QStringList d = b.differences(o != Op::Write);
            QVERIFY2(d.isEmpty(), qPrintable(d.join(QLatin1Char('\n'))));
        }
        // (The virtual unit counts each accepted image as a new patch version: a confirmation
        // asked for again counts twice.)
        if (o == Op::UpgradeAmp && (expect == 'o' || expect == 's'))
            QVERIFY(b.amp().version() > 0x010203u);
        if (o == Op::UpgradeRemote && (expect == 'o' || expect == 's'))
            QVERIFY(b.amp().remoteVersion() > SimConfig().remoteVersion);

        // The next sync (a unit that left comes back) makes the screen the amplifier's.
        b.amp().config().faults.clear();
        b.amp().config().refuseOpen = false;
        b.amp().config().replyDelayMs = 0;
        b.amp().config().unplugAfter = 0;
        b.amp().config().replugMs = 0;
        if (b.synced())
            b.w->service()->closeDevice();
        b.w->service()->autoConnect = true;
        b.waitSynced(3000);
        // A unit that came back in its loader (an upgrade cut short, power lost before it
        // restarted) is flashed again from the recovery the window offers.
        if (b.w->upgradeWindow()->recovering()) {
            b.w->upgradeWindow()->upgradeButton()->click();
            b.quiet();
        }
        QVERIFY(b.waitSynced(6000));
        const QStringList d = b.differences();
        QVERIFY2(d.isEmpty(), qPrintable(d.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_faultmatrix)
#include "tst_faultmatrix.moc"
