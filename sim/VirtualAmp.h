// The device side of the amplifier's USB protocol: keeps its state like the real unit,
// answers every request, runs the firmware loader, and misbehaves on demand.
//
// Transport-free: a backend hands it the host's 65-byte output reports and delivers the
// replies it returns, after replyDelayMs(). Time (reboots, replugging) is the steady clock.
#pragma once

#include "CommPacket.h"
#include "SimConfig.h"
#include "gcsx_param.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

// Reply code of a refused request: no host request uses it, so every host check fails.
constexpr uint32_t kSimNakCode = 0x7E00DEAD;

class VirtualAmp
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Mode { Amplifier, Loader, RemoteLoader };

    struct Response {
        std::vector<uint8_t> reply;  // empty: no reply
        bool dropConnection = false; // the device falls off the bus after this reply
    };

    explicit VirtualAmp(const SimConfig &config = SimConfig());

    uint16_t vendorId() const { return 0x2018; }
    uint16_t productId() const { return uint16_t(m_config.productId); }
    const SimConfig &config() const { return m_config; }
    SimConfig &config() { return m_config; }

    // On the bus: not rebooting and not unplugged.
    bool isPresent();
    // A host opens the device; false when absent, refusing, or already taken.
    bool connect();
    void disconnect();
    bool isConnected() const { return m_connected; }
    // There, and taken by another host: what a second program finds.
    bool heldElsewhere() { return m_connected && !m_config.refuseOpen && isPresent(); }

    Response handleReport(const uint8_t *report, size_t len);
    int replyDelayMs() const { return m_config.replyDelayMs; }

    // What the amplifier holds.
    Mode mode() const { return m_mode; }
    const gcsx_param &param() const { return m_param; }
    gcsx_param &param() { return m_param; }
    // A copy taken between two requests, for a reader on another thread than the transport's
    // (the virtual car renders what the amplifier holds while the host talks to it).
    gcsx_param heldParam() const;
    const gcsx_scene &slot(int n) const { return m_slots.at(size_t(n)); }
    gcsx_scene &slot(int n) { return m_slots.at(size_t(n)); }
    const gcsx_subinfo &subinfo() const { return m_subinfo; }
    gcsx_subinfo &subinfo() { return m_subinfo; }
    gcsx_devinfo devinfo() const;
    QByteArray modelName() const;
    uint32_t version() const { return m_param.version; }
    uint32_t remoteVersion() const { return m_remoteVersion; }
    int sceneSlots() const;

    // What the amplifier received: the newest requests (bounded) and counters.
    const std::deque<CommPacket> &received() const { return m_received; }
    uint64_t requestCount() const { return m_requests; }
    uint64_t replyCount() const { return m_replies; }
    uint64_t faultCount() const { return m_faults; }
    uint64_t countOf(uint32_t code) const;
    void clearHistory();

    // Tuning kept across runs of a demo amplifier: parameters, slots, sub record, versions.
    QByteArray saveState() const;
    bool loadState(const QByteArray &data, QString *error);

    // Called with every well-formed request before it is handled (tests use it to act in the
    // middle of an exchange).
    std::function<void(const CommPacket &)> onRequest;
    // Events worth a line: refused requests, faults, reboots. Defaults to the "norva.sim"
    // logging category.
    std::function<void(const QString &)> log;

private:
    struct Handlers; // one per command, in their own file
    CommPacket handle(const CommPacket &req, bool *dropAfter);
    CommPacket handleAmplifier(const CommPacket &req, bool *dropAfter);
    CommPacket handleLoader(const CommPacket &req);
    CommPacket blockRead(const CommPacket &req, const void *record, int recordBytes);
    bool blockWrite(const CommPacket &req, void *record, int recordBytes, bool *last);
    CommPacket ack(const CommPacket &req) const;
    CommPacket nak(const CommPacket &req, const char *why);
    void applyFaults(const CommPacket &req, CommPacket &reply, std::vector<uint8_t> &bytes,
                     bool *noReply);
    void beginReboot(Mode into, int ms);
    void enterLoader(Mode mode);
    void emitLog(const QString &line) const;
    bool channelOk(uint32_t ci) const { return ci < uint32_t(kChannels); }
    bool slotOk(uint32_t s) const { return s < uint32_t(sceneSlots()); }
    gcsx_chnpair pairRecord(int slot, int pair) const;
    void applyPair(const gcsx_chnpair &rec);

    SimConfig m_config;
    Mode m_mode = Mode::Amplifier;
    gcsx_param m_param;
    std::array<gcsx_scene, kSceneSlots> m_slots;
    gcsx_subinfo m_subinfo;
    uint32_t m_remoteVersion;

    bool m_connected = false;
    bool m_unplugged = false;
    mutable std::mutex m_handling; // one request at a time, and heldParam() between them
    Clock::time_point m_absentUntil{};
    Mode m_modeAfterReboot = Mode::Amplifier;
    bool m_rebooting = false;
    bool m_rebootOnClose = false;
    bool m_dropAfter = false; // the handler of this request drops the connection after it

    int m_transSlot = 0; // slot selected for whole-scene transfers
    int m_pairSlot = 0;  // slot and pair selected for pair transfers
    int m_pairIndex = 0;
    gcsx_chnpair m_pairIn{}; // pair record being written

    // Firmware loader
    std::vector<uint8_t> m_image;
    uint32_t m_imageWords = 0; // highest word received + 1

    std::deque<CommPacket> m_received;
    std::map<uint32_t, uint64_t> m_codeCounts;
    uint64_t m_requests = 0;
    uint64_t m_replies = 0;
    uint64_t m_faults = 0;
};
