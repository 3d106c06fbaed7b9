// The real amplifier, through hidapi (hidraw on Linux).
#pragma once

#include "HidBackend.h"

#include <QSet>

class HidapiBackend : public HidBackend
{
public:
    int init() override;
    int exit() override;
    std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) override;

private:
    void explainFailure(uint16_t vendorId, uint16_t productId);
    QSet<QString> m_warnedPaths; // the permission hint is given once per device node
};
