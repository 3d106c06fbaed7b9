// The faults a test asks the virtual amplifier for, put on its reply to the requests they
// cover: silence, a short or damaged reply, a wrong code, block address or slot.
#include "VirtualAmp.h"

#include <QString>
#include <cstring>

void VirtualAmp::applyFaults(const CommPacket &req, CommPacket &reply, std::vector<uint8_t> &bytes,
                             bool *noReply)
{
    const uint64_t n = m_requests;
    bool shortReply = false;
    for (const SimFault &f : m_config.faults) {
        if (!f.covers(n))
            continue;
        switch (f.kind) {
        case SimFault::NoReply:
        case SimFault::Lost:
            *noReply = true;
            break;
        case SimFault::ShortReply:
            shortReply = true;
            break;
        case SimFault::BadCrc:
            reply.Crc += 1;
            break;
        case SimFault::WrongCode:
            reply.CmdCode ^= 0x80;
            FillCrc(reply);
            break;
        case SimFault::WrongAddr:
            reply.data[0] += kBlockWords;
            FillCrc(reply);
            break;
        case SimFault::WrongSlot:
            // Only the first block of a pair record carries the slot number.
            if ((req.CmdCode == CmdCode_ScenePair_Read || req.CmdCode == CmdCode_ScenePair_Write) &&
                req.data[0] == 0) {
                reply.data[2] += 1;
                FillCrc(reply);
                break;
            }
            continue;
        }
        ++m_faults;
        emitLog(QStringLiteral("fault %1 on request %2").arg(int(f.kind)).arg(n));
    }
    bytes.resize(kPacketBytes);
    std::memcpy(bytes.data(), &reply, kPacketBytes);
    if (shortReply)
        bytes.resize(kPacketBytes - 1);
}
