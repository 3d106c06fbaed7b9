// What a virtual amplifier is (model, product id, versions) and how it misbehaves on demand.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <vector>

struct SimFault {
    enum Kind {
        NoReply,    // the request is swallowed
        ShortReply, // 63 bytes instead of 64
        BadCrc,     // checksum word off by one
        WrongCode,  // another command code (checksum still right)
        WrongAddr,  // block replies carry another addr (checksum still right)
        WrongSlot,  // channel-pair records carry another slot number
        Lost,       // the request never reaches the device: not carried out, no reply
    };
    Kind kind;
    // Request numbers, counted from 1 over every request the device receives.
    uint64_t first;
    uint64_t last;
    bool covers(uint64_t n) const { return n >= first && n <= last; }
};

struct SimConfig {
    uint32_t modelCode = 0x8C00AA01;
    int productId = 0x0101;
    uint32_t version = 0x010203;       // amplifier firmware, V1.2.3
    uint32_t remoteVersion = 0x010001; // wired remote unit firmware
    bool deviceInfo = true;            // older firmware does not know the info request
    bool karaoke = false;              // microphone section (device information byte 24 bit 3)
    QString modelName;                 // empty: the name the model table gives
    int subinfoWords = 42;             // what the sub record's size query announces

    std::vector<SimFault> faults;
    uint64_t unplugAfter = 0; // drop off after answering request N; 0 never
    int replugMs = -1;        // come back this long after unplugging; -1 stays gone
    bool refuseOpen = false;
    int replyDelayMs = 0;
    int rebootMs = 1500; // how long a reset keeps the device away
    // Starts answering only its firmware loader, as a unit whose upgrade did not finish.
    bool startInLoader = false;
};

// "N" (that request), "N+" (from N on) or "N-M" (inclusive). False on anything else.
bool parseFaultRange(const QString &text, uint64_t *first, uint64_t *last);

// Parses the daemon's command line into cfg; the device-independent options are returned in
// the out parameters. On error returns false with a one-line message.
struct SimDaemonOptions {
    QString socketPath;
    QString statePath;
    QString logPath;
    QString carPath; // the virtual car its hosts measure (served beside the held state)
};
bool parseSimArguments(const QStringList &args, SimConfig *cfg, SimDaemonOptions *daemon,
                       QString *error);
QString simUsage();
