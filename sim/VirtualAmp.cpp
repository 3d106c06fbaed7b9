#include "VirtualAmp.h"

#include "ProductModel.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcSim, "norva.sim")

namespace
{

constexpr size_t kHistoryMax = 100000;
const char kStateMagic[4] = {'N', 'V', 'S', 'T'};
constexpr uint32_t kStateFormat = 1;
constexpr int kStateBytes = 16 + kParamBytes + kSceneSlots * kSceneBytes + kSubinfoBytes;

uint32_t bumpPatch(uint32_t v)
{
    return (v & 0xFFFFFF00u) | ((v + 1) & 0xFFu);
}

} // namespace

VirtualAmp::VirtualAmp(const SimConfig &config)
    : m_config(config), m_param(defaultParam()), m_subinfo(defaultSubinfo()),
      m_remoteVersion(config.remoteVersion)
{
    m_param.model_code = config.modelCode;
    m_param.version = config.version;
    m_slots.fill(defaultScene());
    m_subinfo.present = 1;
    m_subinfo.sub_tag = kSubTag;
    if (config.startInLoader)
        enterLoader(Mode::Loader);
}

void VirtualAmp::enterLoader(Mode mode)
{
    m_mode = mode;
    m_image.assign(size_t(kIapImageMax), 0);
    m_imageWords = 0;
}

int VirtualAmp::sceneSlots() const
{
    return modelSceneSlots(m_config.modelCode);
}

gcsx_devinfo VirtualAmp::devinfo() const
{
    const uint32_t code = m_config.modelCode;
    gcsx_devinfo d = defaultDevinfo();
    d.family = 0x11;
    d.outputs = uint8_t(modelOutputs(code));
    d.inputs = uint8_t(modelInputs(code));
    d.lowKind = modelIsAux(code) ? 2 : 1;
    d.features = uint8_t((modelHasOptical(code) ? 0x08 : 0) | 0x10);
    d.options = uint8_t((modelHasMix(code) ? 0x01 : 0) | (m_config.karaoke ? 0x08 : 0));
    return d;
}

QByteArray VirtualAmp::modelName() const
{
    QByteArray name;
    if (!m_config.modelName.isEmpty()) {
        name = m_config.modelName.toUtf8();
    } else if (const ModelInfo *m = findModel(m_config.modelCode)) {
        // The unit reports the name its firmware files carry, so the host's file-name check
        // accepts our own images.
        name = m->firmwarePrefix ? QByteArray(m->firmwarePrefix).replace("_APP_V1.", "")
                                 : QByteArray(m->displayName);
    }
    return name.left(kModelNameBytes - 1);
}

bool VirtualAmp::isPresent()
{
    const auto now = Clock::now();
    if (m_unplugged) {
        if (m_config.replugMs < 0 || now < m_absentUntil)
            return false;
        m_unplugged = false;
        emitLog(QStringLiteral("plugged in again"));
        // Power was lost: a loader starts again with an empty image, and the application it
        // was replacing is gone.
        if (m_mode != Mode::Amplifier)
            enterLoader(m_mode);
    }
    if (m_rebooting) {
        if (now < m_absentUntil)
            return false;
        m_rebooting = false;
        m_mode = m_modeAfterReboot;
        emitLog(m_mode == Mode::Amplifier ? QStringLiteral("up as amplifier, firmware %1")
                                                .arg(m_param.version, 6, 16, QLatin1Char('0'))
                                          : QStringLiteral("up as firmware loader"));
    }
    return true;
}

bool VirtualAmp::connect()
{
    if (m_connected || m_config.refuseOpen || !isPresent())
        return false;
    m_connected = true;
    return true;
}

void VirtualAmp::disconnect()
{
    m_connected = false;
    if (m_rebootOnClose) {
        m_rebootOnClose = false;
        beginReboot(Mode::Amplifier, m_config.rebootMs);
    }
}

void VirtualAmp::beginReboot(Mode into, int ms)
{
    m_connected = false;
    m_rebooting = true;
    m_modeAfterReboot = into;
    m_absentUntil = Clock::now() + std::chrono::milliseconds(ms);
    if (into != Mode::Amplifier) {
        m_image.assign(size_t(kIapImageMax), 0);
        m_imageWords = 0;
    } else {
        m_image.clear();
        m_image.shrink_to_fit();
    }
    emitLog(QStringLiteral("rebooting for %1 ms").arg(ms));
}

uint64_t VirtualAmp::countOf(uint32_t code) const
{
    const auto it = m_codeCounts.find(code);
    return it == m_codeCounts.end() ? 0 : it->second;
}

void VirtualAmp::clearHistory()
{
    m_received.clear();
    m_codeCounts.clear();
}

void VirtualAmp::emitLog(const QString &line) const
{
    if (log)
        log(line);
    else
        qCInfo(lcSim).noquote() << line;
}

VirtualAmp::Response VirtualAmp::handleReport(const uint8_t *report, size_t len)
{
    Response out;
    const uint64_t n = ++m_requests;

    CommPacket req{};
    if (len > 1)
        std::memcpy(&req, report + 1, std::min(len - 1, sizeof req));

    bool dropAfter = false;
    CommPacket reply;
    if (len != size_t(kReportBytes) || report[0] != 0) {
        reply = nak(req, "malformed report (want 65 bytes, report id 0)");
    } else {
        if (m_received.size() >= kHistoryMax)
            m_received.pop_front();
        m_received.push_back(req);
        ++m_codeCounts[req.CmdCode];
        if (onRequest)
            onRequest(req);
        if (req.magic != kPacketMagic)
            reply = nak(req, "bad magic");
        else if (computeCrc(req) != req.Crc)
            reply = nak(req, "bad checksum");
        else
            reply = handle(req, &dropAfter);
    }

    bool noReply = false;
    applyFaults(req, reply, out.reply, &noReply);
    if (noReply)
        out.reply.clear();
    else
        ++m_replies;

    if (m_config.unplugAfter != 0 && n == m_config.unplugAfter) {
        emitLog(QStringLiteral("unplugged after request %1").arg(n));
        m_unplugged = true;
        m_connected = false;
        m_absentUntil = Clock::now() + std::chrono::milliseconds(std::max(0, m_config.replugMs));
        dropAfter = true;
    }
    out.dropConnection = dropAfter;
    return out;
}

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

CommPacket VirtualAmp::ack(const CommPacket &req) const
{
    CommPacket r = NewPacket(req.CmdCode);
    r.head = req.head;
    FillCrc(r);
    return r;
}

CommPacket VirtualAmp::nak(const CommPacket &req, const char *why)
{
    emitLog(QStringLiteral("refused request %1 code %2: %3")
                .arg(m_requests)
                .arg(req.CmdCode, 8, 16, QLatin1Char('0'))
                .arg(QLatin1String(why)));
    CommPacket r = NewPacket(kSimNakCode);
    r.data[0] = req.CmdCode;
    FillCrc(r);
    return r;
}

CommPacket VirtualAmp::handle(const CommPacket &req, bool *dropAfter)
{
    if (m_mode == Mode::Amplifier)
        return handleAmplifier(req, dropAfter);
    const CommPacket r = handleLoader(req);
    if (req.CmdCode == iapCodes(m_mode == Mode::RemoteLoader ? 1 : 0).reset &&
        r.CmdCode == req.CmdCode) {
        beginReboot(m_mode, m_config.rebootMs);
        *dropAfter = true;
    }
    return r;
}

CommPacket VirtualAmp::blockRead(const CommPacket &req, const void *record, int recordBytes)
{
    const uint32_t addr = req.data[0];
    if (addr % kBlockWords != 0 || addr >= uint32_t(recordBytes) / 4 + 1)
        return nak(req, "block addr out of range");
    const int k = int(addr / kBlockWords);
    const int n = blockBytes(recordBytes, k);
    if (n == 0)
        return nak(req, "block addr past the record");
    CommPacket r = ack(req);
    r.data[0] = addr;
    r.data[1] = req.data[1];
    std::memcpy(&r.data[2], static_cast<const uint8_t *>(record) + k * kBlockBytes, size_t(n));
    FillCrc(r);
    return r;
}

bool VirtualAmp::blockWrite(const CommPacket &req, void *record, int recordBytes, bool *last)
{
    const uint32_t addr = req.data[0];
    if (addr % kBlockWords != 0 || addr >= uint32_t(recordBytes) / 4 + 1)
        return false;
    const int k = int(addr / kBlockWords);
    const int n = blockBytes(recordBytes, k);
    if (n == 0)
        return false;
    std::memcpy(static_cast<uint8_t *>(record) + k * kBlockBytes, &req.data[2], size_t(n));
    *last = k * kBlockBytes + n >= recordBytes;
    return true;
}

gcsx_chnpair VirtualAmp::pairRecord(int slot, int pair) const
{
    // The slot the unit plays is its live state; other slots are what was stored.
    const gcsx_chn *chn = (slot == m_param.scene_index) ? m_param.chn : m_slots[size_t(slot)].chn;
    gcsx_chnpair rec{};
    rec.slot = slot;
    rec.pair = pair;
    rec.chn[0] = chn[2 * pair];
    rec.chn[1] = chn[2 * pair + 1];
    return rec;
}

void VirtualAmp::applyPair(const gcsx_chnpair &rec)
{
    gcsx_scene &s = m_slots[size_t(rec.slot)];
    s.chn[2 * rec.pair] = rec.chn[0];
    s.chn[2 * rec.pair + 1] = rec.chn[1];
    if (rec.slot == m_param.scene_index) {
        m_param.chn[2 * rec.pair] = rec.chn[0];
        m_param.chn[2 * rec.pair + 1] = rec.chn[1];
    }
    m_param.scene_mask |= 1u << rec.slot;
}

CommPacket VirtualAmp::handleAmplifier(const CommPacket &req, bool *dropAfter)
{
    const uint32_t *d = req.data;
    auto f = [&req](int word) { return packetFloat(req, word); };
    const bool pairDevice = m_config.productId == 0x0102;

    switch (req.CmdCode) {
    case CmdCode_MainVolume:
    case CmdCode_InMainVolume:
        m_param.vol_input = f(4);
        m_param.vol_output = f(5);
        m_param.on_input = f(6);
        m_param.on_output = f(7);
        return ack(req);
    case CmdCode_InSource:
        if (d[0] > 4)
            return nak(req, "input source out of range");
        m_param.in_source = int32_t(d[0]);
        return ack(req);
    case CmdCode_InEnables: {
        if (!channelOk(d[0]))
            return nak(req, "channel out of range");
        gcsx_chn &c = m_param.chn[d[0]];
        const uint32_t mask = d[1], s = d[5];
        if (s <= 1) {
            for (int i = 0; i < kAnalogInputs; ++i)
                c.in[s].InEnables[i] = (mask >> i) & 1u ? 1.0f : 0.0f;
        } else if (s <= 4) {
            c.in2[s - 2].enableL = (mask >> (2 * s)) & 1u ? 1.0f : 0.0f;
            c.in2[s - 2].enableR = (mask >> (2 * s + 1)) & 1u ? 1.0f : 0.0f;
        } else {
            return nak(req, "input source out of range");
        }
        return ack(req);
    }
    case CmdCode_InLevel: {
        if (!channelOk(d[0]))
            return nak(req, "channel out of range");
        gcsx_chn &c = m_param.chn[d[0]];
        const uint32_t input = d[2], s = d[5];
        if (s <= 1) {
            if (input >= uint32_t(kAnalogInputs))
                return nak(req, "input out of range");
            c.in[s].InLevels[input] = f(7);
        } else if (s <= 4) {
            // Only the left (0) and right (1) input of a digital pair exist; the host sends
            // other numbers with level 0 and they change nothing.
            if (input == 0)
                c.in2[s - 2].levelL = f(7);
            else if (input == 1)
                c.in2[s - 2].levelR = f(7);
        } else {
            return nak(req, "input source out of range");
        }
        return ack(req);
    }
    case CmdCode_OutChnVol: {
        if (!channelOk(d[0]))
            return nak(req, "channel out of range");
        gcsx_chn &c = m_param.chn[d[0]];
        c.volOut = f(5);
        c.delay = f(6);
        c.phase = f(7);
        c.enable = f(8);
        c.eq_bypass = f(9);
        return ack(req);
    }
    case CmdCode_PeqFilter:
    case CmdCode_HpfFilter:
    case CmdCode_LpfFilter: {
        const uint32_t fi = d[1];
        const bool fiOk = req.CmdCode == CmdCode_PeqFilter   ? fi < uint32_t(kEqBands)
                          : req.CmdCode == CmdCode_HpfFilter ? fi == uint32_t(kHpfIndex)
                                                             : fi == uint32_t(kLpfIndex);
        if (!channelOk(d[0]) || !fiOk)
            return nak(req, "channel or filter index out of range");
        std::memcpy(&m_param.chn[d[0]].filter[fi], &d[4], sizeof(paramfilter));
        return ack(req);
    }
    case CmdCode_ChnNameId:
        if (!channelOk(d[0]))
            return nak(req, "channel out of range");
        m_param.chn[d[0]].name_type = int32_t(d[1]);
        m_param.chn[d[0]].name_ext = int32_t(d[2]);
        return ack(req);
    case CmdCode_SubInfo:
        std::memcpy(reinterpret_cast<uint32_t *>(&m_subinfo) + 1, &d[0], 7 * 4);
        return ack(req);
    case CmdCode_RemoteMs:
        m_param.remote_ms = int32_t(d[0]);
        return ack(req);
    case CmdCode_MicConf:
        std::memcpy(&m_subinfo.mic_on, &d[0], 5 * 4);
        return ack(req);
    case CmdCode_MicEq:
        if (d[1] >= uint32_t(kMicBands))
            return nak(req, "microphone band out of range");
        std::memcpy(&m_subinfo.mic_eq[d[1]], &d[4], 4 * 4);
        return ack(req);
    case CmdCode_KeepAlive: {
        CommPacket r = ack(req);
        r.data[0] = uint32_t(m_requests);
        r.data[1] = m_param.version;
        FillCrc(r);
        return r;
    }
    case CmdCode_FactoryReset: {
        const gcsx_param old = m_param;
        m_param = defaultParam();
        m_param.model_code = old.model_code;
        m_param.version = old.version;
        m_slots.fill(defaultScene());
        m_subinfo = defaultSubinfo();
        m_subinfo.present = 1;
        m_subinfo.sub_tag = kSubTag;
        emitLog(QStringLiteral("factory reset"));
        return ack(req);
    }
    case CmdCode_RestoreFinish:
        return ack(req);
    case CmdCode_Scene_SetIndex:
        if (!slotOk(d[0]))
            return nak(req, "scene slot out of range");
        m_param.scene_index = int32_t(d[0]);
        return ack(req);
    case CmdCode_Scene_LoadIdx:
        if (!slotOk(d[0]))
            return nak(req, "scene slot out of range");
        // An empty slot leaves the sound as it is.
        if (m_param.scene_mask & (1u << d[0]))
            std::memcpy(&m_param, &m_slots[d[0]], kSceneBytes);
        m_param.scene_index = int32_t(d[0]);
        return ack(req);
    case CmdCode_Scene_Delete:
        if (!slotOk(d[0]))
            return nak(req, "scene slot out of range");
        m_param.scene_mask &= ~(1u << d[0]);
        m_slots[d[0]] = defaultScene();
        return ack(req);
    case CmdCode_Scene_TransIdx:
        if (!slotOk(d[0]))
            return nak(req, "scene slot out of range");
        m_transSlot = int(d[0]);
        return ack(req);
    case CmdCode_FxParam_ReadAll:
        return blockRead(req, &m_param, kParamBytes);
    case CmdCode_FxParam_TransferRead:
        return blockRead(req, &m_slots[size_t(m_transSlot)], kSceneBytes);
    case CmdCode_FxParam_TransferWrite: {
        bool last = false;
        if (!blockWrite(req, &m_slots[size_t(m_transSlot)], kSceneBytes, &last))
            return nak(req, "block addr out of range");
        if (last)
            m_param.scene_mask |= 1u << m_transSlot;
        CommPacket r = ack(req);
        r.data[0] = d[0];
        FillCrc(r);
        return r;
    }
    case CmdCode_FxParam_ReadWithoutScene:
        return blockRead(req, reinterpret_cast<const uint8_t *>(&m_param) + kSceneBytes,
                         kTailBytes);
    case CmdCode_ScenePair_SelectRead:
    case CmdCode_ScenePair_SelectWrite:
        if (!pairDevice)
            return nak(req, "channel pairs exist on product id 0x0102 only");
        if (!slotOk(d[0]) || d[1] >= uint32_t(kChannelPairs))
            return nak(req, "slot or pair out of range");
        m_pairSlot = int(d[0]);
        m_pairIndex = int(d[1]);
        m_pairIn = gcsx_chnpair{};
        return ack(req);
    case CmdCode_ScenePair_Read: {
        if (!pairDevice)
            return nak(req, "channel pairs exist on product id 0x0102 only");
        const gcsx_chnpair rec = pairRecord(m_pairSlot, m_pairIndex);
        return blockRead(req, &rec, kPairBytes);
    }
    case CmdCode_ScenePair_Write: {
        if (!pairDevice)
            return nak(req, "channel pairs exist on product id 0x0102 only");
        bool last = false;
        if (!blockWrite(req, &m_pairIn, kPairBytes, &last))
            return nak(req, "block addr out of range");
        CommPacket echo = blockRead(req, &m_pairIn, kPairBytes);
        if (last) {
            if (m_pairIn.slot == m_pairSlot && m_pairIn.pair == m_pairIndex)
                applyPair(m_pairIn);
            else
                emitLog(QStringLiteral("pair record names slot %1 pair %2, selected %3/%4")
                            .arg(m_pairIn.slot)
                            .arg(m_pairIn.pair)
                            .arg(m_pairSlot)
                            .arg(m_pairIndex));
        }
        return echo;
    }
    case CmdCode_SubInfo_Read:
        if (d[0] == 0 && d[1] == 1 && d[2] == 1) {
            CommPacket r = ack(req);
            r.data[0] = uint32_t(m_config.subinfoWords);
            FillCrc(r);
            return r;
        }
        return blockRead(req, &m_subinfo, kSubinfoBytes);
    case CmdCode_DeviceInfo: {
        if (!m_config.deviceInfo)
            return nak(req, "device information not supported by this firmware");
        CommPacket r = ack(req);
        const gcsx_devinfo info = devinfo();
        std::memcpy(r.data, &info, sizeof info);
        FillCrc(r);
        return r;
    }
    case CmdCode_ProductModel: {
        CommPacket r = ack(req);
        const QByteArray name = modelName();
        std::memcpy(r.data, name.constData(), size_t(name.size()));
        FillCrc(r);
        return r;
    }
    case CmdCode_Iap_Reset:
    case CmdCode_IapRemote_Reset:
        *dropAfter = true;
        beginReboot(req.CmdCode == CmdCode_Iap_Reset ? Mode::Loader : Mode::RemoteLoader,
                    m_config.rebootMs);
        return ack(req);
    default:
        return nak(req, "unknown command");
    }
}

CommPacket VirtualAmp::handleLoader(const CommPacket &req)
{
    const bool remote = m_mode == Mode::RemoteLoader;
    const IapCodes codes = iapCodes(remote ? 1 : 0);
    const uint32_t tag = remote ? kIapTagRemote : kIapTagAmp;
    const uint32_t *d = req.data;

    if (req.CmdCode == codes.getStatus) {
        CommPacket r = ack(req);
        const uint8_t status[6] = {'B', 'L', 1, uint8_t(remote), 0, 0};
        std::memcpy(r.data, status, sizeof status);
        FillCrc(r);
        return r;
    }
    if (req.CmdCode == codes.writeApp) {
        const uint32_t addr = d[0], words = d[1];
        if (words > uint32_t(kBlockWords) || addr > uint32_t(kIapImageMax / 4) ||
            addr + words > uint32_t(kIapImageMax / 4))
            return nak(req, "firmware block out of range");
        std::memcpy(m_image.data() + addr * 4, &d[2], words * 4);
        m_imageWords = std::max(m_imageWords, addr + words);
        CommPacket r = req; // the block comes back as it was received
        FillCrc(r);
        return r;
    }
    if (req.CmdCode == codes.getCrc || req.CmdCode == codes.sendAppinfo) {
        IapAppInfo asked;
        std::memcpy(&asked, d, sizeof asked);
        IapAppInfo have{};
        have.tag = tag;
        have.codelen = m_imageWords * 4;
        have.crc = imageChecksum(m_image.data(), int(m_imageWords * 4));
        CommPacket r = ack(req);
        std::memcpy(r.data, &have, sizeof have);
        FillCrc(r);
        if (req.CmdCode == codes.sendAppinfo) {
            const bool good = asked.tag == tag && asked.crc == have.crc && m_imageWords > 0 &&
                              asked.codelen / 4 == m_imageWords;
            if (good) {
                if (remote)
                    m_remoteVersion = bumpPatch(m_remoteVersion);
                else
                    m_param.version = bumpPatch(m_param.version);
                m_rebootOnClose = true;
                emitLog(QStringLiteral("image of %1 bytes accepted").arg(asked.codelen));
            } else {
                emitLog(QStringLiteral("image rejected: tag %1 crc %2 (have %3) length %4 "
                                       "(have %5 words)")
                            .arg(asked.tag, 0, 16)
                            .arg(asked.crc, 0, 16)
                            .arg(have.crc, 0, 16)
                            .arg(asked.codelen)
                            .arg(m_imageWords));
            }
        }
        return r;
    }
    if (req.CmdCode == codes.reset)
        return ack(req);
    return nak(req, "the firmware loader does not know this command");
}

QByteArray VirtualAmp::saveState() const
{
    QByteArray out;
    out.reserve(kStateBytes);
    auto put32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char *>(&v), 4); };
    out.append(kStateMagic, 4);
    put32(kStateFormat);
    put32(m_param.version);
    put32(m_remoteVersion);
    out.append(reinterpret_cast<const char *>(&m_param), kParamBytes);
    for (const gcsx_scene &s : m_slots)
        out.append(reinterpret_cast<const char *>(&s), kSceneBytes);
    out.append(reinterpret_cast<const char *>(&m_subinfo), kSubinfoBytes);
    return out;
}

bool VirtualAmp::loadState(const QByteArray &data, QString *error)
{
    if (data.size() != kStateBytes || std::memcmp(data.constData(), kStateMagic, 4) != 0) {
        *error = QStringLiteral("not a state file of this simulator (%1 bytes)").arg(data.size());
        return false;
    }
    uint32_t format, version, remote;
    const char *p = data.constData() + 4;
    std::memcpy(&format, p, 4);
    std::memcpy(&version, p + 4, 4);
    std::memcpy(&remote, p + 8, 4);
    if (format != kStateFormat) {
        *error = QStringLiteral("state file format %1 is not supported").arg(format);
        return false;
    }
    p += 12;
    std::memcpy(&m_param, p, kParamBytes);
    p += kParamBytes;
    for (gcsx_scene &s : m_slots) {
        std::memcpy(&s, p, kSceneBytes);
        p += kSceneBytes;
    }
    std::memcpy(&m_subinfo, p, kSubinfoBytes);
    // The model comes from the command line; the slot bookkeeping must fit it.
    m_param.model_code = m_config.modelCode;
    m_param.version = version;
    m_remoteVersion = remote;
    const int slotCount = sceneSlots();
    if (m_param.scene_index < 0 || m_param.scene_index >= slotCount)
        m_param.scene_index = 0;
    m_param.scene_mask &= (1u << slotCount) - 1;
    return true;
}
