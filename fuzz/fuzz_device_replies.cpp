// A device that answers with anything: the service must fail cleanly, never read or write past
// a buffer, whatever the replies hold. The first reply bytes choose the product id; every
// reply is taken from the input in turn, and most are given the right code and checksum so
// they get past the first checks.
#include "FuzzApplication.h"
#include "ParamStore.h"
#include "dspctrlservice.h"
#include "mScenesManager_com.h"

#include <cstring>

namespace
{

struct Feed {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

class FuzzDevice : public HidDevice
{
public:
    explicit FuzzDevice(Feed *feed) : m_feed(feed) {}
    int write(const uint8_t *data, size_t len) override
    {
        std::memcpy(&m_last, data + 1, sizeof m_last);
        return m_feed->pos < m_feed->size ? int(len) : -1; // out of input: unplugged
    }
    int read(uint8_t *data, size_t len, int) override
    {
        const uint8_t mode = m_feed->next();
        CommPacket r = m_last;
        for (size_t i = 0; i < sizeof r; ++i)
            reinterpret_cast<uint8_t *>(&r)[i] ^= (mode & 0x80) ? m_feed->next() : 0;
        if (mode & 1)
            r.CmdCode = m_last.CmdCode;
        if (mode & 2)
            r.data[0] = mode & 4 ? m_last.data[0] : uint32_t(m_feed->next()) * 0x01010101u;
        if (!(mode & 8))
            FillCrc(r);
        const size_t n = (mode & 0x70) == 0x70 ? size_t(m_feed->next() % 65) : sizeof r;
        std::memcpy(data, &r, std::min(len, n));
        return int(std::min(len, n));
    }
    int setNonblocking(bool) override { return 0; }
    QString manufacturer() override { return QString(); }
    QString product() override { return QString(); }
    QString serialNumber() override { return QString(); }
    QString indexedString(int) override { return QString(); }

private:
    Feed *m_feed;
    CommPacket m_last{};
};

class FuzzBackend : public HidBackend
{
public:
    FuzzBackend(Feed *feed, uint16_t pid) : m_feed(feed), m_pid(pid) {}
    std::unique_ptr<HidDevice> open(uint16_t, uint16_t pid) override
    {
        return pid == m_pid ? std::make_unique<FuzzDevice>(m_feed) : nullptr;
    }

private:
    Feed *m_feed;
    uint16_t m_pid;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureFuzzApplication();
    if (size < 1)
        return 0;
    Feed feed{data, size};
    const uint16_t pid = (feed.next() & 1) ? 0x0102 : 0x0101;
    initParamStore();
    dspctrlservice service(nullptr, std::make_unique<FuzzBackend>(&feed, pid));
    service.setTimeouts(1, 1);
    service.usbcon(true);
    service.syncAll();
    paramStore().param.version = 1;
    gcsx_subinfo sub;
    service.RequestSubInfo(&sub);
    gcsx_param rec = defaultParam();
    service.ReadScenePair(int(feed.next() % 12), int(feed.next() % 7), &rec);
    service.WriteScenePair(int(feed.next() % 10), int(feed.next() % 6), &rec);
    service.KeepAlive();
    service.SendPeqFilter(int(feed.next() % 12), int(feed.next() % 31));
    return 0;
}
