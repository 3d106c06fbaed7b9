#include "USBAPI.h"

#include "BackendFactory.h"
#include "Logging.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

namespace
{

// Waiting reads block this long at most, so a reply is picked up at once but the time-out
// is still kept to within a slice, and the wait costs no CPU.
constexpr int kReadSliceMs = 20;

uint32_t codeOf(const uint8_t *packet)
{
    uint32_t c;
    std::memcpy(&c, packet + 12, 4);
    return c;
}

} // namespace

USBAPI::USBAPI() : USBAPI(BackendFactory::createDefault()) {}

USBAPI::USBAPI(std::unique_ptr<HidBackend> backend) : m_backend(std::move(backend))
{
    // The queue is drained every 100 ms while it holds something; an empty queue keeps no
    // timer running.
    m_pollTimer.setInterval(100);
    connect(&m_pollTimer, &QTimer::timeout, this, &USBAPI::doTimeOut);
}

USBAPI::~USBAPI()
{
    closeDevice();
    m_pending.clear();
}

void USBAPI::setTimeouts(int directMs, int queuedMs)
{
    m_directTimeoutMs = directMs;
    m_queuedTimeoutMs = queuedMs;
}

void USBAPI::openDevice()
{
    if (m_device)
        return;
    m_backend->init();
    m_heldElsewhere = false;
    for (uint16_t pid : kProductIds) {
        m_device = m_backend->open(kVendorId, pid);
        if (m_device) {
            m_productId = pid;
            break;
        }
        m_heldElsewhere = m_heldElsewhere || m_backend->heldElsewhere();
    }
    if (!m_device)
        return;

    qCDebug(lcDevice, "Manufacturer String: %s\n", qPrintable(m_device->manufacturer()));
    qCDebug(lcDevice, "Product String: %s\n", qPrintable(m_device->product()));
    const QString serial = m_device->serialNumber();
    m_serial = serial;
    qCDebug(lcDevice, "Serial Number String: (%d) %s\n", int(serial.size()), qPrintable(serial));
    qCDebug(lcDevice, "Indexed String 1: %s\n", qPrintable(m_device->indexedString(1)));
    m_device->setNonblocking(true);

    m_connected = true;
    qCDebug(lcDevice, "usb connected!");
    emit UsbHidStatusChanged(true);
}

void USBAPI::closeDevice()
{
    if (!m_device)
        return;
    m_connected = false;
    // The handle goes before the library is released: a library torn down under an open
    // handle is not safe with every hidapi backend.
    m_device.reset();
    m_backend->exit();
    m_productId = 0;
    m_serial.clear();
    qCDebug(lcDevice, "usb disconnected!");
    emit UsbHidStatusChanged(false);
}

// Waits for one report into m_recv. m_readCount ends positive (the report's length), 0 (time
// out) or negative (read error).
void USBAPI::awaitReply(int timeoutMs, uint32_t code)
{
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 nextNotice = kSlowNoticeMs;
    const qint64 startWall = QDateTime::currentMSecsSinceEpoch();
    std::memset(m_recv, 0, sizeof m_recv);
    while (m_readCount == 0 && m_connected) {
        const qint64 left = timeoutMs - elapsed.elapsed() + 1;
        const int slice = int(std::clamp<qint64>(left, 0, kReadSliceMs));
        m_readCount = m_device->read(m_recv, sizeof m_recv, slice);
        if (m_readCount != 0)
            break;
        if (onSlowReply && elapsed.elapsed() >= nextNotice && elapsed.elapsed() <= timeoutMs) {
            onSlowReply(code, elapsed.elapsed(), timeoutMs);
            nextNotice += kSlowNoticeMs;
        }
        if (elapsed.elapsed() > timeoutMs) {
            qCDebug(lcDevice, "period=%lld,now=%lld,currentTime=%lld", elapsed.elapsed(),
                    QDateTime::currentMSecsSinceEpoch(), startWall);
            break;
        }
    }
}

// A reply that came after its exchange gave up is still waiting to be read; taken as the answer
// to the next request it would shift every block read by one. Whatever waits goes first.
void USBAPI::drainLateReplies()
{
    uint8_t late[128];
    for (int n = 0; n < 64; ++n) {
        const int got = m_device->read(late, sizeof late, 0);
        if (got <= 0)
            return;
        qCDebug(lcDevice, "dropped a late reply, CmdCode=%X", got >= 8 ? codeOf(late) : 0u);
    }
}

bool USBAPI::Com_WriteReadData(const uint32_t *packet, int words, uint32_t *reply, int replyWords)
{
    if (!m_connected || !m_device) {
        qCDebug(lcDevice, "handle == nullptr");
        return false;
    }
    const size_t packetBytes = size_t(std::clamp(words, 0, 16)) * 4;
    if (m_busy) {
        if (int(m_pending.size()) >= kPendingMax) {
            qCDebug(lcDevice, "pending queue full, dropped cmd %X",
                    codeOf(m_pending.front()->data() + 1));
            m_pending.pop_front();
        }
        auto buf = std::make_unique<Buffer>();
        buf->fill(0);
        std::memcpy(buf->data() + 1, packet, packetBytes);
        m_pending.push_back(std::move(buf));
        if (!m_pollTimer.isActive())
            m_pollTimer.start();
        qCDebug(lcDevice, "was Busy");
        return false;
    }

    uint8_t report[65] = {};
    std::memcpy(report + 1, packet, packetBytes);
    m_busy = true;
    drainLateReplies();
    m_readCount = 0;
    const int res = m_device->write(report, sizeof report);
    if (res != int(sizeof report)) {
        closeDevice();
        qCDebug(lcDevice, "hid_write Failed,res=%d", res);
        m_busy = false;
        return false;
    }
    awaitReply(m_directTimeoutMs, codeOf(report + 1));
    if (m_readCount >= 64) {
        const size_t n = std::min<size_t>(64, size_t(std::max(replyWords, 0)) * 4);
        std::memcpy(reply, m_recv, n);
        m_busy = false;
        return true;
    }
    qCDebug(lcDevice, "Com_WriteReadData Failed! readCount=%d", m_readCount);
    m_busy = false;
    return false;
}

int USBAPI::queuedExchange(const Buffer &buf)
{
    if (!m_connected || !m_device) {
        qCDebug(lcDevice, "handle == nullptr");
        return -1;
    }
    if (m_busy)
        return -2;
    m_busy = true;
    drainLateReplies();
    m_readCount = 0;
    const int res = m_device->write(buf.data(), 65);
    if (res != 65) {
        closeDevice();
        qCDebug(lcDevice, "hid_write Failed,res=%d", res);
        m_busy = false;
        return -3;
    }
    awaitReply(m_queuedTimeoutMs - 1, codeOf(buf.data() + 1));
    if (m_readCount < 64) {
        qCDebug(lcDevice, "Com_WriteReadData Failed! readCount=%d", m_readCount);
        m_busy = false;
        return -5;
    }
    m_busy = false;
    const uint32_t sent = codeOf(buf.data() + 1);
    const uint32_t got = codeOf(m_recv);
    if (got != sent) {
        qCDebug(lcDevice, "queued reply CmdCode=%X, sent CmdCode=%X", got, sent);
        return -4;
    }
    return 0;
}

void USBAPI::doTimeOut()
{
    m_pollTimer.stop();
    while (!m_pending.empty() && !m_busy) {
        std::unique_ptr<Buffer> buf = std::move(m_pending.front());
        m_pending.pop_front();
        qCDebug(lcDevice, "pop up");
        const int r = queuedExchange(*buf);
        if (r != 0) {
            qCDebug(lcDevice, "send cmd Failed %d", r);
            break;
        }
    }
    if (!m_pending.empty())
        m_pollTimer.start();
}
