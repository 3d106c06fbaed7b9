/*
 * Serves virtual amplifiers through the HID interface without any hardware. open connects to the
 * first amplifier with matching ids and wraps it in a device; each write hands the report to the
 * amplifier at once and queues its answer with a due time, and read releases queued answers when
 * they fall due. The amplifiers are shared, so their state outlives the device handles. Nothing
 * locks the reply queue, so one thread must do both the writing and the reading.
 */
#include "SimBackend.h"

#include "DemoTuning.h"
#include "VirtualAmp.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

namespace
{

using Clock = std::chrono::steady_clock;

class SimDevice : public HidDevice
{
public:
    explicit SimDevice(std::shared_ptr<VirtualAmp> amp) : m_amp(std::move(amp)) {}
    ~SimDevice() override
    {
        // Once a response has dropped the connection, there is nothing left to disconnect.
        if (m_alive)
            m_amp->disconnect();
    }

    int write(const uint8_t *data, size_t len) override
    {
        if (!m_alive)
            return -1;
        VirtualAmp::Response r = m_amp->handleReport(data, len);
        // The delay is simulated by a due time, not by sleeping here. With a 30 ms delay, a read
        // of 20 ms started right after the write returns 0 and a second one gets the reply.
        if (!r.reply.empty())
            m_replies.push_back(
                {Clock::now() + std::chrono::milliseconds(m_amp->replyDelayMs()), r.reply});
        if (r.dropConnection)
            m_alive = false; // replies already sent still arrive, then the device is gone
        return int(len);
    }

    int read(uint8_t *data, size_t len, int timeoutMs) override
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
        for (;;) {
            const auto now = Clock::now();
            // Tested before the deadline, so a read with time-out 0 still collects a reply already
            // due. Only the front is looked at, which keeps replies in the order they were queued.
            if (!m_replies.empty() && m_replies.front().due <= now) {
                const std::vector<uint8_t> bytes = std::move(m_replies.front().bytes);
                m_replies.pop_front();
                // A buffer shorter than the reply gets its beginning; the rest is discarded with
                // the queue entry.
                const size_t n = std::min(len, bytes.size());
                std::memcpy(data, bytes.data(), n);
                return int(n);
            }
            if (m_replies.empty() && !m_alive)
                return -1;
            if (now >= deadline)
                return 0;
            // Sleep until the reply is due or the caller's time is up, whichever is first.
            auto until = deadline;
            if (!m_replies.empty())
                until = std::min(until, m_replies.front().due);
            std::this_thread::sleep_until(until);
        }
    }

    int setNonblocking(bool) override { return 0; }
    QString manufacturer() override { return QStringLiteral("NORVA virtual amplifier"); }
    QString product() override { return QString::fromUtf8(m_amp->modelName()); }
    QString serialNumber() override { return QStringLiteral("SIM-0001"); }
    QString indexedString(int) override { return QString(); }

private:
    struct Pending {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };
    std::shared_ptr<VirtualAmp> m_amp;
    std::deque<Pending> m_replies;
    bool m_alive = true;
};

} // namespace

SimBackend::SimBackend(std::shared_ptr<VirtualAmp> amp) : m_amps{std::move(amp)} {}

SimBackend::SimBackend(std::vector<std::shared_ptr<VirtualAmp>> amps) : m_amps(std::move(amps)) {}

std::unique_ptr<HidDevice> SimBackend::open(uint16_t vendorId, uint16_t productId)
{
    // Describes the latest call only, so a caller trying several product ids has to collect it
    // after each, as USBAPI::openDevice does.
    m_heldElsewhere = false;
    for (const auto &amp : m_amps) {
        if (amp->vendorId() != vendorId || amp->productId() != productId)
            continue;
        if (amp->connect())
            return std::make_unique<SimDevice>(amp);
        m_heldElsewhere = m_heldElsewhere || amp->heldElsewhere();
    }
    return nullptr;
}

std::shared_ptr<VirtualAmp> SimBackend::demoAmp()
{
    static std::shared_ptr<VirtualAmp> amp = [] {
        auto a = std::make_shared<VirtualAmp>(SimConfig());
        applyDemoTuning(*a);
        return a;
    }();
    return amp;
}
