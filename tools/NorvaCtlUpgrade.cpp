// norva-ctl upgrade: a firmware image to the amplifier or its remote unit, and a unit left
// in its loader brought back.
#include "CtlText.h"
#include "FirmwareUpgrade.h"
#include "NorvaCtl.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "dspctrlservice.h"

#include <QFileInfo>
#include <unistd.h>

int NorvaCtl::cmdUpgrade(const QStringList &a)
{
    QStringList files = a;
    const bool remote = files.removeAll(QStringLiteral("--remote")) > 0;
    const bool recover = files.removeAll(QStringLiteral("--recover")) > 0;
    const bool noBackup = files.removeAll(QStringLiteral("--no-backup")) > 0;
    for (const QString &k : files)
        if (k.startsWith(QLatin1String("--")))
            return fail(UsageError, unknownOption(k, false, QStringLiteral("upgrade")));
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
        return fail(DeviceError, notFound());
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
