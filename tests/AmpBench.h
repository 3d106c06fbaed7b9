// Test fixture: a bare transport wired to virtual amplifiers, in process or over sockets.
#pragma once

#include "CommPacket.h"
#include "SimRig.h"
#include "USBAPI.h"

#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <vector>

// Passes everything through and lets a test act on the host side right after each write,
// which is the only moment a second exchange can be offered while one is running.
class TapBackend : public HidBackend
{
public:
    TapBackend(std::unique_ptr<HidBackend> inner, std::function<void()> *afterWrite)
        : m_inner(std::move(inner)), m_afterWrite(afterWrite)
    {
    }
    int init() override { return m_inner->init(); }
    int exit() override { return m_inner->exit(); }
    std::unique_ptr<HidDevice> open(uint16_t vid, uint16_t pid) override
    {
        std::unique_ptr<HidDevice> d = m_inner->open(vid, pid);
        return d ? std::make_unique<TapDevice>(std::move(d), m_afterWrite) : nullptr;
    }

private:
    class TapDevice : public HidDevice
    {
    public:
        TapDevice(std::unique_ptr<HidDevice> d, std::function<void()> *afterWrite)
            : m_d(std::move(d)), m_afterWrite(afterWrite)
        {
        }
        int write(const uint8_t *data, size_t len) override
        {
            const int r = m_d->write(data, len);
            if (*m_afterWrite) {
                const std::function<void()> f = *m_afterWrite;
                f();
            }
            return r;
        }
        int read(uint8_t *data, size_t len, int ms) override { return m_d->read(data, len, ms); }
        int setNonblocking(bool on) override { return m_d->setNonblocking(on); }
        QString manufacturer() override { return m_d->manufacturer(); }
        QString product() override { return m_d->product(); }
        QString serialNumber() override { return m_d->serialNumber(); }
        QString indexedString(int i) override { return m_d->indexedString(i); }

    private:
        std::unique_ptr<HidDevice> m_d;
        std::function<void()> *m_afterWrite;
    };
    std::unique_ptr<HidBackend> m_inner;
    std::function<void()> *m_afterWrite;
};

class AmpBench
{
public:
    // socket false: the amplifier lives in this process; true: behind a Unix socket.
    AmpBench(bool socket, std::vector<SimConfig> configs) : m_rig(socket, configs)
    {
        usb = std::make_unique<USBAPI>(std::make_unique<TapBackend>(m_rig.backend(), &afterWrite));
    }
    explicit AmpBench(bool socket, const SimConfig &config = SimConfig())
        : AmpBench(socket, std::vector<SimConfig>{config})
    {
    }
    ~AmpBench()
    {
        usb.reset();
        m_rig.stop();
    }

    VirtualAmp &amp(size_t i = 0) { return m_rig.amp(i); }

    // One direct exchange of a ready packet; the reply lands in `reply`.
    bool exchange(CommPacket request, CommPacket *reply = nullptr)
    {
        FillCrc(request);
        CommPacket r{};
        const bool ok = usb->Com_WriteReadData(reinterpret_cast<const uint32_t *>(&request), 16,
                                               reinterpret_cast<uint32_t *>(&r), 16);
        if (reply)
            *reply = r;
        return ok;
    }

    std::function<void()> afterWrite;
    std::unique_ptr<USBAPI> usb;

private:
    SimRig m_rig;
};
