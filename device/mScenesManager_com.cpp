/*
 * Moves scenes between the amplifier and two local copies: m_record, the transfer buffer, and
 * m_playing, the reference sceneModified compares the working copy with. Recalls, reads and writes
 * wait for the device, take a transfer guard, select the slot and then move the data, in one call
 * on product id 0x0101 and by channel pairs otherwise. Around them, other functions keep
 * scene_mask and scene_index of the working copy in step, and two loops save or load the whole set
 * of slots.
 */
#include "mScenesManager_com.h"

#include "EventWait.h"
#include "Logging.h"
#include "ParamStore.h"
#include "ProductModel.h"
#include "dspctrlservice.h"

#include <QDebug>
#include <QString>
#include <cstring>
#include <memory>

namespace
{
// Reads of other slots go through the one transfer buffer; what it held before is put back.
class KeepRecord
{
public:
    // The copy is put back on early returns too, so create this before the first read that
    // overwrites the record.
    explicit KeepRecord(gcsx_param &r) : m_r(r), m_saved(std::make_unique<gcsx_param>(r)) {}
    ~KeepRecord() { m_r = *m_saved; }
    KeepRecord(const KeepRecord &) = delete;
    KeepRecord &operator=(const KeepRecord &) = delete;

private:
    gcsx_param &m_r;
    std::unique_ptr<gcsx_param> m_saved;
};
} // namespace

// Until the device delivers a scene, sceneModified compares with the default scene. A reported
// record replaces the first kSceneBytes of m_record; what lies behind them stays.
mScenesManager_com::mScenesManager_com(dspctrlservice *service)
    : m_service(service), m_record(defaultParam()), m_playing(defaultScene())
{
    connect(service, &dspctrlservice::updateSceneParams, this, [this](gcsx_param *p) {
        std::memcpy(&m_record, p, kSceneBytes);
        std::memcpy(&m_playing, p, kSceneBytes);
    });
}

// Call this after the repaired volume is in the working copy, since it is taken from there. Other
// differences still count as modified, and a channel out of range is ignored.
void mScenesManager_com::acceptRepair(int ci)
{
    if (ci >= 0 && ci < kChannels)
        m_playing.chn[ci].volOut = paramStore().param.chn[ci].volOut;
}

int mScenesManager_com::slotCount()
{
    return modelSceneSlots(paramStore().param.model_code);
}

bool mScenesManager_com::waitForDevice()
{
    if (m_service->openWithin3s())
        return true;
    qCDebug(lcService, "Usb Not Connected!!!");
    return false;
}

// Reads the part behind the scene first, then the channel pairs, and stops at the first failure.
// The total is the byte count the progress starts with. After a failure m_record may mix old and
// new data, so use it on success only.
bool mScenesManager_com::readPairsInto(int idx, uint32_t total)
{
    RateOfProgress *rate = m_service->rateOfProgress();
    rate->start(total);
    bool ok =
        m_service->ReadParamWithoutScene(reinterpret_cast<uint8_t *>(&m_record) + kSceneBytes);
    for (int p = 0; ok && p < kChannelPairs; ++p)
        ok = m_service->ReadScenePair(idx, p, &m_record);
    if (!ok)
        rate->reset();
    return ok;
}

bool mScenesManager_com::recallScene(int idx)
{
    // The range is that of a ten-slot model. Code that must respect a six-slot model bounds idx
    // with slotCount(), as the save and load loops do.
    if (idx < 0 || idx > 9 || !waitForDevice())
        return false;
    dspctrlservice::TransferGuard t(m_service, "recallScene");
    if (!t.ok())
        return false;
    if (!m_service->SetSceneIndex(idx)) {
        qCDebug(lcService, "SetSceneIndex Failed!!! idx=%d", idx);
        return false;
    }
    // Selecting and loading are separate commands, and both must be taken before the settings are
    // read.
    if (!m_service->SetSceneLoadIdx(idx)) {
        qCDebug(lcService, "SetSceneTransIdx Failed!!! idx=%d", idx);
        return false;
    }
    waitProcessingEvents(1000);
    const bool ok = m_service->productId() == 0x0101
                        ? m_service->RequestAllParam(&m_record)
                        : readPairsInto(idx, kTailBytes + kChannelPairs * kPairBytes);
    // A failed recall keeps the old reference, so sceneModified never compares with a half-read
    // scene from here.
    if (ok)
        std::memcpy(&m_playing, &m_record, kSceneBytes);
    return ok;
}

// Selects the slot by the transfer index and sends no load command, unlike recallScene. The result
// lands in m_record, and m_playing is not written here.
bool mScenesManager_com::readSceneSlot(int idx)
{
    if (idx < 0 || idx > 9 || !waitForDevice())
        return false;
    dspctrlservice::TransferGuard t(m_service, "readSceneSlot");
    if (!t.ok())
        return false;
    if (!m_service->SetSceneTransIdx(idx)) {
        qCDebug(lcService, "SetSceneTransIdx Failed!!! idx=%d", idx);
        return false;
    }
    waitProcessingEvents(300);
    if (m_service->productId() == 0x0101)
        return m_service->ReadSceneTrans(&m_record);
    return readPairsInto(idx, kTailBytes + kChannelPairs * kPairBytes);
}

// Success means written and, with verifyWrites on, read back equal. A false result with
// lastMismatch() at -1 is a failed transfer; with the slot number there, the data differed.
bool mScenesManager_com::writeSceneSlot(int idx, gcsx_param *src)
{
    m_mismatch = -1;
    // The write has its own function so that its transfer guard is released before the read-back
    // takes another.
    if (!writeSlotOnly(idx, src))
        return false;
    if (!verifyWrites)
        return true;
    if (onVerify)
        onVerify(idx);
    return readsBack(idx, *src);
}

// What the slot holds now against what was written: the whole scene, or on product id 0x0102
// the channel records, which is what its pairs carry.
bool mScenesManager_com::readsBack(int idx, const gcsx_param &written)
{
    // Restored on return, after the comparison. The written record must not be m_record itself,
    // because the read overwrites it before the two are compared.
    const KeepRecord keep(m_record);
    // Cleared first, so a failed read-back cannot pass on the playing slot of an earlier one.
    m_playingRead = -1;
    if (!readSceneSlot(idx)) {
        qCDebug(lcService, "read-back of slot %d failed", idx);
        return false;
    }
    // Channel pairs come with the unit's own state, the slot it plays among it.
    if (m_service->productId() == 0x0102)
        m_playingRead = m_record.scene_index;
    // The comparison starts at the first byte of the record, so the shorter length holds only
    // while the channel array comes first in gcsx_param.
    const size_t bytes =
        m_service->productId() == 0x0102 ? sizeof(gcsx_chn) * kChannels : size_t(kSceneBytes);
    // Only a slot read back whole can be said to differ; a read-back cut short is a failed
    // write, not a different scene.
    if (std::memcmp(&m_record, &written, bytes) != 0) {
        qCDebug(lcService, "slot %d differs from what was written", idx);
        m_mismatch = idx;
        return false;
    }
    return true;
}

bool mScenesManager_com::writeSlotOnly(int idx, gcsx_param *src)
{
    if (idx < 0 || idx > 9 || !waitForDevice())
        return false;
    dspctrlservice::TransferGuard t(m_service, "writeSceneSlot");
    if (!t.ok())
        return false;
    if (!m_service->SetSceneTransIdx(idx)) {
        qCDebug(lcService, "SetSceneTransIdx Failed!!! idx=%d", idx);
        return false;
    }
    if (m_service->productId() == 0x0101) {
        const bool ok = m_service->WriteSceneCurr(src);
        waitProcessingEvents(1000);
        qCDebug(lcService, "writeScene OK!!! idx=%d,ret=%d", idx, int(ok));
        return ok;
    }
    RateOfProgress *rate = m_service->rateOfProgress();
    rate->start(kChannelPairs * kPairBytes);
    // A failed pair ends the write at once, with the earlier pairs already sent to the slot.
    for (int p = 0; p < kChannelPairs; ++p) {
        if (!m_service->WriteScenePair(idx, p, src)) {
            rate->reset();
            return false;
        }
    }
    std::memcpy(&m_record, src, kSceneBytes);
    return true;
}

bool mScenesManager_com::deleteSceneSlot(int idx)
{
    if (idx < 0 || idx > 9 || !waitForDevice())
        return false;
    const bool ok = m_service->DeleteScene(idx);
    if (ok) {
        waitProcessingEvents(1000);
        qCDebug(lcService, "writeScene OK!!! idx=%d,ret=%d", idx, 1);
    } else {
        qCDebug(lcService, "SetSceneTransIdx Failed!!! idx=%d", idx);
    }
    return ok;
}

// Compares byte by byte and stops at the first difference. Fields behind kSceneBytes do not count.
bool mScenesManager_com::sceneModified()
{
    const auto *a = reinterpret_cast<const uint8_t *>(&paramStore().param);
    const auto *b = reinterpret_cast<const uint8_t *>(&m_playing);
    for (int i = 0; i < kSceneBytes; ++i) {
        if (a[i] != b[i]) {
            qCDebug(lcService, "tttttt %02X %02X at %d, %d bytes after", a[i], b[i], i,
                    kSceneBytes - i - 1);
            return true;
        }
    }
    return false;
}

bool mScenesManager_com::makeCurrentAndRecall(int idx)
{
    if (idx < 0 || idx > 9)
        return false;
    // Set after the range check, so a bad index never reaches the working copy.
    paramStore().param.scene_index = idx;
    return recallScene(idx);
}

bool mScenesManager_com::storeWorkingInSlot(int idx)
{
    gcsx_param &w = paramStore().param;
    if (!writeSceneSlot(idx, &w))
        return false;
    // Bit n stands for slot n, counted from 0: slot 3 sets 8. It is set only once the write has
    // succeeded.
    w.scene_mask |= 1u << idx;
    // Writing a slot does not make it play: the amplifier keeps its own slot until a recall.
    // Where the read-back carried the unit's state (channel pairs), that is what is shown.
    if (verifyWrites && m_playingRead >= 0 && m_playingRead < slotCount())
        w.scene_index = m_playingRead;
    // The stored working copy becomes the new reference, so it no longer counts as modified.
    std::memcpy(&m_playing, &w, kSceneBytes);
    return true;
}

bool mScenesManager_com::deleteStoredSlot(int idx)
{
    if (!deleteSceneSlot(idx))
        return false;
    // Cleared only after the device took the deletion. A mask of 13 (slots 0, 2 and 3) becomes 9
    // when slot 2 goes.
    paramStore().param.scene_mask &= ~(1u << idx);
    return true;
}

bool mScenesManager_com::readAndShow(int idx)
{
    if (!readSceneSlot(idx))
        return false;
    qCDebug(lcService, "readScene OK! SceneIndex(idx) = %d", idx);
    // The window now shows this scene as the current one.
    std::memcpy(&m_playing, &m_record, kSceneBytes);
    return true;
}

QByteArray mScenesManager_com::saveAllImage(const std::function<void(int)> &status,
                                            std::vector<int> *failed)
{
    if (failed)
        failed->clear();
    const KeepRecord keep(m_record);
    const gcsx_param &w = paramStore().param;
    QByteArray image = newAmxImage(w);
    const int count = slotCount();
    for (int n = 0; n < count; ++n) {
        // Empty slots are skipped without a status call: a mask of 5 reads slots 0 and 2.
        if (!(paramStore().param.scene_mask & (1u << n)))
            continue;
        if (status)
            status(n);
        if (readSceneSlot(n))
            setAmxScene(image, n, &m_record);
        else if (failed)
            failed->push_back(n);
    }
    finishAmxImage(image, paramStore().param.scene_mask, count);
    return image;
}

QByteArray mScenesManager_com::slotImage(int idx)
{
    const KeepRecord keep(m_record);
    // The image is built before keep puts the old record back, so it holds the slot just read.
    return readSceneSlot(idx) ? ampImage(&m_record) : QByteArray();
}

int mScenesManager_com::loadAll(const AmxFile &file, const std::function<void(int)> &status,
                                std::vector<int> *failedSlots)
{
    if (failedSlots)
        failedSlots->clear();
    int failed = 0;
    // A ten-slot file on a six-slot model gives 6, so its last four slots are not written.
    const int count = std::min<int64_t>(file.slotCount, slotCount());
    for (int n = 0; n < count; ++n) {
        if (!(file.mask & (1u << n)))
            continue;
        if (status)
            status(n);
        // The file supplies the scene part only; the rest of the record keeps its defaults.
        gcsx_param scene = defaultParam();
        std::memcpy(&scene, &file.scenes[size_t(n)], kSceneBytes);
        if (writeSceneSlot(n, &scene)) {
            qCDebug(lcService, "writeScene idx=%d ok", n);
        } else {
            ++failed;
            if (failedSlots)
                failedSlots->push_back(n);
        }
        // The slot is marked even when the write failed: the user sees it as stored and can
        // write it again.
        paramStore().param.scene_mask |= 1u << n;
    }
    // Sent after the last write, failed ones included. Its result is kept apart from the count of
    // failed slots.
    m_playingRestored = m_service->SetSceneIndex(paramStore().param.scene_index);
    return failed;
}
