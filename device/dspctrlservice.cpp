#include "dspctrlservice.h"

#include "BackendFactory.h"
#include "EventWait.h"
#include "Logging.h"
#include "ParamStore.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

dspctrlservice *g_instance = nullptr;

constexpr int kPayloadBytes = 48;

uint32_t fbits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

dspctrlservice *dspctrlservice::instance()
{
    return g_instance;
}

dspctrlservice::dspctrlservice(QObject *parent) : dspctrlservice(parent, nullptr) {}

dspctrlservice::dspctrlservice(QObject *parent, std::unique_ptr<HidBackend> backend)
    : QObject(parent), usb(backend ? std::move(backend) : BackendFactory::createDefault()), param{},
      subinfo(defaultSubinfo()), m_transfer(size_t(kParamBytes), 0), m_rate(this),
      m_sendQueue(
          [this](const ParamSendQueue::Key &k) { return sendFilter(k.code, k.channel, k.filter); },
          [this] { return m_transferDepth == 0 && m_exclusiveDepth == 0; })
{
    g_instance = this;
    qRegisterMetaType<gcsx_param *>();
    qRegisterMetaType<gcsx_scene *>();
    qRegisterMetaType<paramfilter *>();
    connect(&usb, &USBAPI::UsbHidStatusChanged, this, &dspctrlservice::slot_usbstatuschanged);
    // Progress is reported every 10 ms while a transfer runs, and not at all otherwise.
    m_progressTimer.setInterval(10);
    connect(&m_progressTimer, &QTimer::timeout, this, &dspctrlservice::Event10Ms);
}

dspctrlservice::~dspctrlservice()
{
    // The transport announces its own close when it goes, after the queue is gone.
    disconnect(&usb, nullptr, this, nullptr);
    if (g_instance == this)
        g_instance = nullptr;
}

// ---- connection -------------------------------------------------------------------------

void dspctrlservice::usbcon(bool s)
{
    if (s) {
        usb.openDevice();
        m_open = usb.isOpen();
    } else {
        if (m_open)
            usb.closeDevice();
        m_open = false;
    }
}

bool dspctrlservice::isOpen()
{
    m_open = usb.isOpen();
    return m_open;
}

bool dspctrlservice::openDevice()
{
    if (refusedByOwner("open"))
        return usb.isOpen();
    usb.openDevice();
    m_open = usb.isOpen();
    return m_open;
}

bool dspctrlservice::openWithin3s()
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (openDevice())
            return true;
        waitProcessingEvents(100);
    }
    return false;
}

void dspctrlservice::closeDevice()
{
    if (refusedByOwner("close"))
        return;
    usb.closeDevice();
    m_open = false;
    qCDebug(lcService, "USB HID Closed!!!");
}

void dspctrlservice::slot_usbstatuschanged(bool s)
{
    m_usbStatus = s;
    // Queued edits were meant for the unit that is gone; the next one is read afresh.
    if (!s) {
        m_sendQueue.clear();
        m_loaderWaiting = false;
    }
    emit usbstatuschanged(s);
}

// Reports at the 10 ms pace while the bar has something new to show; an idle program does not
// redraw an unchanged bar a hundred times a second.
void dspctrlservice::Event10Ms()
{
    const double f = barFraction();
    if (f != m_reportedFraction) {
        m_reportedFraction = f;
        emit transferProgress(f);
    }
}

double dspctrlservice::barFraction() const
{
    float f = m_progress;
    if (usb.productId() == 0x0102) {
        if (m_rate.done == 0)
            f = 0.0f;
        else if (m_rate.finished)
            f = 100.0f;
        else
            f = m_rate.total ? float(m_rate.done) / float(m_rate.total) : 0.0f;
    }
    // Anything past 1 is full, which is how 33.0 and 100 draw as a full bar.
    return std::clamp(double(f), 0.0, 1.0);
}

// ---- transfer guard ---------------------------------------------------------------------

dspctrlservice::TransferGuard::TransferGuard(dspctrlservice *s, const char *what)
    : m_s(s), m_ok(true)
{
    if (s->m_transferDepth > 0 && eventWaitDepth() > s->m_transferWaitBase) {
        qCDebug(lcService, "transfer running, %s refused", what);
        m_ok = false;
        return;
    }
    if (s->m_transferDepth == 0)
        s->m_sendQueue.flushAll(); // the transfer starts from the tune on the screen
    if (s->m_transferDepth++ == 0) {
        s->m_transferWaitBase = eventWaitDepth();
        s->m_progressTimer.start();
        emit s->transferStarted();
    }
}

dspctrlservice::TransferGuard::~TransferGuard()
{
    if (m_ok && --m_s->m_transferDepth == 0) {
        m_s->m_sendQueue.resume();
        m_s->m_progressTimer.stop();
        m_s->Event10Ms(); // the bar as the transfer left it
        emit m_s->transferEnded();
    }
}

dspctrlservice::Exclusive::Exclusive(dspctrlservice *s)
    : m_s(s), m_savedBase(s->m_exclusiveWaitBase)
{
    if (s->m_exclusiveDepth == 0 && s->m_transferDepth == 0)
        s->m_sendQueue.flushAll();
    if (s->m_exclusiveDepth++ == 0)
        s->m_exclusiveWaitBase = eventWaitDepth();
}

dspctrlservice::Exclusive::~Exclusive()
{
    if (--m_s->m_exclusiveDepth == 0) {
        m_s->m_exclusiveWaitBase = m_savedBase;
        m_s->m_sendQueue.resume();
    }
}

bool dspctrlservice::refusedByOwner(const char *what) const
{
    if (m_exclusiveDepth == 0 || eventWaitDepth() <= m_exclusiveWaitBase)
        return false;
    qCDebug(lcService, "the upgrade owns the device, %s refused", what);
    return true;
}

// ---- packet layer -----------------------------------------------------------------------

bool dspctrlservice::WriteReadData(const CommPacket &packet, CommPacket *reply)
{
    m_replyArrived = false;
    if (refusedByOwner("exchange"))
        return false;
    CommPacket r{};
    const bool ok = usb.Com_WriteReadData(reinterpret_cast<const uint32_t *>(&packet), kPacketWords,
                                          reinterpret_cast<uint32_t *>(&r), kPacketWords);
    if (!ok) {
        qCDebug(lcService, "wirteReadDataError!");
        m_replyArrived = usb.lastReadCount() > 0;
        return false;
    }
    m_replyArrived = true;
    commRecv = r;
    *reply = r;
    return true;
}

bool dspctrlservice::exchangeParam(uint32_t code, const void *payload, int bytes, bool checkCrc)
{
    CommPacket p = NewPacket(code);
    p.head = head;
    if (payload && bytes > 0)
        std::memcpy(p.data, payload, size_t(std::min(bytes, kPayloadBytes) / 4 * 4));
    FillCrc(p);
    CommPacket r;
    if (!WriteReadData(p, &r))
        return false;
    return (!checkCrc || CheckCrc(r)) && r.CmdCode == code;
}

bool dspctrlservice::SetParam(uint32_t code, const void *payload, int bytes)
{
    return exchangeParam(code, payload, bytes, false);
}

bool dspctrlservice::SetParamChecked(uint32_t code, const void *payload, int bytes)
{
    return exchangeParam(code, payload, bytes, true);
}

bool dspctrlservice::RequestCmdData(uint32_t code, void *dst, int len)
{
    CommPacket p = NewPacket(code);
    p.head = head;
    FillCrc(p);
    CommPacket r;
    if (!WriteReadData(p, &r)) {
        qCDebug(lcService, "RequestCmdData-> recv 0");
        return false;
    }
    if (!CheckCrc(r)) {
        qCDebug(lcService, "crc error");
        qCDebug(lcService, "RequestCmdData-> recv 0");
        return false;
    }
    if (r.CmdCode != code) {
        qCDebug(lcService, "RequestCmdData-> CmdCode err: commRecv.CmdCode=%X", r.CmdCode);
        qCDebug(lcService, "RequestCmdData-> recv 0");
        return false;
    }
    if (dst && len > 0)
        std::memcpy(dst, r.data, size_t(std::min(len, kPayloadBytes)));
    return true;
}

bool dspctrlservice::RequestCmdData(uint32_t code, const void *src, int srcLen, void *dst,
                                    int dstLen)
{
    CommPacket p = NewPacket(code);
    p.head = head;
    if (src && srcLen > 0)
        std::memcpy(p.data, src, size_t(std::min(srcLen, kPayloadBytes)));
    FillCrc(p);
    CommPacket r;
    if (!WriteReadData(p, &r)) {
        qCDebug(lcService, "RequestCmdData-> recv 0");
        return false;
    }
    if (!CheckCrc(r) || r.CmdCode != code) {
        qCDebug(lcService, "RequestCmdData-> CmdCode err: commRecv.CmdCode=%X", r.CmdCode);
        return false;
    }
    if (dst && dstLen > 0)
        std::memcpy(dst, r.data, size_t(std::min(dstLen, kPayloadBytes)));
    return true;
}

// ---- parameter writes -------------------------------------------------------------------

bool dspctrlservice::paramsReady() const
{
    return working().version != 0 && !m_loaderWaiting;
}

// The four master values go out together, under either code.
bool dspctrlservice::sendVolumes(uint32_t code)
{
    const gcsx_param &p = working();
    qCDebug(lcService, "SendMainVolume->vol_input=%f,vol_output=%f,on_input=%f,on_output=%f",
            double(p.vol_input), double(p.vol_output), double(p.on_input), double(p.on_output));
    if (!paramsReady())
        return false;
    const uint32_t w[4] = {fbits(p.vol_input), fbits(p.vol_output), fbits(p.on_input),
                           fbits(p.on_output)};
    return SetParam(code, w, sizeof w);
}

bool dspctrlservice::SendMainVolume()
{
    return sendVolumes(CmdCode_MainVolume);
}

bool dspctrlservice::SendInMainVolume()
{
    return sendVolumes(CmdCode_InMainVolume);
}

bool dspctrlservice::SendInSource()
{
    if (!paramsReady())
        return false;
    const uint32_t w[1] = {uint32_t(working().in_source)};
    return SetParam(CmdCode_InSource, w, sizeof w);
}

bool dspctrlservice::SendInEnables(int ci, int source)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    const gcsx_param &p = working();
    const gcsx_chn &c = p.chn[ci];
    const int s = source < 0 ? p.in_source : source;
    uint32_t mask = 0;
    if (s == 0 || s == 1) {
        for (int i = 0; i < kAnalogInputs; ++i)
            if (c.in[s].InEnables[i] > 0)
                mask |= 1u << i;
    } else if (s >= 2 && s <= 4) {
        if (c.in2[s - 2].enableL > 0)
            mask |= 1u << (2 * s);
        if (c.in2[s - 2].enableR > 0)
            mask |= 1u << (2 * s + 1);
    }
    const uint32_t w[6] = {uint32_t(ci), mask, 0, 0, 0, uint32_t(s)};
    return SetParam(CmdCode_InEnables, w, sizeof w);
}

bool dspctrlservice::SendInLevel(int ci, int input, int source)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    const gcsx_param &p = working();
    const gcsx_chn &c = p.chn[ci];
    const int s = source < 0 ? p.in_source : source;
    float level = 0.0f;
    int number = input;
    if (s == 0 || s == 1) {
        if (input < 0 || input >= kAnalogInputs)
            return false;
        level = c.in[s].InLevels[input];
    } else if (s >= 2 && s <= 4) {
        // The router numbers the digital pairs 8/9, 10/11, 12/13; the amplifier wants 0/1.
        const int left = 8 + 2 * (s - 2);
        if (input == left) {
            number = 0;
            level = c.in2[s - 2].levelL;
        } else if (input == left + 1) {
            number = 1;
            level = c.in2[s - 2].levelR;
        }
    }
    const uint32_t w[6] = {uint32_t(ci), 0, uint32_t(number), fbits(level), 0, uint32_t(s)};
    return SetParam(CmdCode_InLevel, w, sizeof w);
}

bool dspctrlservice::SenOutChnVol(int ci)
{
    if (ci < 0 || ci >= kChannels)
        return false;
    const gcsx_chn &c = working().chn[ci];
    qCDebug(lcService, "SenOutChnVol ci=%d,volOut=%f,enable=%f,phase=%f,eq_bypass=%f,delay=%f", ci,
            double(c.volOut), double(c.enable), double(c.phase), double(c.eq_bypass),
            double(c.delay));
    if (!paramsReady())
        return false;
    // A delay that is no number (a broken record) goes as 0 ms, never as NaN.
    const float delay = std::isfinite(c.delay) ? c.delay : 0.0f;
    const uint32_t w[6] = {uint32_t(ci),   fbits(c.volOut), fbits(delay),
                           fbits(c.phase), fbits(c.enable), fbits(c.eq_bypass)};
    return SetParam(CmdCode_OutChnVol, w, sizeof w);
}

// Channel, filter index, two empty words, then the filter's five words.
bool dspctrlservice::sendFilter(uint32_t code, int ci, int fi)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    uint32_t w[9] = {uint32_t(ci), uint32_t(fi), 0, 0};
    std::memcpy(&w[4], &working().chn[ci].filter[fi], sizeof(paramfilter));
    return SetParam(code, w, sizeof w);
}

bool dspctrlservice::SendPeqFilter(int ci, int fi)
{
    if (fi < 0 || fi >= kEqBands)
        return false;
    return sendFilter(CmdCode_PeqFilter, ci, fi);
}

bool dspctrlservice::SendHpf(int ci)
{
    return sendFilter(CmdCode_HpfFilter, ci, kHpfIndex);
}

bool dspctrlservice::SendLpf(int ci)
{
    return sendFilter(CmdCode_LpfFilter, ci, kLpfIndex);
}

void dspctrlservice::queueFilter(int ci, int fi)
{
    if (ci < 0 || ci >= kChannels || fi < 0 || fi >= kFilters)
        return;
    const uint32_t code = fi < kEqBands     ? CmdCode_PeqFilter
                          : fi == kHpfIndex ? CmdCode_HpfFilter
                                            : CmdCode_LpfFilter;
    m_sendQueue.post({code, ci, fi});
}

bool dspctrlservice::SendChnNameId(int ci)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    const gcsx_chn &c = working().chn[ci];
    const uint32_t w[3] = {uint32_t(ci), uint32_t(c.name_type), uint32_t(c.name_ext)};
    return SetParam(CmdCode_ChnNameId, w, sizeof w);
}

bool dspctrlservice::SendRemoteMs()
{
    if (!paramsReady())
        return false;
    const uint32_t w[1] = {uint32_t(working().remote_ms)};
    return SetParam(CmdCode_RemoteMs, w, sizeof w);
}

// Words 1 to 7 of the sub record, sent only to a unit that delivered a record of this layout.
bool dspctrlservice::sendSubRecord()
{
    if (!paramsReady())
        return false;
    const gcsx_subinfo &s = paramStore().subinfo;
    if (s.present == 0 || s.sub_tag != kSubTag)
        return false;
    uint32_t w[7];
    std::memcpy(w, reinterpret_cast<const uint32_t *>(&s) + 1, sizeof w);
    return SetParam(CmdCode_SubInfo, w, sizeof w);
}

bool dspctrlservice::SendSubSource(int idx)
{
    if (idx < 0 || idx > 4)
        return false;
    paramStore().subinfo.sub_source = idx;
    return sendSubRecord();
}

bool dspctrlservice::SendSubGain(float gain, bool on)
{
    gcsx_subinfo &s = paramStore().subinfo;
    s.sub_gain = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
    s.sub_on = on ? 1.0f : 0.0f;
    return sendSubRecord();
}

bool dspctrlservice::SendMicConf()
{
    if (!paramsReady())
        return false;
    uint32_t w[5];
    std::memcpy(w, &paramStore().subinfo.mic_on, sizeof w);
    return SetParam(CmdCode_MicConf, w, sizeof w);
}

bool dspctrlservice::SendMicEq(int band)
{
    if (band < 0 || band >= kMicBands || !paramsReady())
        return false;
    uint32_t w[8] = {0, uint32_t(band), 0, 0};
    std::memcpy(&w[4], &paramStore().subinfo.mic_eq[band], 4 * 4);
    return SetParam(CmdCode_MicEq, w, sizeof w);
}

bool dspctrlservice::RestoreFinish()
{
    if (!paramsReady())
        return false;
    return SetParam(CmdCode_RestoreFinish, nullptr, 0);
}

bool dspctrlservice::FactoryReset()
{
    const uint32_t w[1] = {0};
    return SetParamChecked(CmdCode_FactoryReset, w, sizeof w);
}

// The four scene-slot commands carry the slot number alone and want a checked reply.
bool dspctrlservice::sendSlotCommand(uint32_t code, int idx)
{
    const uint32_t w[1] = {uint32_t(idx)};
    return SetParamChecked(code, w, sizeof w);
}

bool dspctrlservice::SetSceneIndex(int idx)
{
    return sendSlotCommand(CmdCode_Scene_SetIndex, idx);
}

bool dspctrlservice::SetSceneLoadIdx(int idx)
{
    return sendSlotCommand(CmdCode_Scene_LoadIdx, idx);
}

bool dspctrlservice::DeleteScene(int idx)
{
    return sendSlotCommand(CmdCode_Scene_Delete, idx);
}

bool dspctrlservice::SetSceneTransIdx(int idx)
{
    return sendSlotCommand(CmdCode_Scene_TransIdx, idx);
}

bool dspctrlservice::KeepAlive()
{
    uint8_t discard[40];
    return RequestCmdData(CmdCode_KeepAlive, discard, sizeof discard);
}

// ---- block transfers --------------------------------------------------------------------

dspctrlservice::BlockResult dspctrlservice::blockExchange(const CommPacket &req, CommPacket *reply,
                                                          bool testAddr)
{
    m_sendPacket = req;
    if (!WriteReadData(req, reply))
        return BlockResult::TransportFailed;
    switch (judgeReply(req, *reply, true, testAddr)) {
    case ReplyVerdict::Accepted:
        return BlockResult::Ok;
    case ReplyVerdict::BadCrc:
        return BlockResult::BadCrc;
    case ReplyVerdict::WrongCode:
        return BlockResult::WrongCode;
    case ReplyVerdict::WrongAddr:
        return BlockResult::WrongAddr;
    }
    return BlockResult::BadCrc;
}

// Says why a block was refused, after the 1 ms pause the transfers keep before giving up on a
// lost or damaged reply; true when the block was accepted.
bool dspctrlservice::blockAccepted(BlockResult result, const CommPacket &reply, uint32_t code,
                                   const char *transportLine, const char *codeSuffix)
{
    switch (result) {
    case BlockResult::Ok:
        return true;
    case BlockResult::TransportFailed:
        waitProcessingEvents(1);
        if (transportLine)
            qCDebug(lcService, "%s", transportLine);
        return false;
    case BlockResult::BadCrc:
        waitProcessingEvents(1);
        qCDebug(lcService, "crc error!!!");
        return false;
    case BlockResult::WrongCode:
    case BlockResult::WrongAddr:
        qCDebug(lcService, "CmdCode error!!! %2X,not %2X%s", reply.CmdCode, code, codeSuffix);
        return false;
    }
    return false;
}

// Reads `bytes` bytes of a record in blocks into dst.
bool dspctrlservice::readRecord(uint32_t code, uint8_t *dst, int bytes, const BlockLog &log,
                                BlockProgress progress)
{
    for (int k = 0; k < blockCount(bytes); ++k) {
        const CommPacket req = makeBlockRequest(code, k);
        CommPacket r;
        if (!blockAccepted(blockExchange(req, &r, false), r, code, log.transportLine,
                           log.codeSuffix))
            return false;
        const int n = blockBytes(bytes, k);
        std::memcpy(dst + k * kBlockBytes, &r.data[2], size_t(n));
        blockDone(k, n, bytes, progress);
    }
    return true;
}

// A block of a record went through: the progress moves, and the protocol's 1 ms pause comes
// before the next block.
void dspctrlservice::blockDone(int k, int n, int bytes, BlockProgress progress)
{
    const int soFar = k * kBlockBytes + n;
    if (progress == BlockProgress::Fraction)
        m_progress = float(soFar) / float(bytes);
    else if (progress == BlockProgress::Bytes)
        m_rate.add(uint32_t(n));
    if (soFar < bytes)
        waitProcessingEvents(1);
}

// Writes `bytes` bytes of a record from src in blocks. With echo, the blocks the device sends
// back are collected there, and every block but the last must come back at its own address.
bool dspctrlservice::writeRecord(uint32_t code, const void *src, int bytes, const BlockLog &log,
                                 BlockProgress progress, uint8_t *echo)
{
    const int blocks = blockCount(bytes);
    for (int k = 0; k < blocks; ++k) {
        const CommPacket req = makeBlockRequest(code, k, src, bytes);
        CommPacket r;
        if (!blockAccepted(blockExchange(req, &r, false), r, code, log.transportLine,
                           log.codeSuffix))
            return false;
        const int n = blockBytes(bytes, k);
        if (echo) {
            if (k < blocks - 1 && r.data[0] != req.data[0])
                return false;
            std::memcpy(echo + k * kBlockBytes, &r.data[2], size_t(n));
        }
        blockDone(k, n, bytes, progress);
    }
    return true;
}

bool dspctrlservice::RequestAllParam(gcsx_param *dst)
{
    qCDebug(lcService, "scenesize=%d", kParamBytes);
    TransferGuard t(this, "RequestAllParam");
    if (!t.ok())
        return false;
    if (!readRecord(CmdCode_FxParam_ReadAll, m_transfer.data(), kParamBytes,
                    {"RequestAllParam ... 0", ""}, BlockProgress::Fraction))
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
    if (!readRecord(CmdCode_FxParam_ReadWithoutScene, stage, kTailBytes, {nullptr, ""},
                    BlockProgress::Bytes))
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
    if (!readRecord(CmdCode_FxParam_TransferRead, buf.data(), kSceneBytes,
                    {"RequestAllParam ... 0", ":CmdCode_FxParam_TransferRead"},
                    BlockProgress::Fraction))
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
    if (!writeRecord(CmdCode_FxParam_TransferWrite, src, kSceneBytes, {"RequestAllParam ... 0", ""},
                     BlockProgress::Fraction, nullptr))
        return false;
    qCDebug(lcService, "WriteSceneCurr-> OK!");
    return true;
}

bool dspctrlservice::ReadScenePair(int slot, int pair, gcsx_param *dst)
{
    if (slot < 0 || slot > 9 || pair < 0 || pair > 5)
        return false;
    TransferGuard t(this, "ReadScenePair");
    if (!t.ok())
        return false;
    const uint32_t sel[2] = {uint32_t(slot), uint32_t(pair)};
    if (!SetParamChecked(CmdCode_ScenePair_SelectRead, sel, sizeof sel))
        return false;
    std::vector<uint8_t> buf(2000, 0);
    if (!readRecord(CmdCode_ScenePair_Read, buf.data(), kPairBytes, {nullptr, ""},
                    BlockProgress::Bytes))
        return false;
    gcsx_chnpair rec;
    std::memcpy(&rec, buf.data(), kPairBytes);
    if (rec.slot != slot || rec.pair != pair)
        return false;
    dst->chn[2 * pair] = rec.chn[0];
    dst->chn[2 * pair + 1] = rec.chn[1];
    return true;
}

bool dspctrlservice::WriteScenePair(int slot, int pair, gcsx_param *src)
{
    if (slot < 0 || slot > 9 || pair < 0 || pair > 5)
        return false;
    TransferGuard t(this, "WriteScenePair");
    if (!t.ok())
        return false;
    const uint32_t sel[2] = {uint32_t(slot), uint32_t(pair)};
    if (!SetParamChecked(CmdCode_ScenePair_SelectWrite, sel, sizeof sel))
        return false;
    gcsx_chnpair rec{};
    rec.slot = slot;
    rec.pair = pair;
    rec.chn[0] = src->chn[2 * pair];
    rec.chn[1] = src->chn[2 * pair + 1];
    std::vector<uint8_t> echo(2000, 0);
    if (!writeRecord(CmdCode_ScenePair_Write, &rec, kPairBytes, {nullptr, ""}, BlockProgress::Bytes,
                     echo.data()))
        return false;
    gcsx_chnpair back;
    std::memcpy(&back, echo.data(), kPairBytes);
    if (back.slot != slot || back.pair != pair)
        return false;
    src->chn[2 * pair] = back.chn[0];
    src->chn[2 * pair + 1] = back.chn[1];
    return true;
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
    if (!readRecord(CmdCode_SubInfo_Read, buf.data(), bytes, {"Request Q7 Param ... 0", ""},
                    BlockProgress::None))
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

// ---- progress ---------------------------------------------------------------------------

int dspctrlservice::progressPercent() const
{
    if (usb.productId() == 0x0101)
        return int(m_progress * 100.0f);
    if (m_rate.done == 0)
        return 0;
    if (m_rate.finished)
        return 10000;
    return m_rate.total ? int(uint64_t(m_rate.done) * 100 / m_rate.total) : 0;
}
