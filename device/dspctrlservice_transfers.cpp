// The service's block transfers and the sync: whole records and scene pairs read and written
// through the record transfer, under the transfer guard.
#include "Logging.h"
#include "ParamStore.h"
#include "dspctrlservice.h"

#include <QDebug>
#include <cstddef>
#include <cstring>
#include <vector>

// ---- block transfers --------------------------------------------------------------------

bool dspctrlservice::RequestAllParam(gcsx_param *dst)
{
    qCDebug(lcService, "scenesize=%d", kParamBytes);
    TransferGuard t(this, "RequestAllParam");
    if (!t.ok())
        return false;
    if (!m_records.read(CmdCode_FxParam_ReadAll, m_transfer.data(), kParamBytes,
                        {"RequestAllParam ... 0", ""}, RecordTransfer::Progress::Fraction))
        return false;
    const auto *rec = reinterpret_cast<const gcsx_param *>(m_transfer.data());
    qCDebug(lcService, "version=%X", rec->version);
    std::memcpy(dst, m_transfer.data(), kParamBytes);
    return true;
}

bool dspctrlservice::ReadParamWithoutScene(void *tail)
{
    TransferGuard t(this, "ReadParamWithoutScene");
    if (!t.ok())
        return false;
    uint8_t *stage = m_transfer.data() + kSceneBytes;
    if (!m_records.read(CmdCode_FxParam_ReadWithoutScene, stage, kTailBytes, {nullptr, ""},
                        RecordTransfer::Progress::Bytes))
        return false;
    uint32_t version;
    std::memcpy(&version, stage + offsetof(gcsx_param, version) - kSceneBytes, 4);
    qCDebug(lcService, "version=%X", version);
    std::memcpy(tail, stage, kTailBytes);
    return true;
}

bool dspctrlservice::ReadSceneTrans(void *dst)
{
    qCDebug(lcService, "scenesize=%d", kSceneBytes);
    TransferGuard t(this, "ReadSceneTrans");
    if (!t.ok())
        return false;
    std::vector<uint8_t> buf(size_t(kSceneBytes), 0);
    if (!m_records.read(CmdCode_FxParam_TransferRead, buf.data(), kSceneBytes,
                        {"RequestAllParam ... 0", ":CmdCode_FxParam_TransferRead"},
                        RecordTransfer::Progress::Fraction))
        return false;
    std::memcpy(dst, buf.data(), kSceneBytes);
    return true;
}

bool dspctrlservice::WriteSceneCurr(const void *src)
{
    qCDebug(lcService, "scenesize=%d", kSceneBytes);
    TransferGuard t(this, "WriteSceneCurr");
    if (!t.ok())
        return false;
    if (!m_records.write(CmdCode_FxParam_TransferWrite, src, kSceneBytes,
                         {"RequestAllParam ... 0", ""}, RecordTransfer::Progress::Fraction,
                         nullptr))
        return false;
    qCDebug(lcService, "WriteSceneCurr-> OK!");
    return true;
}

namespace
{

bool pairInRange(int slot, int pair)
{
    return slot >= 0 && slot <= 9 && pair >= 0 && pair < kChannelPairs;
}

// A pair record as the unit sent it: taken into the record's two channels only when it names
// the slot and pair that were asked for.
bool takePair(const std::vector<uint8_t> &bytes, int slot, int pair, gcsx_param *dst)
{
    gcsx_chnpair rec;
    std::memcpy(&rec, bytes.data(), kPairBytes);
    if (rec.slot != slot || rec.pair != pair)
        return false;
    dst->chn[2 * pair] = rec.chn[0];
    dst->chn[2 * pair + 1] = rec.chn[1];
    return true;
}

} // namespace

bool dspctrlservice::selectPair(uint32_t code, int slot, int pair)
{
    const uint32_t sel[2] = {uint32_t(slot), uint32_t(pair)};
    return SetParamChecked(code, sel, sizeof sel);
}

bool dspctrlservice::ReadScenePair(int slot, int pair, gcsx_param *dst)
{
    if (!pairInRange(slot, pair))
        return false;
    TransferGuard t(this, "ReadScenePair");
    if (!t.ok() || !selectPair(CmdCode_ScenePair_SelectRead, slot, pair))
        return false;
    std::vector<uint8_t> buf(2000, 0);
    return m_records.read(CmdCode_ScenePair_Read, buf.data(), kPairBytes, {nullptr, ""},
                          RecordTransfer::Progress::Bytes) &&
           takePair(buf, slot, pair, dst);
}

bool dspctrlservice::WriteScenePair(int slot, int pair, gcsx_param *src)
{
    if (!pairInRange(slot, pair))
        return false;
    TransferGuard t(this, "WriteScenePair");
    if (!t.ok() || !selectPair(CmdCode_ScenePair_SelectWrite, slot, pair))
        return false;
    gcsx_chnpair rec{};
    rec.slot = slot;
    rec.pair = pair;
    rec.chn[0] = src->chn[2 * pair];
    rec.chn[1] = src->chn[2 * pair + 1];
    // The unit echoes each block; the record it echoed is what it stored.
    std::vector<uint8_t> echo(2000, 0);
    return m_records.write(CmdCode_ScenePair_Write, &rec, kPairBytes, {nullptr, ""},
                           RecordTransfer::Progress::Bytes, echo.data()) &&
           takePair(echo, slot, pair, src);
}

bool dspctrlservice::RequestSubInfo(gcsx_subinfo *dst)
{
    TransferGuard t(this, "RequestSubInfo");
    if (!t.ok())
        return false;
    CommPacket q = NewPacket(CmdCode_SubInfo_Read);
    q.data[0] = 0;
    q.data[1] = 1;
    q.data[2] = 1;
    FillCrc(q);
    CommPacket r;
    const int32_t n = WriteReadData(q, &r) ? int32_t(r.data[0]) : 0;
    // The record holds 42 words; a unit announcing more still gets only those read, so
    // nothing lands past the record.
    const int bytes = (n < 1 || n > kSubinfoWords) ? kSubinfoBytes : 4 * n;
    std::vector<uint8_t> buf(size_t(kSubinfoBytes), 0);
    if (!m_records.read(CmdCode_SubInfo_Read, buf.data(), bytes, {"Request Q7 Param ... 0", ""},
                        RecordTransfer::Progress::None))
        return false;
    std::memcpy(dst, buf.data(), size_t(bytes));
    return true;
}

bool dspctrlservice::syncAll()
{
    if (!m_open || refusedByOwner("sync"))
        return false;
    TransferGuard t(this, "syncAll");
    if (!t.ok())
        return false;
    ParamStore &store = paramStore();

    store.devinfoLoaded = RequestCmdData(CmdCode_DeviceInfo, &store.devinfo, kDevinfoBytes);
    // Whether the unit is ours is decided on this reply. A damaged one is asked for again: one
    // bad checksum must not lock a genuine unit out. Silence is not (firmware without the
    // request stays silent, and its time-out is long).
    if (!store.devinfoLoaded && m_replyArrived)
        store.devinfoLoaded = RequestCmdData(CmdCode_DeviceInfo, &store.devinfo, kDevinfoBytes);
    if (store.devinfoLoaded)
        emit load_device_info_finish();

    auto readModelName = [&] {
        char name[kModelNameBytes] = {};
        store.modelNameLoaded = RequestCmdData(CmdCode_ProductModel, name, kModelNameBytes);
        if (store.modelNameLoaded) {
            std::memcpy(store.modelName, name, sizeof name);
            emit load_product_model_finish();
        }
    };

    const bool pairs = usb.productId() != 0x0101;
    if (!readCurrent(&param))
        return false;
    emit updateSceneParams(&param);
    if (RequestSubInfo(&store.subinfo))
        emit updateSubInfo();
    if (pairs) {
        qCDebug(lcService, "ReadParamWithoutSceneCurr OK!!!");
        readModelName();
    } else {
        readModelName();
        qCDebug(lcService, "ReadSceneCurr OK!!!");
    }
    m_loaderWaiting = false;
    emit syncFinished();
    return true;
}

// The whole record as the unit holds it now: one request on product id 0x0101; on 0x0102 the
// part without the scene, then the playing scene's channel pairs.
bool dspctrlservice::readCurrent(gcsx_param *dst)
{
    if (usb.productId() == 0x0101)
        return RequestAllParam(dst);
    m_rate.start(kChannelPairs * kPairBytes);
    dst->model_code = 0;
    if (!ReadParamWithoutScene(reinterpret_cast<uint8_t *>(dst) + kSceneBytes)) {
        m_rate.reset();
        return false;
    }
    if (dst->model_code == 0)
        return false;
    for (int pair = 0; pair < kChannelPairs; ++pair) {
        if (!ReadScenePair(dst->scene_index, pair, dst)) {
            m_rate.reset();
            qCDebug(lcService, "read sceneData Error!!");
            return false;
        }
    }
    return true;
}
