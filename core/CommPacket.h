// The 64-byte request/reply packet, its additive checksum, the command codes and the small
// pure rules around them (block splitting, reply acceptance).
#pragma once

#include <cstdint>
#include <cstring>

struct CommPacket {
    uint32_t head;
    uint32_t magic;
    uint32_t Crc;
    uint32_t CmdCode;
    uint32_t data[12]; // words 4-15
};
static_assert(sizeof(CommPacket) == 64);

constexpr int kPacketBytes = 64;
constexpr int kPacketWords = 16;
constexpr int kReportBytes = 65; // report id 0 + packet
constexpr uint32_t kPacketHead = 0x00013579;
constexpr uint32_t kPacketMagic = 0xBEEFFEE3;

// Block transfers: word 4 addr (in words), word 5 len, words 6-13 up to 32 bytes of data.
constexpr int kBlockBytes = 32;
constexpr int kBlockWords = 8;

enum CmdCode : uint32_t {
    CmdCode_MainVolume = 0x20000002,
    CmdCode_InMainVolume = 0x2000001F,
    CmdCode_InSource = 0x2000001A,
    CmdCode_InEnables = 0x20000003,
    CmdCode_InLevel = 0x20000004,
    CmdCode_OutChnVol = 0x20000009,
    CmdCode_PeqFilter = 0x20000005,
    CmdCode_HpfFilter = 0x20000006,
    CmdCode_LpfFilter = 0x20000007,
    CmdCode_ChnNameId = 0x2000001B,
    CmdCode_SubInfo = 0x20000021,
    CmdCode_RemoteMs = 0x20000025,
    CmdCode_MicConf = 0x20010002,
    CmdCode_MicEq = 0x20010004,
    CmdCode_KeepAlive = 0x20000016,
    CmdCode_FactoryReset = 0x18000001,
    CmdCode_RestoreFinish = 0x17120056,
    CmdCode_Scene_SetIndex = 0x17120058,
    CmdCode_Scene_LoadIdx = 0x1712005A,
    CmdCode_Scene_Delete = 0x1712005B,
    CmdCode_Scene_TransIdx = 0x1712005C,
    CmdCode_FxParam_ReadAll = 0x17120053,
    CmdCode_FxParam_TransferRead = 0x1712005D,
    CmdCode_FxParam_TransferWrite = 0x1712005E,
    CmdCode_FxParam_ReadWithoutScene = 0x1712005F,
    CmdCode_ScenePair_SelectRead = 0x17120060,
    CmdCode_ScenePair_Read = 0x17120062,
    CmdCode_ScenePair_SelectWrite = 0x17120061,
    CmdCode_ScenePair_Write = 0x17120063,
    CmdCode_SubInfo_Read = 0x17120064,
    CmdCode_DeviceInfo = 0x60000300,
    CmdCode_ProductModel = 0x60000301,
    // Firmware loader, amplifier set.
    CmdCode_Iap_WriteApp = 0x60000001,
    CmdCode_Iap_SendAppinfo = 0x60000002,
    CmdCode_Iap_GetCrc = 0x60000003,
    CmdCode_Iap_Reset = 0x60000004,
    CmdCode_Iap_GetStatus = 0x60000005,
    // Firmware loader, remote-unit set.
    CmdCode_IapRemote_WriteApp = 0x60000100,
    CmdCode_IapRemote_SendAppinfo = 0x60000101,
    CmdCode_IapRemote_GetCrc = 0x60000102,
    CmdCode_IapRemote_Reset = 0x60000103,
    CmdCode_IapRemote_GetStatus = 0x60000104,
};

// The five loader codes of one upgrade mode (0 amplifier, 1 remote unit).
struct IapCodes {
    uint32_t writeApp, sendAppinfo, getCrc, reset, getStatus;
};
IapCodes iapCodes(int mode);

// Application record of the firmware loader (28 bytes).
struct IapAppInfo {
    uint32_t tag;
    uint32_t reserved1;
    uint32_t codelen;
    uint32_t crc;
    uint32_t reserved4[3];
};
static_assert(sizeof(IapAppInfo) == 28);
constexpr uint32_t kIapTagAmp = 0x013415F3;
constexpr uint32_t kIapTagRemote = 0x0134642A;
constexpr int kIapImageMax = 1048576;
// Word 0 of firmware blocks: a running value. The loader only needs it to change from packet
// to packet; these two constants are ours and are used consistently by host and virtual unit.
constexpr uint32_t kIapSeqStart = 0x5EED0000;
constexpr uint32_t kIapSeqStep = 0x00000101;

// Sum with wrap-around of words 1 and 3-15.
uint32_t computeCrc(const CommPacket &p);
void FillCrc(CommPacket &p);
// True when the stored checksum matches and is not 0; logs the two values otherwise.
bool CheckCrc(const CommPacket &p);
CommPacket NewPacket(uint32_t code);

// Word n (0-15) of a packet read as a float, for payloads addressed by word number.
inline float packetFloat(const CommPacket &p, int n)
{
    float f;
    std::memcpy(&f, reinterpret_cast<const uint32_t *>(&p) + n, 4);
    return f;
}

// Block splitting of a record of `recordBytes` bytes into 32-byte blocks.
int blockCount(int recordBytes);
// Bytes carried by block k (32, or the remainder in the last one; 0 past the end).
int blockBytes(int recordBytes, int k);

// A block request: addr 8k, len 8 (the host always says 8, also for a short last block),
// and for writes the block's bytes in words 6-13. Checksum filled.
CommPacket makeBlockRequest(uint32_t code, int k, const void *record = nullptr,
                            int recordBytes = 0);

// Uses the reply rules in order: checksum (when required), command code, then addr (when
// the transfer tests it).
enum class ReplyVerdict { Accepted, BadCrc, WrongCode, WrongAddr };
ReplyVerdict judgeReply(const CommPacket &request, const CommPacket &reply, bool needCrc,
                        bool checkAddr);

// Sum with wrap-around of the whole little-endian words of a firmware image.
uint32_t imageChecksum(const uint8_t *data, int size);
