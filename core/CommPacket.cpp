/*
 * Builds, checksums and judges fixed-size packets, and splits records into blocks to fit them. The
 * checksum covers the command code and data, so FillCrc has to run after the last change to
 * either.
 */
#include "CommPacket.h"

#include "Logging.h"

#include <QDebug>
#include <algorithm>

IapCodes iapCodes(int mode)
{
    if (mode == 1)
        return {CmdCode_IapRemote_WriteApp, CmdCode_IapRemote_SendAppinfo, CmdCode_IapRemote_GetCrc,
                CmdCode_IapRemote_Reset, CmdCode_IapRemote_GetStatus};
    return {CmdCode_Iap_WriteApp, CmdCode_Iap_SendAppinfo, CmdCode_Iap_GetCrc, CmdCode_Iap_Reset,
            CmdCode_Iap_GetStatus};
}

uint32_t computeCrc(const CommPacket &p)
{
    uint32_t sum = p.magic + p.CmdCode;
    for (uint32_t w : p.data)
        sum += w;
    return sum;
}

void FillCrc(CommPacket &p)
{
    p.Crc = computeCrc(p);
}

bool CheckCrc(const CommPacket &p)
{
    const uint32_t crc = computeCrc(p);
    // An all-zero packet sums to 0 and would match its own checksum field, so 0 is refused.
    if (p.Crc == crc && crc != 0)
        return true;
    qCDebug(lcDevice, "c->Crc=%4x,crc=%4x", p.Crc, crc);
    return false;
}

CommPacket NewPacket(uint32_t code)
{
    // Zeroed first, so unused data words add nothing to the checksum and a short last block is
    // padded with zeros.
    CommPacket p{};
    p.head = kPacketHead;
    p.magic = kPacketMagic;
    p.CmdCode = code;
    return p;
}

int blockCount(int recordBytes)
{
    // Rounds up: 70 bytes give 101 / 32 = 3 blocks, the last carrying 70 - 64 = 6 bytes.
    return recordBytes <= 0 ? 0 : (recordBytes + kBlockBytes - 1) / kBlockBytes;
}

int blockBytes(int recordBytes, int k)
{
    const int start = k * kBlockBytes;
    if (k < 0 || start >= recordBytes)
        return 0;
    return std::min(kBlockBytes, recordBytes - start);
}

CommPacket makeBlockRequest(uint32_t code, int k, const void *record, int recordBytes)
{
    CommPacket p = NewPacket(code);
    // The address counts words, not bytes: block 2 starts at word 16.
    p.data[0] = uint32_t(k * kBlockWords);
    p.data[1] = kBlockWords;
    if (record) {
        const int n = blockBytes(recordBytes, k);
        std::memcpy(&p.data[2], static_cast<const uint8_t *>(record) + k * kBlockBytes, size_t(n));
    }
    FillCrc(p);
    return p;
}

ReplyVerdict judgeReply(const CommPacket &request, const CommPacket &reply, bool needCrc,
                        bool checkAddr)
{
    // The first failing test decides: a reply with both a bad checksum and a wrong code is BadCrc.
    if (needCrc && !CheckCrc(reply))
        return ReplyVerdict::BadCrc;
    if (reply.CmdCode != request.CmdCode)
        return ReplyVerdict::WrongCode;
    if (checkAddr && reply.data[0] != request.data[0])
        return ReplyVerdict::WrongAddr;
    return ReplyVerdict::Accepted;
}

uint32_t imageChecksum(const uint8_t *data, int size)
{
    uint32_t sum = 0;
    // Up to three trailing bytes are left out: a size of 10 sums two words.
    for (int i = 0; i + 4 <= size; i += 4) {
        uint32_t w;
        std::memcpy(&w, data + i, 4);
        sum += w;
    }
    return sum;
}
