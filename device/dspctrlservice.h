// The one object through which the program talks to the amplifier: connection, the full
// read after connecting (sync), every single-parameter send, and the block transfers, whose
// progress it reports for the window's transfer bar to draw.
//
// Everything is synchronous on the GUI thread. Waits between packets process events, so a
// click or a timer may run another operation in between; single-packet sends may, but a
// second multi-packet transfer is refused until the running one ends, because the device
// keeps one selected slot and block position at a time.
#pragma once

#include "CommPacket.h"
#include "FieldEncoders.h"
#include "ParamSendQueue.h"
#include "RateOfProgress.h"
#include "RecordTransfer.h"
#include "USBAPI.h"
#include "gcsx_param.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class dspctrlservice : public QObject
{
    Q_OBJECT
public:
    // The process's service: the last one constructed.
    static dspctrlservice *instance();

    explicit dspctrlservice(QObject *parent = nullptr);
    dspctrlservice(QObject *parent, std::unique_ptr<HidBackend> backend);
    ~dspctrlservice() override;

    bool autoConnect = true;

    // Connection
    void usbcon(bool s);
    bool isOpen();
    bool openDevice();
    // Opens the device, giving one that is still starting up 3 s: 30 tries, 100 ms apart.
    bool openWithin3s();
    void closeDevice();
    bool usbStatus() const { return m_usbStatus; }
    int productId() const { return usb.productId(); }
    // Which unit this is, for what is kept per amplifier: its serial number where it reports
    // one, its product id and the model code of the parameter set last read.
    QString unitKey() const;

    // Packet layer
    bool SetParam(uint32_t code, const void *payload, int bytes);
    bool SetParamChecked(uint32_t code, const void *payload, int bytes);
    bool RequestCmdData(uint32_t code, void *dst, int len);
    bool RequestCmdData(uint32_t code, const void *src, int srcLen, void *dst, int dstLen);
    bool WriteReadData(const CommPacket &packet, CommPacket *reply);

    // Parameter writes, from the shared working copy
    bool SendMainVolume();
    bool SendInMainVolume();
    bool SendInSource();
    // For the current input source, or another one (0-4) given as `source`.
    bool SendInEnables(int ci, int source = -1);
    bool SendInLevel(int ci, int input, int source = -1);
    bool SenOutChnVol(int ci);
    bool SendPeqFilter(int ci, int fi);
    bool SendHpf(int ci);
    bool SendLpf(int ci);
    // The same filter sends for edits that may come faster than the amplifier answers (drags,
    // the wheel, linked groups): queued, coalesced and sent in short slices, so the window
    // never waits for a whole group's exchanges.
    void queueFilter(int ci, int fi);
    ParamSendQueue &sendQueue() { return m_sendQueue; }
    bool SendChnNameId(int ci);
    bool SendRemoteMs();
    bool SendSubSource(int idx);
    bool SendSubGain(float gain, bool on);
    bool SendMicConf();
    bool SendMicEq(int band);
    bool RestoreFinish();

    // Commands without the readiness test
    bool FactoryReset();
    bool SetSceneIndex(int idx);
    bool SetSceneLoadIdx(int idx);
    bool DeleteScene(int idx);
    bool SetSceneTransIdx(int idx);
    bool KeepAlive();

    // Block transfers
    bool RequestAllParam(gcsx_param *dst);
    // The whole record as the unit holds it, read the way its product id is read.
    bool readCurrent(gcsx_param *dst);
    bool ReadParamWithoutScene(void *tail);
    bool ReadSceneTrans(void *dst);
    bool WriteSceneCurr(const void *src);
    bool ReadScenePair(int slot, int pair, gcsx_param *dst);
    bool WriteScenePair(int slot, int pair, gcsx_param *src);
    bool RequestSubInfo(gcsx_subinfo *dst);
    bool syncAll();

    // 0-100 on product id 0x0101; on 0x0102 0, done/total x 100, or 10000 once finished.
    int progressPercent() const;
    RateOfProgress *rateOfProgress() { return &m_rate; }
    float progress() const { return m_progress; }
    // How full the transfer bar is: 0 to 1 (more draws as full, as before the first transfer).
    double barFraction() const;
    // Whether progress is reported on its 10 ms clock (only while a transfer runs).
    bool reportingProgress() const { return m_progressTimer.isActive(); }

    // A multi-packet operation holds one of these for its whole run; a second one started
    // from inside a wait of the first is refused (ok() false, and logged).
    class TransferGuard
    {
    public:
        TransferGuard(dspctrlservice *s, const char *what);
        ~TransferGuard();
        bool ok() const { return m_ok; }
        TransferGuard(const TransferGuard &) = delete;
        TransferGuard &operator=(const TransferGuard &) = delete;

    private:
        dspctrlservice *m_s;
        bool m_ok;
    };

    // An upgrade holds one of these while it owns the device: from inside its waits nothing
    // else reaches the device (no keep-alive, no sync, no parameter write, no open or close),
    // since a loader that gets a stray packet between firmware blocks may be left unbootable.
    class Exclusive
    {
    public:
        explicit Exclusive(dspctrlservice *s);
        ~Exclusive();
        Exclusive(const Exclusive &) = delete;
        Exclusive &operator=(const Exclusive &) = delete;

    private:
        dspctrlservice *m_s;
        int m_savedBase;
    };
    bool ownedExclusively() const { return m_exclusiveDepth > 0; }
    // Whether a multi-packet transfer (sync, scenes, upgrade) is under way.
    bool transferRunning() const { return m_transferDepth > 0 || m_exclusiveDepth > 0; }

    // The transport, for tests and the connection logic above it.
    USBAPI usb;
    // Reply time-outs; tests shorten them.
    void setTimeouts(int directMs, int queuedMs) { usb.setTimeouts(directMs, queuedMs); }
    // The open unit answers only its firmware loader: no parameter write goes to it until a
    // sync succeeds or the device closes.
    void setLoaderWaiting(bool on) { m_loaderWaiting = on; }
    bool loaderWaiting() const { return m_loaderWaiting; }

signals:
    void load_device_info_finish();
    void load_product_model_finish();
    void updateSceneParams(gcsx_param *scene);
    void updateSubInfo();
    // The whole state was read: parameters, the sub and microphone record, the model name.
    void syncFinished();
    void usbstatuschanged(bool s);
    // A multi-packet transfer runs: progress comes every 10 ms while it changes, and once more
    // as the transfer left it.
    void transferStarted();
    void transferProgress(double fraction);
    void transferEnded();

public slots:
    void Event10Ms();
    void slot_usbstatuschanged(bool s);

private:
    bool paramsReady() const;
    bool exchangeParam(uint32_t code, const void *payload, int bytes, bool checkCrc);
    bool send(uint32_t code, const Payload &payload);
    bool sendVolumes(uint32_t code);
    bool sendFilter(uint32_t code, int ci, int fi);
    bool sendSlotCommand(uint32_t code, int idx);
    bool selectPair(uint32_t code, int slot, int pair);
    bool sendSubRecord();

    bool m_open = false;
    bool m_replyArrived = false; // the last exchange got a reply back (right or not)
    bool m_usbStatus = false;
    float m_progress = 33.0f; // draws as a full bar until the first transfer
    gcsx_param param;
    gcsx_subinfo subinfo;
    uint32_t head = kPacketHead;
    CommPacket commRecv{};
    std::vector<uint8_t> m_transfer;
    QTimer m_progressTimer;
    RateOfProgress m_rate;
    RecordTransfer m_records;
    ParamSendQueue m_sendQueue;
    bool m_loaderWaiting = false;

    double m_reportedFraction = -1.0;
    int m_transferDepth = 0;
    int m_transferWaitBase = 0;
    int m_exclusiveDepth = 0;
    int m_exclusiveWaitBase = 0;
    // True when the caller runs inside a wait of the exclusive owner (and is not the owner).
    bool refusedByOwner(const char *what) const;
};
