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

    // Steps from waiting for the device to the application record. The image must be
    // 1 to kImageMax bytes. True when the loader took the image.
    bool run(int mode, const QByteArray &image);
    bool WriteFirmware(int mode, const uint8_t *image, int size);

signals:
    void progressChanged(int percent);

private:
    bool waitForOpen();
    bool requestWithRetries(uint32_t code, const char *name, const void *info, void *reply);

    dspctrlservice *m_service;
    uint32_t m_seq = 0;
    uint32_t m_codecrc = 0;
};
