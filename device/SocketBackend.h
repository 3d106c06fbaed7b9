// Virtual amplifiers on Unix-domain sockets. On connecting, the device sends "NVSM" and its
// vendor and product id (little-endian u16 each); then every output report is one 65-byte
// message and every input report one 64-byte message. A closed connection is an unplugged
// device; a connection closed before the hello is no device.
#pragma once

#include "HidBackend.h"

class SocketBackend : public HidBackend
{
public:
    explicit SocketBackend(QStringList paths);
    std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) override;
    bool heldElsewhere() const override { return m_heldElsewhere; }

    static constexpr int kHelloBytes = 8;
    static constexpr int kHelloTimeoutMs = 500;

private:
    QStringList m_paths;
    bool m_heldElsewhere = false;
};
