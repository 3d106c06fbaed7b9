// Hostile hosts against the virtual amplifier: any sequence of reports, most of them with a
// valid checksum and a known command code so they reach the handlers.
#include "VirtualAmp.h"

#include <cstring>
#include <iterator>

namespace
{

// The index comes from the upper seven bits of the mode byte, 0 to 127, taken modulo the table
// size. All 39 entries can be reached; beyond 128 the tail could not be.
const uint32_t kCodes[] = {
    CmdCode_MainVolume,
    CmdCode_InMainVolume,
    CmdCode_InSource,
    CmdCode_InEnables,
    CmdCode_InLevel,
    CmdCode_OutChnVol,
    CmdCode_PeqFilter,
    CmdCode_HpfFilter,
    CmdCode_LpfFilter,
    CmdCode_ChnNameId,
    CmdCode_SubInfo,
    CmdCode_RemoteMs,
    CmdCode_MicConf,
    CmdCode_MicEq,
    CmdCode_KeepAlive,
    CmdCode_FactoryReset,
    CmdCode_RestoreFinish,
    CmdCode_Scene_SetIndex,
    CmdCode_Scene_LoadIdx,
    CmdCode_Scene_Delete,
    CmdCode_Scene_TransIdx,
    CmdCode_FxParam_ReadAll,
    CmdCode_FxParam_TransferRead,
    CmdCode_FxParam_TransferWrite,
    CmdCode_FxParam_ReadWithoutScene,
    CmdCode_ScenePair_SelectRead,
    CmdCode_ScenePair_Read,
    CmdCode_ScenePair_SelectWrite,
    CmdCode_ScenePair_Write,
    CmdCode_SubInfo_Read,
    CmdCode_DeviceInfo,
    CmdCode_ProductModel,
    CmdCode_Iap_WriteApp,
    CmdCode_Iap_SendAppinfo,
    CmdCode_Iap_GetCrc,
    CmdCode_Iap_Reset,
    CmdCode_Iap_GetStatus,
    CmdCode_IapRemote_WriteApp,
    CmdCode_IapRemote_Reset,
};

} // namespace

// The first input byte picks product and model, and the rest is cut into reports played against
// one amplifier, so state left by one report is there for the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    SimConfig cfg;
    cfg.productId = (data[0] & 1) ? 0x0102 : 0x0101;
    cfg.modelCode = (data[0] & 2) ? 0x4800A331 : 0x8C00AA01; // 6 or 10 slots
    cfg.rebootMs = 0;
    VirtualAmp amp(cfg);
    amp.log = [](const QString &) {};
    ++data;
    --size;
    while (size > 0) {
        // A previous report may have dropped the connection; if it cannot be made again, the
        // remaining input is skipped.
        if (!amp.isConnected() && !amp.connect())
            break;
        // Cleared each round, so a short last chunk is padded with zeros rather than with bytes of
        // the report before it.
        uint8_t report[kReportBytes] = {};
        const size_t n = size < sizeof report ? size : sizeof report;
        std::memcpy(report, data, n);
        data += n;
        size -= n;
        const uint8_t mode = report[0];
        // The mode byte occupies the slot ahead of the packet, so it is read first and then
        // zeroed.
        report[0] = 0;
        CommPacket p;
        std::memcpy(&p, report + 1, sizeof p);
        if (mode & 1) {
            p.magic = kPacketMagic;
            p.CmdCode = kCodes[(mode >> 1) % std::size(kCodes)];
            if (mode & 0x80)
                p.data[0] %= 64; // small addresses reach past the first block more often
            // Runs after the last change to the packet, or the checksum would no longer match.
            FillCrc(p);
        }
        std::memcpy(report + 1, &p, sizeof p);
        // Bit 0x40 claims one byte less than the chunk held, so truncated reports are tried too.
        const size_t len = (mode & 0x40) && n > 1 ? n - 1 : sizeof report;
        const VirtualAmp::Response r = amp.handleReport(report, len);
        // A reply is either absent or exactly 64 bytes; any other size traps, which the fuzzer
        // records as a crash.
        if (!r.reply.empty() && r.reply.size() != 64)
            __builtin_trap();
        if (r.dropConnection)
            amp.disconnect();
    }
    return 0;
}
