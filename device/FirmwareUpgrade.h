// The firmware upgrade sequence of the amplifier (mode 0) or its wired remote unit (mode 1),
// without any window: file-name check, reset into the loader, status, blocks, checksum query,
// application record. The upgrade window and norva-ctl both drive it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

class dspctrlservice;

class FirmwareUpgrade : public QObject
{
    Q_OBJECT
public:
    static constexpr int kImageMax = 1048576;
    // Mismatched replies to one block in a row before the write gives up.
    static constexpr int kMaxResends = 20;

    explicit FirmwareUpgrade(dspctrlservice *service, QObject *parent = nullptr);

    // What the file name must contain for the connected model in mode 0 ("" accepts any).
    static QString expectedNamePart();
    // "" when a file of this name fits the mode and the connected model, else the message
    // to show ("Error remote firware file" / "Error firware file").
    static QString checkFileName(int mode, const QString &fileName);
    // A remote unit's firmware file is known by its name: it starts with "Remote".
    static bool isRemoteFileName(const QString &fileName);

    // Why the last run() or recover() ended.
    enum class Result {
        Done,
        BadImage,         // refused by checkImageBytes
        NoDevice,         // nothing to open
        ResetFailed,      // the amplifier did not go into its loader
        LoaderSilent,     // the loader did not answer its status request
        BlocksFailed,     // a firmware block was not taken
        ChecksumQuery,    // the loader did not report what it holds
        ChecksumMismatch, // it holds other bytes than the file: not started, waits in its loader
        AppInfoFailed,    // the loader did not take the application record
    };

    // Steps from waiting for the device to the application record. An image that
    // checkImageBytes refuses is not sent. True when the loader took the image.
    bool run(int mode, const QByteArray &image);
    // The same for a unit already waiting in its loader (an upgrade that did not finish, a
    // power loss during one): no reset, no sync, straight to the blocks.
    bool recover(int mode, const QByteArray &image);
    Result result() const { return m_result; }
    // Whether the unit is likely left in its loader after a failure of this kind.
    static bool leavesUnitInLoader(Result r);

    // The loader answers its status request: the unit waits for firmware of mode 0 (the
    // amplifier) or 1 (the remote unit). -1 when neither loader answers.
    static int loaderWaiting(dspctrlservice *service);
    // "" when the bytes can be a firmware image, else why not: 1 to kImageMax bytes, whole
    // 4-byte words (the loader takes nothing else), not erased flash (all 0x00 or all 0xFF).
    static QString checkImageBytes(const QByteArray &image);
    // "" when a file can be a firmware image for mode (by its bytes and name), else why not.
    static QString checkImage(int mode, const QString &fileName, const QByteArray &image);
    bool WriteFirmware(int mode, const uint8_t *image, int size);

signals:
    void progressChanged(int percent);

private:
    bool fail(Result r);
    bool sequence(int mode, const QByteArray &image, bool reset);
    bool flash(int mode, const QByteArray &image);
    bool waitForOpen();
    bool requestWithRetries(uint32_t code, const char *name, const void *info, void *reply);

    dspctrlservice *m_service;
    uint32_t m_seq = 0;
    uint32_t m_codecrc = 0;
    Result m_result = Result::Done;
};
