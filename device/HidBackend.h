// The seam under the transport: where 65-byte reports go and 64-byte replies come from.
// The real amplifier is reached through hidapi; the virtual one in this process ("demo") or
// over a Unix socket ("sim:PATH").
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

// One open device. Results follow hidapi: write returns the bytes written including the
// report id, or -1; read returns the report's length, 0 when none came in time, -1 on error.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    virtual int write(const uint8_t *data, size_t len) = 0;
    virtual int read(uint8_t *data, size_t len, int timeoutMs) = 0;
    virtual int setNonblocking(bool on) = 0;
    virtual QString manufacturer() = 0;
    virtual QString product() = 0;
    virtual QString serialNumber() = 0;
    virtual QString indexedString(int index) = 0;
};

class HidBackend
{
public:
    // The longest path a Unix socket address holds (sun_path less its terminating zero).
    static constexpr int kSocketPathMax = 107;
    virtual ~HidBackend() = default;
    virtual int init() { return 0; }
    virtual int exit() { return 0; }
    // nullptr when no such device can be opened.
    virtual std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) = 0;
    // After an open that failed: whether the device is there but another program holds it.
    virtual bool heldElsewhere() const { return false; }
};
