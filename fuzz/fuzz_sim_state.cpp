// A state file is outside input: whatever it holds, loading it and serving a sync afterwards
// must stay inside the records.
#include "VirtualAmp.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VirtualAmp amp;
    amp.log = [](const QString &) {};
    QString error;
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // Also try the input laid over a well-formed file, so the checks after the header run.
    QByteArray shaped = VirtualAmp().saveState();
    for (int i = 16; i < shaped.size() && i - 16 < bytes.size(); ++i)
        shaped[i] = bytes[i - 16];
    for (const QByteArray &candidate : {bytes, shaped}) {
        if (!amp.loadState(candidate, &error))
            continue;
        amp.connect();
        for (uint32_t code : {CmdCode_FxParam_ReadAll, CmdCode_ScenePair_Read,
                              CmdCode_FxParam_TransferRead, CmdCode_Scene_LoadIdx}) {
            CommPacket p = NewPacket(code);
            p.data[0] = uint32_t(amp.param().scene_index);
            FillCrc(p);
            uint8_t report[kReportBytes] = {};
            std::memcpy(report + 1, &p, sizeof p);
            amp.handleReport(report, sizeof report);
        }
        amp.disconnect();
    }
    return 0;
}
