/*
 * Writes a firmware image into a unit through its loader. run() and recover() share sequence(),
 * which opens the device, resets it into the loader only for run(), and hands over to flash().
 * There the loader is polled until it answers, WriteFirmware() sends the image block by block, the
 * loader's checksum is compared with the file's, and only then is the application record sent. The
 * mode picks the command codes and the tag, with 1 for the remote unit.
 */
#include "FirmwareUpgrade.h"

#include "CommPacket.h"
#include "EventWait.h"
#include "Logging.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "dspctrlservice.h"

#include <QDebug>
#include <algorithm>
#include <cstring>

FirmwareUpgrade::FirmwareUpgrade(dspctrlservice *service, QObject *parent)
    : QObject(parent), m_service(service)
{
}

// Empty when there is no firmware prefix, and checkFileName() then lets any amplifier file name
// pass. A prefix "X" with minor version 3 gives "X3".
QString FirmwareUpgrade::expectedNamePart()
{
    const QString prefix = firmwarePrefix();
    if (prefix.isEmpty())
        return QString();
    return prefix + QString::number(versionMinor(paramStore().param.version));
}

bool FirmwareUpgrade::isRemoteFileName(const QString &fileName)
{
    // Takes the part after the last slash, so a full path works like a bare name.
    return fileName.section(QLatin1Char('/'), -1).startsWith(QLatin1String("Remote"));
}

QString FirmwareUpgrade::checkFileName(int mode, const QString &fileName)
{
    const QString name = fileName.section(QLatin1Char('/'), -1);
    if (mode == 1)
        return isRemoteFileName(name) ? QString() : QStringLiteral("Error remote firware file");
    const QString expected = expectedNamePart();
    if (!expected.isEmpty() && !name.contains(expected))
        return QStringLiteral("Error firware file");
    return QString();
}

bool FirmwareUpgrade::waitForOpen()
{
    return m_service->openWithin3s();
}

// One request and up to 11 repeats, each after 100 ms, so a unit that never answers costs at least
// 1.1 seconds. Both info and reply must have room for an IapAppInfo.
bool FirmwareUpgrade::requestWithRetries(uint32_t code, const char *name, const void *info,
                                         void *reply)
{
    if (m_service->RequestCmdData(code, info, sizeof(IapAppInfo), reply, sizeof(IapAppInfo)))
        return true;
    for (int retry = 0; retry <= 10; ++retry) {
        qCDebug(lcService, "%s timeout=%d!", name, retry * 100);
        waitProcessingEvents(100);
        if (m_service->RequestCmdData(code, info, sizeof(IapAppInfo), reply, sizeof(IapAppInfo)))
            return true;
    }
    qCDebug(lcService, "%s Failed!", name);
    return false;
}

bool FirmwareUpgrade::fail(Result r)
{
    m_result = r;
    return false;
}

bool FirmwareUpgrade::leavesUnitInLoader(Result r)
{
    // These come only after the reset was accepted, or in a recovery, where the unit is taken to
    // be in its loader already. BadImage, NoDevice and ResetFailed end the sequence earlier.
    return r == Result::LoaderSilent || r == Result::BlocksFailed || r == Result::ChecksumQuery ||
           r == Result::ChecksumMismatch || r == Result::AppInfoFailed;
}

int FirmwareUpgrade::loaderWaiting(dspctrlservice *service)
{
    // Asks with the amplifier's codes first, then the remote unit's; the first answer decides, and
    // -1 means that neither replied.
    for (int mode : {0, 1}) {
        uint8_t status[6];
        if (service->RequestCmdData(iapCodes(mode).getStatus, status, sizeof status))
            return mode;
    }
    return -1;
}

QString FirmwareUpgrade::checkImageBytes(const QByteArray &image)
{
    const qsizetype size = image.size();
    if (size <= 0 || size > kImageMax)
        return QStringLiteral("a firmware image holds 1 to %1 bytes").arg(kImageMax);
    // The link carries whole words: the last 1-3 bytes would be dropped, and the loader's
    // checksum (over words too) would still agree.
    if (size % 4 != 0)
        return QStringLiteral("its size, %1 bytes, is not a whole number of 4-byte words")
            .arg(size);
    // The count must equal the full size, so one differing byte is enough to pass.
    if (image.count('\x00') == size)
        return QStringLiteral("it holds only 0x00 bytes: an empty image");
    if (image.count('\xFF') == size)
        return QStringLiteral("it holds only 0xFF bytes: an empty image");
    return QString();
}

QString FirmwareUpgrade::checkImage(int mode, const QString &fileName, const QByteArray &image)
{
    const QString name = fileName.section(QLatin1Char('/'), -1);
    if (!name.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive))
        return QStringLiteral("not a firmware file (*.bin)");
    const QString bytes = checkImageBytes(image);
    if (!bytes.isEmpty())
        return bytes;
    // The loaders take their own images only: a remote unit's file never goes to the
    // amplifier's loader, nor the other way round.
    if ((mode == 1) != isRemoteFileName(name))
        return mode == 1 ? QStringLiteral("Error remote firware file")
                         : QStringLiteral("a remote unit's firmware is not for the amplifier");
    return QString();
}

bool FirmwareUpgrade::run(int mode, const QByteArray &image)
{
    return sequence(mode, image, true);
}

bool FirmwareUpgrade::recover(int mode, const QByteArray &image)
{
    return sequence(mode, image, false);
}

// The device is owned from the first packet to the last; a unit already in its loader skips
// the reset that would put it there.
bool FirmwareUpgrade::sequence(int mode, const QByteArray &image, bool reset)
{
    m_result = Result::Done;
    if (!checkImageBytes(image).isEmpty())
        return fail(Result::BadImage);
    // flash() turns this on again once the application record is accepted.
    m_service->autoConnect = false;
    dspctrlservice::TransferGuard transfer(m_service, reset ? "upgrade" : "recovery");
    if (!transfer.ok())
        return false;
    const dspctrlservice::Exclusive owner(m_service);

    if (!waitForOpen()) {
        qCDebug(lcService, "Usb Not Connected!!!");
        return fail(Result::NoDevice);
    }
    if (!reset) {
        qCDebug(lcService, "recovering a unit waiting in its loader");
        return flash(mode, image);
    }
    qCDebug(lcService, "Reset device ...");
    if (!m_service->RequestCmdData(iapCodes(mode).reset, nullptr, 0)) {
        qCDebug(lcService, "CmdCode_Iap_Reset failed !");
        return fail(Result::ResetFailed);
    }
    qCDebug(lcService, "CmdCode_Iap_Reset OK!!!");
    // The connection from before the reset is closed, and the unit gets a second to come up in its
    // loader before it is opened anew. A failure from here on leaves it there, hence LoaderSilent
    // and not NoDevice.
    m_service->closeDevice();
    waitProcessingEvents(1000);
    if (!waitForOpen())
        return fail(Result::LoaderSilent);
    return flash(mode, image);
}

// From the loader's status to the application record.
bool FirmwareUpgrade::flash(int mode, const QByteArray &image)
{
    const IapCodes codes = iapCodes(mode);
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.constData());
    const int size = int(image.size());
    qCDebug(lcService, "Waiting device ready to upgrade ...");
    bool ready = false;
    // At most 31 queries with 100 ms after each failed one, about 3.1 seconds of waiting plus the
    // time the queries take.
    for (int attempt = 0; attempt < 31 && !ready; ++attempt) {
        uint8_t status[6];
        ready = m_service->RequestCmdData(codes.getStatus, status, sizeof status);
        if (!ready)
            waitProcessingEvents(100);
    }
    if (!ready) {
        qCDebug(lcService, "CmdCode_Iap_GetStatus failed !");
        return fail(Result::LoaderSilent);
    }
    qCDebug(lcService, "CmdCode_Iap_GetStatus OK!!!");
    qCDebug(lcService, "start upgrading, app size:%d ......", size);

    if (!WriteFirmware(mode, bytes, size)) {
        qCDebug(lcService, "WriteFirmware failed!");
        return fail(Result::BlocksFailed);
    }
    qCDebug(lcService, "WriteFirmware OK!!! codecrc=%X", m_codecrc);

    IapAppInfo info{};
    info.tag = mode == 1 ? kIapTagRemote : kIapTagAmp;
    info.codelen = uint32_t(size);
    // The query goes out with a zero checksum; the loader's own value comes back in got.
    info.crc = 0;
    const uint32_t crc1 = imageChecksum(bytes, size);
    IapAppInfo got{};
    if (!requestWithRetries(codes.getCrc, "CmdCode_Iap_GetCrc", &info, &got))
        return fail(Result::ChecksumQuery);
    qCDebug(lcService, "CmdCode_Iap_GetCrc crc1=%X, got crc=%X,codecrc=%X,recv codelen=%d", crc1,
            got.crc, m_codecrc, int(got.codelen));
    // A loader holding other bytes than the file must not be told the image is complete:
    // that is how an amplifier is bricked.
    if (got.crc != crc1) {
        qCDebug(lcService, "CmdCode_Iap_GetCrc mismatch: the device holds crc %X, the file has %X",
                got.crc, crc1);
        return fail(Result::ChecksumMismatch);
    }
    emit progressChanged(96);

    // Only now, with both checksums equal, does the record carry the real value.
    info.crc = crc1;
    emit progressChanged(98);
    qCDebug(lcService, "Upgrade success!");
    if (!requestWithRetries(codes.sendAppinfo, "CmdCode_Iap_SendAppinfo", &info, &got))
        return fail(Result::AppInfoFailed);
    qCDebug(lcService, "CmdCode_Iap_SendAppinfo OK!");
    emit progressChanged(100);
    qCDebug(lcService, "CodeCrc=%X,info.crc=%X", m_codecrc, info.crc);
    m_service->autoConnect = true;
    return true;
}

bool FirmwareUpgrade::WriteFirmware(int mode, const uint8_t *image, int size)
{
    qCDebug(lcService, "upgrade_firmware::WriteFirmware->binsize=%d", size);
    const uint32_t code = iapCodes(mode).writeApp;
    m_codecrc = 0;
    m_seq = kIapSeqStart;
    int resends = 0;
    for (int k = 0; k < blockCount(size);) {
        const int n = blockBytes(size, k);
        CommPacket p = NewPacket(code);
        p.head = (m_seq += kIapSeqStep);
        // Addresses count 4-byte words: block 3 starts at byte 96, which is word 24. Words 2 to 9
        // of the data carry the block's 32 bytes at most, and word 10 repeats the whole image's
        // length in words.
        p.data[0] = uint32_t(8 * k);
        p.data[1] = uint32_t(n / 4);
        std::memcpy(&p.data[2], image + 32 * k, size_t(n));
        p.data[10] = uint32_t(size / 4);
        // Comes after all fields are set, since a later change would no longer match the checksum.
        FillCrc(p);

        CommPacket r;
        // No reply or a damaged one ends the transfer at once; only an intact reply with another
        // code or address leads to a resend.
        if (!m_service->WriteReadData(p, &r)) {
            waitProcessingEvents(1);
            qCDebug(lcService, "dspctrl->WriteReadData recv bytes ... 0");
            qCDebug(lcService, "dspctrl->WriteReadData timeout=%d ", 1);
            return false;
        }
        if (!CheckCrc(r)) {
            waitProcessingEvents(1);
            qCDebug(lcService, "crc error!!!");
            return false;
        }
        const bool wrongCode = r.CmdCode != code;
        if (wrongCode || r.data[0] != p.data[0]) {
            if (wrongCode)
                qCDebug(lcService, "CmdCode error!!!commRecv.CmdCode=%X", r.CmdCode);
            else
                qCDebug(lcService, "packRecv->addr=%d", int(r.data[0]));
            waitProcessingEvents(1);
            // Counts refusals of one block in a row: kMaxResends repeats are allowed, and the next
            // refusal gives up.
            if (++resends > kMaxResends) {
                qCDebug(lcService, "block %d refused %d times, giving up", k, resends);
                return false;
            }
            continue; // the same block again, with a new running value
        }
        resends = 0;
        // Adds up confirmed blocks only; the comparison that decides is made in flash() over the
        // whole image.
        m_codecrc += imageChecksum(image + 32 * k, n);
        const int done = 32 * k + n;
        // Blocks fill 0 to 96 percent: half the image gives 48. The rest is reported by flash().
        emit progressChanged(int(double(done) * 0.96 / double(size) * 100.0));
        if (done >= size) {
            qCDebug(lcService, "recvCount=%d", done);
            return true;
        }
        waitProcessingEvents(1);
        ++k;
    }
    // Reached when the loop runs out of blocks before the last byte is confirmed, as with none to
    // send.
    return false;
}
