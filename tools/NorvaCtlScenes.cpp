// norva-ctl's scene and file commands: info, dump, scene, backup and restore.
#include "CtlText.h"
#include "NorvaCtl.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "SceneDescriber.h"
#include "SceneFiles.h"
#include "TuneBackup.h"
#include "dspctrlservice.h"
#include "mScenesManager_com.h"

#include <QFileInfo>
#include <cstring>

// Moves tunes between the amplifier's slots, the console and files. The commands share one order:
// arguments and input files are checked first, then connectAndSync fills the state they read, and
// only then does m_scenes read or write slots. Wrong arguments and file trouble end in UsageError,
// a failed slot operation in DeviceError, and a code from connectAndSync is passed on as it came.
// Callbacks given to m_scenes rewrite m_progressWhat while a backup or restore runs, so the
// progress shown names the current slot.
int NorvaCtl::cmdInfo()
{
    if (const int rc = connectAndSync())
        return rc;
    const gcsx_param &p = paramStore().param;
    QStringList stored;
    // Bit n of the mask stands for slot n + 1, so a mask of binary 101 prints "1,3".
    for (int n = 0; n < mScenesManager_com::slotCount(); ++n)
        if (p.scene_mask & (1u << n))
            stored << QString::number(n + 1);
    out(QStringLiteral("product-id: 0x%1\n").arg(m_service->productId(), 4, 16, QLatin1Char('0')));
    // The digits are formatted and upper-cased on their own, so that the "0x" in front stays lower
    // case.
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
    // Tried before connecting, so that a bad path fails without the amplifier.
    if (!canWrite(a[0]))
        return UsageError;
    if (const int rc = connectAndSync())
        return rc;
    // The synced parameters go out as raw memory, in the layout of the struct itself. cmdDiff
    // copies the same number of bytes straight back into one, so the two must change together.
    const QByteArray bytes(reinterpret_cast<const char *>(&m_synced), kParamBytes);
    return writeFile(a[0], bytes) ? Ok : UsageError;
}

int NorvaCtl::cmdScene(const QStringList &args)
{
    QStringList a = args;
    // The flags are taken out wherever they stand, so that the operation, slot and file can be
    // found by position afterwards.
    const bool noVerify = a.removeAll(QStringLiteral("--no-verify")) > 0;
    const bool allowEmpty = a.removeAll(QStringLiteral("--allow-empty")) > 0;
    for (const QString &k : a)
        if (k.startsWith(QLatin1String("--")))
            return fail(UsageError, unknownOption(k, false, QStringLiteral("scene")));
    // value(0) gives an empty string for an empty list, so a call without arguments ends in the
    // usage text and not in an index out of range.
    const QString op = a.value(0);
    const bool needsFile = op == QLatin1String("read") || op == QLatin1String("write");
    const bool noFile = op == QLatin1String("recall") || op == QLatin1String("delete");
    // The sizes count the operation itself: "read 1 x.amp" is three, "recall 1" is two. An unknown
    // operation sets neither flag and fails both tests.
    if (!(needsFile && a.size() == 3) && !(noFile && a.size() == 2))
        return fail(
            UsageError,
            QStringLiteral("usage: norva-ctl scene recall|read|write|delete SLOT [FILE.amp] "
                           "[--no-verify] [--allow-empty]"));

    // Filled only for write, and before connecting: a file that cannot be read as a scene ends the
    // command with the amplifier untouched.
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
    // idx counts from 0 and serves as the mask's bit and the slot for m_scenes; the messages add 1
    // again.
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
        // record() is read after readAndShow has succeeded, so the file gets the slot just read.
        return writeFile(a[2], ampImage(m_scenes->record())) ? Ok : UsageError;
    } else if (op == QLatin1String("write")) {
        // Lays the file's scene over the first kSceneBytes of the working parameters, from which
        // storeWorkingInSlot takes it. This must come after connectAndSync, or the sync could
        // replace it; the parameters past those bytes stay as they were.
        std::memcpy(&paramStore().param, &fromFile, kSceneBytes);
        m_scenes->verifyWrites = !noVerify;
        if (!m_scenes->storeWorkingInSlot(idx))
            return fail(DeviceError, writeFailure(idx));
    } else {
        // Only delete is left here, since the usage check above lets four operations through.
        if (!m_scenes->deleteStoredSlot(idx))
            return fail(DeviceError, QStringLiteral("deleting slot %1 failed").arg(idx + 1));
    }
    stopProgress();
    return Ok;
}

// Tells a write that failed from one that went through but did not compare equal. lastMismatch
// holds a slot counted from 0, like idx, so it has to be asked before another write can change it.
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
    // The callback gets the slot counted from 0. Slots that could not be read are collected in
    // failed, and the image is used only if that stays empty.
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
    // fileError tells trouble with the disk from trouble with the amplifier, and so picks the exit
    // code.
    if (!ok)
        return fail(backup.fileError() ? UsageError : DeviceError,
                    QStringLiteral("backup failed (%1); nothing was changed. "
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
    for (const QString &k : a)
        if (k.startsWith(QLatin1String("--")))
            return fail(UsageError, unknownOption(k, false, QStringLiteral("restore")));
    if (a.size() != 1)
        return fail(UsageError, QStringLiteral("usage: norva-ctl restore FILE.amx [--no-backup] "
                                               "[--no-verify]"));
    QByteArray image;
    if (!readFile(a[0], &image, 1 << 20))
        return UsageError;
    // The guess turns away only the kinds known to be wrong, with a hint at the right command. The
    // rest goes on to readAmxFile, which decides.
    const ImageKind kind = guessImageKind(a[0], int(image.size()));
    if (kind == ImageKind::Amp || kind == ImageKind::Dump)
        return fail(UsageError, QStringLiteral("%1: restore takes an .amx file, which holds every "
                                               "slot (scene write SLOT FILE.amp stores one scene)")
                                    .arg(a[0]));
    // Read in full before connecting, so that a damaged file stops the command before any slot is
    // written.
    auto file = std::make_unique<AmxFile>();
    QString problem;
    if (!readAmxFile(image, file.get(), &problem))
        return fail(UsageError, QStringLiteral("%1: nothing restored: %2").arg(a[0], problem));
    if (const int rc = connectAndSync())
        return rc;
    // Must stand between the sync and the first write: the backup needs the connection, and has to
    // hold the scenes as they were. If it fails, nothing is restored.
    if (!noBackup)
        if (const int rc = backUpFirst())
            return rc;
    startProgress(QStringLiteral("restoring"));
    // Both verifyWrites and onVerify have to be set before loadAll, which does the writing.
    m_scenes->verifyWrites = !noVerify;
    m_scenes->onVerify = [this](int n) {
        m_progressWhat = QStringLiteral("checking slot %1").arg(n + 1);
    };
    std::vector<int> failed;
    m_scenes->loadAll(
        *file, [this](int n) { m_progressWhat = QStringLiteral("writing slot %1").arg(n + 1); },
        &failed);
    stopProgress();
    // Several slots may have failed; the message names the first.
    if (!failed.empty())
        return fail(DeviceError, writeFailure(failed.front()));
    // A failure of its own: each slot was written, yet the amplifier is not back on the scene it
    // was playing.
    if (!m_scenes->playingRestored())
        return fail(DeviceError, QStringLiteral("the scenes were written, but the amplifier did "
                                                "not take back its playing slot %1")
                                     .arg(paramStore().param.scene_index + 1));
    return Ok;
}
