// The only code that talks to the amplifier: opens it, exchanges one 64-byte packet for one
// 64-byte reply, announces every open and close, and queues packets offered mid-exchange.
#pragma once

#include "HidBackend.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class USBAPI : public QObject
{
    Q_OBJECT
public:
    static constexpr uint16_t kVendorId = 0x2018;
    static constexpr uint16_t kProductIds[2] = {0x0101, 0x0102}; // tried in this order
    static constexpr int kDirectTimeoutMs = 70000;
    static constexpr int kQueuedTimeoutMs = 7000;
    // Packets offered while busy wait here; past this many the oldest is dropped (and
    // logged) so a stuck device cannot make the queue grow without end.
    static constexpr int kPendingMax = 64;

    // Uses the process's configured device (BackendFactory::defaultDevice()).
    USBAPI();
    explicit USBAPI(std::unique_ptr<HidBackend> backend);
    ~USBAPI() override;

    void openDevice();
    void closeDevice();
    bool isOpen() const { return m_device != nullptr; }
    // After an open that failed: the amplifier is there, but another program holds it.
    bool heldElsewhere() const { return m_heldElsewhere; }
    int productId() const { return m_productId; }
    // The serial number the open device reported ("" when none, or closed).
    QString serialNumber() const { return m_serial; }

    // One direct exchange: `words` words of packet out, at most `replyWords` words back.
    bool Com_WriteReadData(const uint32_t *packet, int words, uint32_t *reply, int replyWords);

    // Bytes of the last reply read: above 0 when something came back, even a short report.
    int lastReadCount() const { return m_readCount; }
    void setTimeouts(int directMs, int queuedMs);
    int pendingCount() const { return int(m_pending.size()); }
    bool isBusy() const { return m_busy; }
    // Called while a reply is awaited, once every kSlowNoticeMs without one: the command
    // awaited, the time waited so far and the time-out. Nothing waits silently for long.
    static constexpr int kSlowNoticeMs = 5000;
    std::function<void(uint32_t code, qint64 waitedMs, int timeoutMs)> onSlowReply;

signals:
    void UsbHidStatusChanged(bool connected);

public slots:
    void doTimeOut();

private:
    using Buffer = std::array<uint8_t, 132>;
    int queuedExchange(const Buffer &buf);
    void awaitReply(int timeoutMs, uint32_t code);

    std::unique_ptr<HidBackend> m_backend;
    bool m_heldElsewhere = false;
    std::unique_ptr<HidDevice> m_device; // null while closed
    uint8_t m_recv[128] = {};
    bool m_busy = false;
    int m_readCount = 0;
    bool m_connected = false;
    std::deque<std::unique_ptr<Buffer>> m_pending;
    QTimer m_pollTimer;
    void drainLateReplies();
    int m_productId = 0;
    QString m_serial;
    int m_directTimeoutMs = kDirectTimeoutMs;
    int m_queuedTimeoutMs = kQueuedTimeoutMs;
};
