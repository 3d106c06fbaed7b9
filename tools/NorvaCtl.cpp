#include "NorvaCtl.h"

#include "BackendFactory.h"
#include "ChannelResponse.h"
#include "EqMatch.h"
#include "EventWait.h"
#include "FilterText.h"
#include "FirmwareUpgrade.h"
#include "HidBackend.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "SceneDescriber.h"
#include "SceneFiles.h"
#include "TargetCurve.h"
#include "TuneBackup.h"
#include "TuneDiff.h"
#include "WholeFile.h"
#include "dspctrlservice.h"
#include "mScenesManager_com.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void err(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

const char kUsage[] =
    "usage: norva-ctl [--device NAME] COMMAND [ARGS]\n"
    "Talks to a NORVA amplifier without the window.\n"
    "\n"
    "commands:\n"
    "  info                          model, firmware, counts and scenes of the amplifier\n"
    "  dump FILE                     the raw 12 004-byte parameter set as read\n"
    "  scene recall SLOT             make SLOT the amplifier's current scene\n"
    "  scene read SLOT FILE.amp      save the scene stored in SLOT to a file\n"
    "  scene write SLOT FILE.amp     store a scene file in SLOT\n"
    "  scene delete SLOT             delete the scene stored in SLOT\n"
    "  backup FILE.amx               save every stored scene to one file\n"
    "  restore FILE.amx              store every scene of a file on the amplifier\n"
    "  show FILE [--json]            decode a .amp, .amx or dump file\n"
    "  curve FILE CHANNEL [--scene N] [--width PX]\n"
    "                                one channel's EQ and crossover response as CSV\n"
    "  diff FILE [--scene N]         compare a .amp, .amx or dump file with the amplifier\n"
    "  diff FILE FILE [--scene N]    compare two files, without an amplifier\n"
    "  match CHANNEL MEASUREMENT [OPTIONS]\n"
    "                                fit the channel's bands to a target (norva-ctl match --help)\n"
    "  eq import CHANNEL FILE        a channel's bands from REW or Equalizer APO filter text\n"
    "  eq export CHANNEL FILE [--format rew|apo]\n"
    "                                a channel's bands and crossovers as filter text\n"
    "  set WHAT VALUE...             change one setting (norva-ctl set --help)\n"
    "  upgrade FILE.bin [--remote] [--recover]\n"
    "                                upgrade the amplifier's (or the remote unit's) firmware\n"
    "\n"
    "--device NAME: demo, sim:PATH, or none for a real amplifier (also NORVA_DEVICE).\n"
    "--version: the program's version.\n"
    "Slots, channels and bands count from 1. Exit codes: 0 done, 1 the amplifier failed,\n"
    "2 a usage or file error, 3 diff found differences. NORVA_DEBUG=1 shows the debug log.\n";

const char kSetUsage[] =
    "usage: norva-ctl set WHAT VALUE...\n"
    "  master-volume DB              -40 to 6\n"
    "  mute on|off                   all outputs\n"
    "  source high|low|bluetooth|optical|player\n"
    "  channel N volume DB           -40 to 0\n"
    "  channel N mute on|off\n"
    "  channel N phase 0|180\n"
    "  channel N delay MS            0 to 10\n"
    "  eq N BAND FREQ GAIN Q         band 1-31, 20-20000 Hz, -12 to 12 dB, Q 0.1 to 8\n"
    "  hpf N FREQ SLOPE TYPE         slope 0-8 (0 off, n = 6n dB/oct),\n"
    "  lpf N FREQ SLOPE TYPE         type butterworth|bessel|linkwitz-riley\n"
    "Each reads the amplifier first and sends exactly one command.\n";

struct CommandHelp {
    const char *name;
    const char *text;
};
const CommandHelp kHelp[] = {
    {"info", "usage: norva-ctl info\nPrints key: value lines: product-id, model-code, model,\n"
             "firmware, outputs, inputs, scene, stored-scenes.\n"},
    {"dump", "usage: norva-ctl dump FILE\nWrites the parameter set (12 004 bytes) as read.\n"},
    {"scene", "usage: norva-ctl scene recall SLOT | read SLOT FILE.amp [--allow-empty] |\n"
              "       write SLOT FILE.amp [--no-verify] | delete SLOT\nSlots count from 1 to the "
              "model's number of slots. A written slot is read back\nand compared (exit 1 when it "
              "differs); --no-verify skips that. An empty slot\nis not read to a file unless "
              "--allow-empty says so.\n"},
    {"backup", "usage: norva-ctl backup FILE.amx\nReads every stored scene into one file.\n"},
    {"restore", "usage: norva-ctl restore FILE.amx [--no-backup] [--no-verify]\nStores the file's "
                "scenes in the slots the amplifier has, after backing up what it holds\n(the path "
                "is printed; --no-backup skips it). Every slot written is read back and\ncompared "
                "(exit 1 naming the slot when it differs; --no-verify skips that).\n"},
    {"show", "usage: norva-ctl show FILE [--json]\nDecodes a .amp, .amx or 12 004-byte dump.\n"},
    {"curve", "usage: norva-ctl curve FILE CHANNEL [--scene N] [--width PX]\n"
              "Prints the summed EQ and crossover response of one channel of a .amp, .amx\n"
              "(scene N, from 1, required) or dump file, as the EQ graph draws it at the plot\n"
              "columns of a graph PX wide (default 1700): a header line\n"
              "column,frequency_hz,db, then one line per column.\n"},
    {"diff", "usage: norva-ctl diff FILE [FILE] [--scene N]\nCompares a .amp, .amx (scene N, "
             "from 1) or 12 004-byte dump file with the\namplifier's current scene, or two files "
             "with each other, and prints one line per\ndifference: \"Ch 2 delay: car.amp 1.25 ms, "
             "amplifier 1.20 ms\". Two parameter sets\n(dumps, or a dump and the amplifier) are "
             "compared whole, master volume and source\nincluded; otherwise the output channels "
             "are. Exit 0 when equal, 3 when they differ.\n"},
    {"match", "usage: norva-ctl match CHANNEL MEASUREMENT [--target FILE|NAME] [--range LO-HI]\n"
              "         [--max-boost DB] [--smoothing 1/N|var] [--protect BANDS] [--level DB]\n"
              "         [--dry-run]\n"
              "Reads the amplifier, fits the channel's bands so the measurement (a REW text\n"
              "export, .frd or calibration-style file) plus the channel's EQ and crossovers\n"
              "follows the target, prints the bands chosen and the predicted deviation, and\n"
              "sends the changed bands unless --dry-run. Targets: a file, or flat (default),\n"
              "\"bass rise +6 dB below 80 Hz\", \"bass rise +9 dB, treble -3 dB\", \"downward\n"
              "tilt -1 dB per octave\". --range 30-16000 (Hz; default: what the measurement\n"
              "covers, short of its roll-offs), --max-boost 6 (dB), --smoothing var (or 1/1 ..\n"
              "1/48), --protect 1,4-6 (bands kept as they are), --level (dB; default: the\n"
              "measurement's mean over the range).\n"},
    {"eq", "usage: norva-ctl eq import CHANNEL FILE [--apo-channel NAME] [--accept]\n"
           "       norva-ctl eq export CHANNEL FILE [--format rew|apo]\n"
           "import: peaking filters (PK, PEQ) become the channel's bands in frequency order,\n"
           "HP/LP (12 dB/oct Butterworth) its crossovers; lines that cannot be placed are\n"
           "listed and nothing is sent unless --accept. A file with Channel: lines needs\n"
           "--apo-channel. export: REW Generic (default) or Equalizer APO text.\n"},
    {"set", kSetUsage},
    {"upgrade", "usage: norva-ctl upgrade FILE.bin [--remote] [--recover] [--no-backup]\nThe file "
                "name must fit the connected model (remote unit files start with \"Remote\").\n"
                "The amplifier's scenes and settings are backed up first (--no-backup skips it).\n"
                "--recover flashes a unit waiting in its loader after an upgrade that did not\n"
                "finish: no sync and no model check, the file must be a .bin image.\n"},
};

bool parseNumber(const QString &text, double lo, double hi, double *value)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

bool parseInt(const QString &text, int lo, int hi, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

bool parseOnOff(const QString &text, bool *on)
{
    if (text == QLatin1String("on") || text == QLatin1String("off")) {
        *on = text == QLatin1String("on");
        return true;
    }
    return false;
}

int crossoverTypeByName(const QString &name)
{
    if (name == QLatin1String("butterworth"))
        return 0;
    if (name == QLatin1String("bessel"))
        return 1;
    if (name == QLatin1String("linkwitz-riley"))
        return 2;
    return -1;
}

} // namespace

NorvaCtl::NorvaCtl(QStringList args) : m_args(std::move(args)) {}

NorvaCtl::~NorvaCtl()
{
    m_scenes.reset();
    if (m_service && m_service->isOpen())
        m_service->closeDevice();
}

int NorvaCtl::fail(int code, const QString &message)
{
    stopProgress();
    err(QStringLiteral("norva-ctl: %1\n").arg(message));
    return code;
}

int NorvaCtl::usage(const QString &command)
{
    for (const CommandHelp &h : kHelp) {
        if (command == QLatin1String(h.name)) {
            out(QString::fromUtf8(h.text));
            return Ok;
        }
    }
    out(QString::fromUtf8(kUsage));
    return Ok;
}

int NorvaCtl::run()
{
    QString device, error;
    if (!BackendFactory::deviceFromArguments(m_args, &device, &error))
        return fail(UsageError, error);
    QStringList rest;
    for (int i = 1; i < m_args.size(); ++i) {
        if (m_args[i] == QLatin1String("--device")) {
            ++i;
            continue;
        }
        if (m_args[i].startsWith(QLatin1String("--device=")))
            continue;
        rest << m_args[i];
    }
    if (!rest.isEmpty() && rest.first() == QLatin1String("--version")) {
        out(QStringLiteral("norva-ctl " NORVA_VERSION "\n"));
        return Ok;
    }
    if (rest.isEmpty() || rest.first() == QLatin1String("--help") ||
        rest.first() == QLatin1String("-h") || rest.first() == QLatin1String("help"))
        return usage(rest.size() > 1 ? rest[1] : QString());
    if (!device.isEmpty() && !BackendFactory::create(device, &error))
        return fail(UsageError, error);
    BackendFactory::setDefaultDevice(device);

    m_command = rest.takeFirst();
    if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h")))
        return usage(m_command);

    initParamStore();
    if (m_command == QLatin1String("info"))
        return rest.isEmpty() ? cmdInfo()
                              : fail(UsageError, QStringLiteral("info takes no arguments"));
    if (m_command == QLatin1String("dump"))
        return cmdDump(rest);
    if (m_command == QLatin1String("scene"))
        return cmdScene(rest);
    if (m_command == QLatin1String("backup"))
        return cmdBackup(rest);
    if (m_command == QLatin1String("restore"))
        return cmdRestore(rest);
    if (m_command == QLatin1String("show"))
        return cmdShow(rest);
    if (m_command == QLatin1String("curve"))
        return cmdCurve(rest);
    if (m_command == QLatin1String("diff"))
        return cmdDiff(rest);
    if (m_command == QLatin1String("match"))
        return cmdMatch(rest);
    if (m_command == QLatin1String("eq"))
        return cmdEq(rest);
    if (m_command == QLatin1String("set"))
        return cmdSet(rest);
    if (m_command == QLatin1String("upgrade"))
        return cmdUpgrade(rest);
    return fail(UsageError, QStringLiteral("unknown command '%1' (see --help)").arg(m_command));
}

// ---- device -----------------------------------------------------------------------------

// A lost reply keeps the device's own time-out (up to 70 s): whoever runs the command, on a
// terminal or not, hears every few seconds what is being waited for.
void NorvaCtl::makeService()
{
    m_service = std::make_unique<dspctrlservice>();
    m_service->usb.onSlowReply = [](uint32_t code, qint64 waitedMs, int timeoutMs) {
        err(QStringLiteral("norva-ctl: the amplifier is not answering: waited %1 s of up to %2 s "
                           "for its reply to command 0x%3\n")
                .arg(waitedMs / 1000)
                .arg((timeoutMs + 999) / 1000)
                .arg(code, 8, 16, QLatin1Char('0')));
    };
}

int NorvaCtl::connectAndSync()
{
    makeService();
    m_scenes = std::make_unique<mScenesManager_com>(m_service.get());
    QObject::connect(m_service.get(), &dspctrlservice::updateSceneParams, [this](gcsx_param *p) {
        std::memcpy(&m_synced, p, kParamBytes);
        std::memcpy(&paramStore().param, p, kParamBytes);
    });
    // A unit that is still starting up gets the same 3 s as the scene operations give it.
    if (!m_service->openWithin3s())
        return fail(DeviceError, QStringLiteral("no amplifier found"));
    startProgress(QStringLiteral("reading"));
    const bool ok = m_service->syncAll();
    stopProgress();
    if (!ok) {
        // An upgrade that did not finish leaves the unit answering only its loader.
        const int loader = FirmwareUpgrade::loaderWaiting(m_service.get());
        if (loader >= 0)
            return fail(DeviceError, loaderHint(loader));
        return fail(DeviceError, QStringLiteral("reading the amplifier failed"));
    }
    return Ok;
}

QString NorvaCtl::loaderHint(int mode)
{
    return QStringLiteral("the %1 waits in its firmware loader: recover it with norva-ctl upgrade "
                          "FILE.bin%2 --recover")
        .arg(mode == 1 ? QStringLiteral("remote unit") : QStringLiteral("amplifier"),
             mode == 1 ? QStringLiteral(" --remote") : QString());
}

int NorvaCtl::checkSlot(const QString &text, int *idx)
{
    const int slotTotal = mScenesManager_com::slotCount();
    int n = 0;
    if (!parseInt(text, 1, slotTotal, &n))
        return fail(
            UsageError,
            QStringLiteral("slot '%1' is not 1 to %2 on this amplifier").arg(text).arg(slotTotal));
    *idx = n - 1;
    return Ok;
}

// ---- files ------------------------------------------------------------------------------

bool NorvaCtl::readFile(const QString &path, QByteArray *data, qint64 maxBytes)
{
    QString error;
    if (!readRegularFile(path, maxBytes, data, &error)) {
        fail(UsageError, QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    return true;
}

// Before the amplifier is asked anything: a file that cannot be written where it was asked
// for is said at once, with why, rather than after the reading or as another failure.
bool NorvaCtl::canWrite(const QString &path)
{
    const QFileInfo at(path);
    const QFileInfo folder(at.absolutePath());
    QString why;
    if (at.exists() && !at.isFile())
        why = QStringLiteral("not a regular file");
    else if (!folder.isDir())
        why = QStringLiteral("the folder %1 does not exist").arg(folder.filePath());
    else if (!folder.isWritable())
        why = QStringLiteral("the folder %1 cannot be written to").arg(folder.filePath());
    if (why.isEmpty())
        return true;
    fail(UsageError, QStringLiteral("cannot write %1: %2").arg(path, why));
    return false;
}

// The whole image or nothing: an existing file is only replaced once the new one is complete.
bool NorvaCtl::writeFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!writeWholeFile(path, bytes, &error)) {
        fail(UsageError, QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    return true;
}

void NorvaCtl::startProgress(const QString &what)
{
    if (!::isatty(STDERR_FILENO))
        return;
    m_progressWhat = what;
    m_lastPercent = -1;
    if (!m_progressTimer) {
        m_progressTimer = std::make_unique<QTimer>();
        m_progressTimer->setInterval(100);
        QObject::connect(m_progressTimer.get(), &QTimer::timeout, [this] {
            const int p = std::min(100, m_service ? m_service->progressPercent() : 0);
            if (p != m_lastPercent) {
                m_lastPercent = p;
                err(QStringLiteral("\r%1 %2%").arg(m_progressWhat).arg(p, 3));
            }
        });
    }
    m_progressTimer->start();
}

void NorvaCtl::stopProgress()
{
    if (m_progressTimer && m_progressTimer->isActive()) {
        m_progressTimer->stop();
        if (m_lastPercent >= 0)
            err(QStringLiteral("\n"));
    }
}

// ---- commands ---------------------------------------------------------------------------

int NorvaCtl::cmdInfo()
{
    if (const int rc = connectAndSync())
        return rc;
    const gcsx_param &p = paramStore().param;
    QStringList stored;
    for (int n = 0; n < mScenesManager_com::slotCount(); ++n)
        if (p.scene_mask & (1u << n))
            stored << QString::number(n + 1);
    out(QStringLiteral("product-id: 0x%1\n").arg(m_service->productId(), 4, 16, QLatin1Char('0')));
    out(QStringLiteral("model-code: 0x%1\n")
            .arg(QStringLiteral("%1").arg(p.model_code, 8, 16, QLatin1Char('0')).toUpper()));
    out(QStringLiteral("model: %1\n").arg(modelDisplayName()));
    out(QStringLiteral("firmware: V%1.%2.%3\n")
            .arg(versionMajor(p.version))
            .arg(versionMinor(p.version))
            .arg(versionPatch(p.version)));
    out(QStringLiteral("outputs: %1\n").arg(derivedOutputCount()));
    out(QStringLiteral("inputs: %1\n").arg(derivedInputCount()));
    out(QStringLiteral("scene: %1\n").arg(qint64(p.scene_index) + 1)); // any int32, no overflow
    out(QStringLiteral("stored-scenes: %1\n").arg(stored.join(QLatin1Char(','))));
    return Ok;
}

int NorvaCtl::cmdDump(const QStringList &a)
{
    if (a.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl dump FILE"));
    if (!canWrite(a[0]))
        return UsageError;
    if (const int rc = connectAndSync())
        return rc;
    const QByteArray bytes(reinterpret_cast<const char *>(&m_synced), kParamBytes);
    return writeFile(a[0], bytes) ? Ok : UsageError;
}

int NorvaCtl::cmdScene(const QStringList &args)
{
    QStringList a = args;
    const bool noVerify = a.removeAll(QStringLiteral("--no-verify")) > 0;
    const bool allowEmpty = a.removeAll(QStringLiteral("--allow-empty")) > 0;
    const QString op = a.value(0);
    const bool needsFile = op == QLatin1String("read") || op == QLatin1String("write");
    const bool noFile = op == QLatin1String("recall") || op == QLatin1String("delete");
    if (!(needsFile && a.size() == 3) && !(noFile && a.size() == 2))
        return fail(
            UsageError,
            QStringLiteral("usage: norva-ctl scene recall|read|write|delete SLOT [FILE.amp] "
                           "[--no-verify] [--allow-empty]"));

    gcsx_scene fromFile;
    if (op == QLatin1String("write")) {
        QByteArray image;
        if (!readFile(a[2], &image, 1 << 20))
            return UsageError;
        QString problem;
        if (!readAmpFile(image, &fromFile, &problem))
            return fail(UsageError, QStringLiteral("%1: not written: %2").arg(a[2], problem));
    }
    if (const int rc = connectAndSync())
        return rc;
    int idx = 0;
    if (const int rc = checkSlot(a[1], &idx))
        return rc;

    startProgress(op);
    if (op == QLatin1String("recall")) {
        if (!m_scenes->makeCurrentAndRecall(idx))
            return fail(DeviceError, QStringLiteral("recalling slot %1 failed").arg(idx + 1));
    } else if (op == QLatin1String("read")) {
        // An empty slot holds no scene: its default would pass for one in a file.
        if (!allowEmpty && !(paramStore().param.scene_mask & (1u << idx)))
            return fail(UsageError, QStringLiteral("slot %1 is empty; no file was written "
                                                   "(--allow-empty writes its default scene)")
                                        .arg(idx + 1));
        if (!m_scenes->readAndShow(idx))
            return fail(DeviceError, QStringLiteral("reading slot %1 failed").arg(idx + 1));
        stopProgress();
        return writeFile(a[2], ampImage(m_scenes->record())) ? Ok : UsageError;
    } else if (op == QLatin1String("write")) {
        std::memcpy(&paramStore().param, &fromFile, kSceneBytes);
        m_scenes->verifyWrites = !noVerify;
        if (!m_scenes->storeWorkingInSlot(idx))
            return fail(DeviceError, writeFailure(idx));
    } else {
        if (!m_scenes->deleteStoredSlot(idx))
            return fail(DeviceError, QStringLiteral("deleting slot %1 failed").arg(idx + 1));
    }
    stopProgress();
    return Ok;
}

QString NorvaCtl::writeFailure(int idx) const
{
    return m_scenes->lastMismatch() == idx
               ? QStringLiteral("slot %1 reads back differently from what was written").arg(idx + 1)
               : QStringLiteral("writing slot %1 failed").arg(idx + 1);
}

int NorvaCtl::cmdBackup(const QStringList &a)
{
    if (a.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl backup FILE.amx"));
    if (!canWrite(a[0]))
        return UsageError;
    if (const int rc = connectAndSync())
        return rc;
    startProgress(QStringLiteral("saving"));
    std::vector<int> failed;
    const QByteArray image = m_scenes->saveAllImage(
        [this](int n) { m_progressWhat = QStringLiteral("reading slot %1").arg(n + 1); }, &failed);
    stopProgress();
    // A backup missing a scene would be found out only when it is needed: write none.
    if (!failed.empty())
        return fail(
            DeviceError,
            QStringLiteral("scene %1 could not be read; no file written").arg(failed.front() + 1));
    return writeFile(a[0], image) ? Ok : UsageError;
}

// Before an operation that can lose the tune: a backup under the user's data folder, its path
// printed. A command line cannot ask whether to go on without one, so it stops instead.
int NorvaCtl::backUpFirst()
{
    TuneBackup backup(m_service.get(), m_scenes.get());
    QString error;
    startProgress(QStringLiteral("backing up"));
    const bool ok = backup.make(&error);
    stopProgress();
    if (!ok)
        return fail(DeviceError, QStringLiteral("backup failed (%1); nothing was changed. "
                                                "--no-backup goes on without one")
                                     .arg(error));
    out(QStringLiteral("backup: %1\n").arg(backup.folder()));
    return Ok;
}

int NorvaCtl::cmdRestore(const QStringList &args)
{
    QStringList a = args;
    const bool noBackup = a.removeAll(QStringLiteral("--no-backup")) > 0;
    const bool noVerify = a.removeAll(QStringLiteral("--no-verify")) > 0;
    if (a.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl restore FILE.amx [--no-backup] "
                                               "[--no-verify]"));
    QByteArray image;
    if (!readFile(a[0], &image, 1 << 20))
        return UsageError;
    auto file = std::make_unique<AmxFile>();
    QString problem;
    if (!readAmxFile(image, file.get(), &problem))
        return fail(UsageError, QStringLiteral("%1: nothing restored: %2").arg(a[0], problem));
    if (const int rc = connectAndSync())
        return rc;
    if (!noBackup)
        if (const int rc = backUpFirst())
            return rc;
    startProgress(QStringLiteral("restoring"));
    m_scenes->verifyWrites = !noVerify;
    m_scenes->onVerify = [this](int n) {
        m_progressWhat = QStringLiteral("checking slot %1").arg(n + 1);
    };
    std::vector<int> failed;
    m_scenes->loadAll(
        *file, [this](int n) { m_progressWhat = QStringLiteral("writing slot %1").arg(n + 1); },
        &failed);
    stopProgress();
    if (!failed.empty())
        return fail(DeviceError, writeFailure(failed.front()));
    if (!m_scenes->playingRestored())
        return fail(DeviceError, QStringLiteral("the scenes were written, but the amplifier did "
                                                "not take back its playing slot %1")
                                     .arg(paramStore().param.scene_index + 1));
    return Ok;
}

int NorvaCtl::cmdShow(const QStringList &a)
{
    const bool json = a.contains(QLatin1String("--json"));
    QStringList files = a;
    files.removeAll(QStringLiteral("--json"));
    if (files.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl show FILE [--json]"));
    QByteArray image;
    if (!readFile(files[0], &image, 1 << 20))
        return UsageError;
    QString error;
    const QJsonObject d = describeImage(image, guessImageKind(files[0], int(image.size())), &error);
    if (d.isEmpty())
        return fail(UsageError, QStringLiteral("%1: %2").arg(files[0], error));
    out(json ? QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Indented))
             : describeText(d));
    return Ok;
}

int NorvaCtl::cmdCurve(const QStringList &a)
{
    const QString usageText =
        QStringLiteral("usage: norva-ctl curve FILE CHANNEL [--scene N] [--width PX]");
    QStringList pos;
    int scene = 0, width = 1700;
    for (int i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == QLatin1String("--scene") && hasValue) {
            if (!parseInt(a[++i], 1, kSceneSlots, &scene))
                return fail(UsageError, QStringLiteral("--scene: 1 to %1").arg(kSceneSlots));
        } else if (a[i] == QLatin1String("--width") && hasValue) {
            if (!parseInt(a[++i], 200, 20000, &width))
                return fail(UsageError, QStringLiteral("--width: 200 to 20000 pixels"));
        } else if (a[i].startsWith(QLatin1String("--"))) {
            return fail(UsageError, usageText);
        } else {
            pos << a[i];
        }
    }
    if (pos.size() != 2)
        return fail(UsageError, usageText);
    QByteArray image;
    if (!readFile(pos[0], &image, 1 << 20))
        return UsageError;
    QString error;
    std::vector<gcsx_chn> chn;
    if (!channelsOfImage(image, guessImageKind(pos[0], int(image.size())), scene, &chn, &error))
        return fail(UsageError, QStringLiteral("%1: %2").arg(pos[0], error));
    int ch = 0;
    if (!parseInt(pos[1], 1, int(chn.size()), &ch))
        return fail(UsageError, QStringLiteral("CHANNEL: 1 to %1").arg(chn.size()));
    out(channelResponseCsv(chn[size_t(ch - 1)], width));
    return Ok;
}

int NorvaCtl::cmdDiff(const QStringList &a)
{
    const QString usageText = QStringLiteral("usage: norva-ctl diff FILE [FILE] [--scene N]");
    QStringList pos;
    int scene = 0;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--scene") && i + 1 < a.size()) {
            if (!parseInt(a[++i], 1, kSceneSlots, &scene))
                return fail(UsageError, QStringLiteral("--scene: 1 to %1").arg(kSceneSlots));
        } else if (a[i].startsWith(QLatin1String("--"))) {
            return fail(UsageError, usageText);
        } else {
            pos << a[i];
        }
    }
    if (pos.isEmpty() || pos.size() > 2)
        return fail(UsageError, usageText);

    // Both sides start equal, so what neither holds (links, the sub record) never differs.
    struct Side {
        TuneState tune;
        bool whole = false;
        QString name;
    };
    auto zero = [] {
        Side s;
        std::memset(&s.tune, 0, sizeof s.tune);
        return s;
    };
    auto load = [&](const QString &path, Side *side) {
        QByteArray image;
        if (!readFile(path, &image, 1 << 20))
            return false;
        const ImageKind kind = guessImageKind(path, int(image.size()));
        side->name = QFileInfo(path).fileName();
        if (kind == ImageKind::Dump && image.size() >= kParamBytes) {
            std::memcpy(&side->tune.param, image.constData(), kParamBytes);
            side->whole = true;
            return true;
        }
        QString error;
        std::vector<gcsx_chn> chn;
        // --scene picks the scene of an .amx; the other side may be any kind.
        if (!channelsOfImage(image, kind, kind == ImageKind::Amx ? scene : 0, &chn, &error)) {
            fail(UsageError, QStringLiteral("%1: %2").arg(path, error));
            return false;
        }
        for (size_t c = 0; c < chn.size() && c < size_t(kChannels); ++c)
            side->tune.param.chn[c] = chn[c];
        return true;
    };
    Side left = zero(), right = zero();
    if (!load(pos[0], &left))
        return UsageError;
    int outputs = kChannels;
    if (pos.size() == 2) {
        if (!load(pos[1], &right))
            return UsageError;
        if (right.name == left.name) {
            left.name = pos[0];
            right.name = pos[1];
        }
    } else {
        if (const int r = connectAndSync())
            return r;
        if (left.whole) {
            right.tune.param = m_synced;
        } else {
            std::memcpy(right.tune.param.chn, m_synced.chn, sizeof m_synced.chn);
        }
        right.whole = true;
        right.name = QStringLiteral("amplifier");
        outputs = shownOutputs();
    }
    const TuneScope scope = left.whole && right.whole ? TuneScope::Whole : TuneScope::Scene;
    const std::vector<TuneChange> changes = tuneChanges(left.tune, right.tune, scope, outputs);
    QString text;
    for (const TuneChange &c : changes)
        text += c.line(left.name, right.name) + QLatin1Char('\n');
    out(text);
    return changes.empty() ? Ok : Differ;
}

static QString bandText(int b, const paramfilter &f)
{
    return QStringLiteral("band %1: %2 Hz %3 dB Q %4%5\n")
        .arg(b + 1, 2)
        .arg(double(f.freq), 7, 'f', f.freq < 100 ? 1 : 0)
        .arg(double(f.G), 5, 'f', 1)
        .arg(double(f.Q), 4, 'f', 2)
        .arg(f.enable != 0.0f ? QString() : QStringLiteral(" (off)"));
}

int NorvaCtl::syncWithChannel(int ch)
{
    if (const int r = connectAndSync())
        return r;
    if (ch > shownOutputs())
        return fail(UsageError,
                    QStringLiteral("CHANNEL: 1 to %1 on this amplifier").arg(shownOutputs()));
    return Ok;
}

int NorvaCtl::sendChangedFilters(int ci, const gcsx_chn &before)
{
    const gcsx_chn &now = working().chn[ci];
    for (int f = 0; f < kFilters; ++f) {
        if (std::memcmp(&now.filter[f], &before.filter[f], sizeof(paramfilter)) == 0)
            continue;
        const bool ok = f < kEqBands     ? m_service->SendPeqFilter(ci, f)
                        : f == kHpfIndex ? m_service->SendHpf(ci)
                                         : m_service->SendLpf(ci);
        if (!ok)
            return fail(DeviceError,
                        QStringLiteral("the amplifier did not take filter %1").arg(f + 1));
    }
    return Ok;
}

int NorvaCtl::cmdMatch(const QStringList &a)
{
    const QString usageText = QStringLiteral("usage: norva-ctl match CHANNEL MEASUREMENT [OPTIONS] "
                                             "(see norva-ctl match --help)");
    QStringList pos;
    MatchOptions o;
    QString targetName = QStringLiteral("flat");
    bool dryRun = false;
    for (int i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        const QString &k = a[i];
        if (k == QLatin1String("--dry-run")) {
            dryRun = true;
        } else if (k == QLatin1String("--target") && hasValue) {
            targetName = a[++i];
        } else if (k == QLatin1String("--range") && hasValue) {
            const QStringList r = a[++i].split(QLatin1Char('-'));
            if (r.size() != 2 || !parseNumber(r[0], 20, 20000, &o.lo) ||
                !parseNumber(r[1], 20, 20000, &o.hi) || !(o.hi > o.lo))
                return fail(UsageError, QStringLiteral("--range: LO-HI, 20 to 20000 Hz"));
        } else if (k == QLatin1String("--max-boost") && hasValue) {
            if (!parseNumber(a[++i], 0, 12, &o.maxBoost))
                return fail(UsageError, QStringLiteral("--max-boost: 0 to 12 dB"));
        } else if (k == QLatin1String("--smoothing") && hasValue) {
            if (!Smoothing::parse(a[++i], &o.smoothing))
                return fail(UsageError,
                            QStringLiteral("--smoothing: 1/1, 1/2, 1/3, 1/6, 1/12, 1/24, "
                                           "1/48 or var"));
        } else if (k == QLatin1String("--protect") && hasValue) {
            if (!parseBandList(a[++i], &o.protect))
                return fail(UsageError, QStringLiteral("--protect: bands 1 to 31, as 1,4-6"));
        } else if (k == QLatin1String("--level") && hasValue) {
            if (!parseNumber(a[++i], -200, 200, &o.level))
                return fail(UsageError, QStringLiteral("--level: a level in dB"));
        } else if (k.startsWith(QLatin1String("--"))) {
            return fail(UsageError, usageText);
        } else {
            pos << k;
        }
    }
    if (pos.size() != 2)
        return fail(UsageError, usageText);
    int ch = 0;
    if (!parseInt(pos[0], 1, kChannels, &ch))
        return fail(UsageError, QStringLiteral("CHANNEL: 1 to %1").arg(kChannels));
    Measurement m, target;
    QString error;
    if (!MeasurementReader::readFile(pos[1], &m, &error) ||
        !TargetCurve::load(targetName, &target, &error))
        return fail(UsageError, error);
    if (const int r = syncWithChannel(ch))
        return r;
    const int ci = ch - 1;
    const gcsx_chn before = working().chn[ci];
    const MatchResult r = EqMatch::match(m, target, before, o);
    if (!r.ok)
        return fail(UsageError, QStringLiteral("Ch %1: %2").arg(ch).arg(r.error));
    QString text;
    for (int b : r.changed)
        text += bandText(b, r.bands[size_t(b)]);
    text +=
        QStringLiteral("deviation: max %1 dB, RMS %2 dB over %3-%4 Hz (1/6 octave; target level "
                       "%5 dB)\n")
            .arg(r.maxDeviation, 0, 'f', 2)
            .arg(r.rmsDeviation, 0, 'f', 2)
            .arg(r.lo, 0, 'f', 0)
            .arg(r.hi, 0, 'f', 0)
            .arg(r.level, 0, 'f', 1);
    out(text);
    if (dryRun)
        return Ok;
    for (int b = 0; b < kEqBands; ++b)
        working().chn[ci].filter[b] = r.bands[size_t(b)];
    return sendChangedFilters(ci, before);
}

int NorvaCtl::cmdEq(const QStringList &a)
{
    const QString usageText = QStringLiteral("usage: norva-ctl eq import|export CHANNEL FILE ...");
    QStringList pos;
    QString format, apoChannel;
    bool accept = false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--format") && i + 1 < a.size())
            format = a[++i];
        else if (a[i] == QLatin1String("--apo-channel") && i + 1 < a.size())
            apoChannel = a[++i];
        else if (a[i] == QLatin1String("--accept"))
            accept = true;
        else if (a[i].startsWith(QLatin1String("--")))
            return fail(UsageError, usageText);
        else
            pos << a[i];
    }
    if (pos.size() != 3 || (pos[0] != QLatin1String("import") && pos[0] != QLatin1String("export")))
        return fail(UsageError, usageText);
    const bool import = pos[0] == QLatin1String("import");
    if (!format.isEmpty() &&
        (import || (format != QLatin1String("rew") && format != QLatin1String("apo"))))
        return fail(UsageError, QStringLiteral("--format: rew or apo, for export"));
    int ch = 0;
    if (!parseInt(pos[1], 1, kChannels, &ch))
        return fail(UsageError, QStringLiteral("CHANNEL: 1 to %1").arg(kChannels));
    FilterSet set;
    if (import) {
        QByteArray bytes;
        QString error;
        if (!readFile(pos[2], &bytes, FilterText::kMaxBytes))
            return UsageError;
        if (!FilterText::parse(bytes, QFileInfo(pos[2]).fileName(), &set, &error))
            return fail(UsageError, error);
        if (!set.channels.isEmpty() && apoChannel.isEmpty())
            return fail(UsageError,
                        QStringLiteral("the file has filters for channels %1: choose one "
                                       "with --apo-channel")
                            .arg(set.channels.join(QStringLiteral(", "))));
        if (!set.skipped.isEmpty() && !accept)
            return fail(UsageError, QStringLiteral("nothing changed; these lines cannot be placed "
                                                   "(--accept places the rest):\n  ") +
                                        set.skipped.join(QStringLiteral("\n  ")));
        if (set.preamp)
            out(QStringLiteral("the file's preamp of %1 dB is not applied\n").arg(*set.preamp));
    }
    if (const int r = syncWithChannel(ch))
        return r;
    const int ci = ch - 1;
    if (!import) {
        const bool apo = format == QLatin1String("apo");
        const QString text = apo ? FilterText::toApo(working().chn[ci], ch)
                                 : FilterText::toRew(working().chn[ci], ch);
        return writeFile(pos[2], text.toUtf8()) ? Ok : UsageError;
    }
    const gcsx_chn before = working().chn[ci];
    QString error;
    if (!FilterText::apply(set, apoChannel, &working().chn[ci], &error))
        return fail(UsageError, error);
    return sendChangedFilters(ci, before);
}

int NorvaCtl::cmdSet(const QStringList &a)
{
    // Everything that can be checked without the amplifier is checked before it is touched;
    // the channel count and the sources need the sync, which sends nothing.
    const QString what = a.value(0);
    enum class Op { MasterVolume, Mute, Source, ChVolume, ChMute, ChPhase, ChDelay, Eq, Hpf, Lpf };
    Op op;
    int channel = 0, band = 0, slope = 0, type = 0, source = 0;
    double value = 0, freq = 0, gain = 0, q = 0;
    bool on = false;
    auto bad = [this](const QString &msg) { return fail(UsageError, msg); };

    if (what == QLatin1String("master-volume") && a.size() == 2) {
        op = Op::MasterVolume;
        if (!parseNumber(a[1], -40, 6, &value))
            return bad(QStringLiteral("master volume '%1' is not -40 to 6 dB").arg(a[1]));
    } else if (what == QLatin1String("mute") && a.size() == 2) {
        op = Op::Mute;
        if (!parseOnOff(a[1], &on))
            return bad(QStringLiteral("mute takes on or off"));
    } else if (what == QLatin1String("source") && a.size() == 2) {
        op = Op::Source;
        static const char *const names[] = {"high", "low", "bluetooth", "optical", "player"};
        source = -1;
        for (int i = 0; i < 5; ++i)
            if (a[1] == QLatin1String(names[i]))
                source = i;
        if (source < 0)
            return bad(QStringLiteral("source '%1' is not high, low, bluetooth, optical or player")
                           .arg(a[1]));
    } else if ((what == QLatin1String("channel") && a.size() == 4) ||
               ((what == QLatin1String("hpf") || what == QLatin1String("lpf")) && a.size() == 5) ||
               (what == QLatin1String("eq") && a.size() == 6)) {
        if (!parseInt(a[1], 1, kChannels, &channel))
            return bad(QStringLiteral("channel '%1' is not 1 to %2").arg(a[1]).arg(kChannels));
        if (what == QLatin1String("channel")) {
            const QString field = a[2];
            if (field == QLatin1String("volume")) {
                op = Op::ChVolume;
                if (!parseNumber(a[3], -40, 0, &value))
                    return bad(QStringLiteral("channel volume '%1' is not -40 to 0 dB").arg(a[3]));
            } else if (field == QLatin1String("mute")) {
                op = Op::ChMute;
                if (!parseOnOff(a[3], &on))
                    return bad(QStringLiteral("channel mute takes on or off"));
            } else if (field == QLatin1String("phase")) {
                op = Op::ChPhase;
                if (a[3] != QLatin1String("0") && a[3] != QLatin1String("180"))
                    return bad(QStringLiteral("phase '%1' is not 0 or 180").arg(a[3]));
                value = a[3].toDouble();
            } else if (field == QLatin1String("delay")) {
                op = Op::ChDelay;
                if (!parseNumber(a[3], 0, 10, &value))
                    return bad(QStringLiteral("delay '%1' is not 0 to 10 ms").arg(a[3]));
            } else {
                return bad(QStringLiteral("channel setting '%1' is not volume, mute, phase or "
                                          "delay")
                               .arg(field));
            }
        } else if (what == QLatin1String("eq")) {
            op = Op::Eq;
            if (!parseInt(a[2], 1, kEqBands, &band))
                return bad(QStringLiteral("band '%1' is not 1 to 31").arg(a[2]));
            if (!parseNumber(a[3], 20, 20000, &freq))
                return bad(QStringLiteral("frequency '%1' is not 20 to 20000 Hz").arg(a[3]));
            if (!parseNumber(a[4], -12, 12, &gain))
                return bad(QStringLiteral("gain '%1' is not -12 to 12 dB").arg(a[4]));
            if (!parseNumber(a[5], 0.1, 8, &q))
                return bad(QStringLiteral("Q '%1' is not 0.1 to 8").arg(a[5]));
        } else {
            op = what == QLatin1String("hpf") ? Op::Hpf : Op::Lpf;
            if (!parseNumber(a[2], 20, 20000, &freq))
                return bad(QStringLiteral("frequency '%1' is not 20 to 20000 Hz").arg(a[2]));
            if (!parseInt(a[3], 0, 8, &slope))
                return bad(QStringLiteral("slope '%1' is not 0 to 8").arg(a[3]));
            type = crossoverTypeByName(a[4]);
            if (type < 0)
                return bad(QStringLiteral("type '%1' is not butterworth, bessel or "
                                          "linkwitz-riley")
                               .arg(a[4]));
        }
    } else {
        return bad(QStringLiteral("unknown setting (see norva-ctl set --help)"));
    }

    if (const int rc = connectAndSync())
        return rc;
    const int ci = channel - 1;
    if (channel > derivedOutputCount())
        return bad(QStringLiteral("channel %1: this amplifier has %2 outputs")
                       .arg(channel)
                       .arg(derivedOutputCount()));
    if (op == Op::Source &&
        ((source == 3 && !hasOpticalInput()) || (source == 4 && !hasPlayerInput())))
        return bad(QStringLiteral("this amplifier has no %1 input").arg(a[1]));

    gcsx_param &w = paramStore().param;
    bool sent = false;
    switch (op) {
    case Op::MasterVolume:
        w.vol_output = float(value);
        sent = m_service->SendMainVolume();
        break;
    case Op::Mute:
        w.on_output = on ? 0.0f : 1.0f;
        sent = m_service->SendMainVolume();
        break;
    case Op::Source:
        w.in_source = source;
        sent = m_service->SendInSource();
        break;
    case Op::ChVolume:
        w.chn[ci].volOut = float(value);
        sent = m_service->SenOutChnVol(ci);
        break;
    case Op::ChMute:
        w.chn[ci].enable = on ? 0.0f : 1.0f;
        sent = m_service->SenOutChnVol(ci);
        break;
    case Op::ChPhase:
        w.chn[ci].phase = float(value);
        sent = m_service->SenOutChnVol(ci);
        break;
    case Op::ChDelay:
        w.chn[ci].delay = float(value);
        sent = m_service->SenOutChnVol(ci);
        break;
    case Op::Eq: {
        paramfilter &f = w.chn[ci].filter[band - 1];
        f.freq = float(freq);
        f.G = float(gain);
        f.Q = float(q);
        sent = m_service->SendPeqFilter(ci, band - 1);
        break;
    }
    case Op::Hpf:
    case Op::Lpf: {
        const bool hp = op == Op::Hpf;
        paramfilter &f = w.chn[ci].filter[hp ? kHpfIndex : kLpfIndex];
        f = paramfilter{float(slope), float(freq), -3.0f, crossoverQ(type), hp ? 3.0f : 4.0f};
        sent = hp ? m_service->SendHpf(ci) : m_service->SendLpf(ci);
        break;
    }
    }
    return sent ? Ok : fail(DeviceError, QStringLiteral("the amplifier did not take the change"));
}

int NorvaCtl::cmdUpgrade(const QStringList &a)
{
    QStringList files = a;
    const bool remote = files.removeAll(QStringLiteral("--remote")) > 0;
    const bool recover = files.removeAll(QStringLiteral("--recover")) > 0;
    const bool noBackup = files.removeAll(QStringLiteral("--no-backup")) > 0;
    if (files.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl upgrade FILE.bin [--remote] "
                                               "[--recover] [--no-backup]"));
    const int mode = remote ? 1 : 0;
    const QString path = files[0];
    QByteArray image;
    if (!readFile(path, &image, FirmwareUpgrade::kImageMax))
        return UsageError;
    const QString fileName = QFileInfo(path).fileName();
    if (const QString problem = FirmwareUpgrade::checkImageBytes(image); !problem.isEmpty())
        return fail(UsageError, QStringLiteral("%1: %2").arg(fileName, problem));
    if (recover)
        return recoverFromLoader(mode, path, image);
    // A remote-unit file is recognised by its name alone: refuse before touching anything.
    if (mode == 1 && !FirmwareUpgrade::checkFileName(1, fileName).isEmpty())
        return fail(UsageError, QStringLiteral("%1: Error remote firware file").arg(fileName));
    if (const int rc = connectAndSync())
        return rc;
    if (mode == 0) {
        const QString problem = FirmwareUpgrade::checkFileName(0, fileName);
        if (!problem.isEmpty())
            return fail(UsageError,
                        QStringLiteral("%1: %2 (the name must contain %3)")
                            .arg(fileName, problem, FirmwareUpgrade::expectedNamePart()));
    }
    if (!noBackup)
        if (const int rc = backUpFirst())
            return rc;
    return runUpgrade(mode, image, false);
}

// The sequence with its progress on a terminal; a unit in its loader gets recover().
int NorvaCtl::runUpgrade(int mode, const QByteArray &image, bool recover)
{
    FirmwareUpgrade upgrade(m_service.get());
    int percent = 0;
    const QString what = recover ? QStringLiteral("recovering") : QStringLiteral("upgrading");
    QObject::connect(&upgrade, &FirmwareUpgrade::progressChanged, [&percent, &what](int p) {
        percent = p;
        if (::isatty(STDERR_FILENO))
            err(QStringLiteral("\r%1 %2%").arg(what).arg(p, 3));
    });
    const bool ok = recover ? upgrade.recover(mode, image) : upgrade.run(mode, image);
    if (::isatty(STDERR_FILENO))
        err(QStringLiteral("\n"));
    // A reset whose confirmation was lost may still have put the unit into its loader: look,
    // so the message says how to get it back rather than leaving it there unnamed.
    int waiting = -1;
    if (!ok && upgrade.result() == FirmwareUpgrade::Result::ResetFailed) {
        m_service->closeDevice();
        if (m_service->openWithin3s())
            waiting = FirmwareUpgrade::loaderWaiting(m_service.get());
    }
    m_service->closeDevice();
    if (waiting >= 0)
        return fail(
            DeviceError,
            QStringLiteral("upgrade failed at %1%: %2").arg(percent).arg(loaderHint(waiting)));
    return ok ? Ok : upgradeFailed(int(upgrade.result()), percent);
}

int NorvaCtl::upgradeFailed(int result, int percent)
{
    const auto r = FirmwareUpgrade::Result(result);
    QString text = QStringLiteral("upgrade failed at %1%").arg(percent);
    if (r == FirmwareUpgrade::Result::ChecksumMismatch)
        text += QStringLiteral(": the amplifier did not receive the image intact, so it was not "
                               "started");
    if (FirmwareUpgrade::leavesUnitInLoader(r))
        text += QStringLiteral("; the unit waits in its loader: run norva-ctl upgrade FILE.bin "
                               "--recover");
    return fail(DeviceError, text);
}

// A unit that answers only its loader: no sync (it cannot answer one) and so no model to check
// the file name against; the file is checked for what it can be instead.
int NorvaCtl::recoverFromLoader(int mode, const QString &path, const QByteArray &image)
{
    const QString problem = FirmwareUpgrade::checkImage(mode, path, image);
    if (!problem.isEmpty())
        return fail(UsageError, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), problem));
    makeService();
    if (!m_service->openWithin3s())
        return fail(DeviceError, QStringLiteral("no amplifier found"));
    const int waiting = FirmwareUpgrade::loaderWaiting(m_service.get());
    if (waiting != mode) {
        m_service->closeDevice();
        return fail(DeviceError, waiting < 0
                                     ? QStringLiteral("the unit is not waiting in its loader (use "
                                                      "norva-ctl upgrade without --recover)")
                                     : QStringLiteral("the unit waits for %1 firmware")
                                           .arg(waiting == 1 ? QStringLiteral("remote unit")
                                                             : QStringLiteral("amplifier")));
    }
    return runUpgrade(mode, image, true);
}
