// The real amplifier, through hidapi (hidraw on Linux).
#pragma once

#include "HidBackend.h"

#include <QSet>
#include <QStringList>
#include <functional>

class HidapiBackend : public HidBackend
{
public:
    HidapiBackend();
    int init() override;
    int exit() override;
    std::unique_ptr<HidDevice> open(uint16_t vendorId, uint16_t productId) override;
    bool heldElsewhere() const override { return m_heldElsewhere; }

    // The hidraw nodes present (a directory listing, far cheaper than a USB enumeration);
    // tests replace it.
    std::function<QStringList()> listNodes;
    // How many times a failed open was explained (each costs a bus enumeration).
    int explanations() const { return m_explanations; }

private:
    void explainFailure(uint16_t vendorId, uint16_t productId);
    QSet<QString> m_warnedPaths; // the permission hint is given once per device node
    // A failure is explained once per change of what is plugged in, not on every attempt.
    QStringList m_explainedFor{QStringLiteral("-")};
    QSet<uint16_t> m_explainedIds;
    QSet<uint16_t> m_heldIds; // found, openable by this user, and still not opened
    bool m_heldElsewhere = false;
    int m_explanations = 0;
};
