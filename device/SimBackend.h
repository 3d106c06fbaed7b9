// Virtual amplifiers living in this process: the demo device and the test benches.
#pragma once

#include "HidBackend.h"

#include <memory>
#include <vector>

class VirtualAmp;

class SimBackend : public HidBackend
{
public:
    explicit SimBackend(std::shared_ptr<VirtualAmp> amp);
    explicit SimBackend(std::vector<std::shared_ptr<VirtualAmp>> amps);
    std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) override;
    bool heldElsewhere() const override { return m_heldElsewhere; }

    // The process's demo amplifier: one unit, so its state survives closing and reopening.
    static std::shared_ptr<VirtualAmp> demoAmp();

private:
    std::vector<std::shared_ptr<VirtualAmp>> m_amps;
    bool m_heldElsewhere = false;
};
