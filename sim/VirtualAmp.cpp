/*
 * Holds the amplifier's state and answers one report at a time. handleReport() counts and checks a
 * request, passes it through handle() to the amplifier or loader side according to m_mode, then
 * applies the configured faults to the reply. Absence is kept as flags plus the time
 * m_absentUntil; no timer runs, and isPresent() ends an unplugging or reboot when it is next asked
 * after that time. m_handling guards the held state between handleReport() and heldParam().
 */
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
// The 16 bytes are the magic, the format, the firmware version and the remote unit's version, four
// bytes each.
constexpr int kStateBytes = 16 + kParamBytes + kSceneSlots * kSceneBytes + kSubinfoBytes;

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

// Starts with an image buffer of full size, zeroed, and no words received, so nothing of an
// earlier transfer remains.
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

// Starts from the default record and overwrites what depends on the model and options. The bits
// add up: a model with optical input reports features 0x08 | 0x10 = 0x18, and one with a mix
// section and karaoke on reports options 0x09.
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
    // Cuts long names to leave one byte of the name field free.
    return name.left(kModelNameBytes - 1);
}

// Not a plain query: it also completes a replug or a reboot whose time has passed.
bool VirtualAmp::isPresent()
{
    const auto now = Clock::now();
    if (m_unplugged) {
        // A negative replugMs keeps the device away for good, whatever m_absentUntil says.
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
        // The mode changes only here, when the reboot ends, and not when it begins.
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

// Releases the device. An upgrade that asked for a reboot on close gets it now; the flag is
// cleared first, so it happens once.
void VirtualAmp::disconnect()
{
    m_connected = false;
    if (m_rebootOnClose) {
        m_rebootOnClose = false;
        beginReboot(Mode::Amplifier, m_config.rebootMs);
    }
}

// Makes the device absent for ms milliseconds and prepares the image buffer for the mode it will
// come back in.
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
        // clear() alone keeps the memory allocated; the amplifier mode has no use for the buffer.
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

gcsx_param VirtualAmp::heldParam() const
{
    std::lock_guard<std::mutex> lock(m_handling);
    return m_param;
}

VirtualAmp::Response VirtualAmp::handleReport(const uint8_t *report, size_t len)
{
    // The lock is not recursive and is held while onRequest and log run, so neither callback may
    // call heldParam() or handleReport().
    std::lock_guard<std::mutex> lock(m_handling);
    Response out;
    // Malformed, lost and refused requests count as well, so fault ranges and unplugAfter follow
    // what the host sent.
    const uint64_t n = ++m_requests;

    // The report id is skipped and a short report leaves the rest of the packet zero, so a refusal
    // can still quote a command code.
    CommPacket req{};
    if (len > 1)
        std::memcpy(&req, report + 1, std::min(len - 1, sizeof req));

    bool dropAfter = false;
    CommPacket reply;
    if (len != size_t(kReportBytes) || report[0] != 0) {
        reply = nak(req, "malformed report (want 65 bytes, report id 0)");
    } else {
        // The oldest request goes once the history is full, but the counts per code go on, so
        // countOf() can exceed what m_received still holds.
        if (m_received.size() >= kHistoryMax)
            m_received.pop_front();
        m_received.push_back(req);
        ++m_codeCounts[req.CmdCode];
        if (onRequest)
            onRequest(req);
        // Decided before the request is handled, because a lost one must leave the state
        // unchanged. It is still recorded above as received.
        const bool lost =
            std::any_of(m_config.faults.begin(), m_config.faults.end(),
                        [n](const SimFault &f) { return f.kind == SimFault::Lost && f.covers(n); });
        if (lost)
            reply = CommPacket{}; // never carried out; applyFaults drops the reply
        else if (req.magic != kPacketMagic)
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

    // Tested after the reply is built: with unplugAfter 3, the third request is carried out and
    // its reply returned together with the drop.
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

// Echoes the request's code and head. The checksum is filled in last, after the fields are set.
CommPacket VirtualAmp::ack(const CommPacket &req) const
{
    CommPacket r = NewPacket(req.CmdCode);
    r.head = req.head;
    FillCrc(r);
    return r;
}

// Logs the reason and answers with kSimNakCode; the refused command code travels in the first data
// word.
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
    // A refusal carries another code, so a reply with the request's own code means the reset was
    // accepted. The loader then reboots into the same mode with an empty image.
    if (req.CmdCode == iapCodes(m_mode == Mode::RemoteLoader ? 1 : 0).reset &&
        r.CmdCode == req.CmdCode) {
        beginReboot(m_mode, m_config.rebootMs);
        *dropAfter = true;
    }
    return r;
}

// Writes the fields in the order loadState() reads them, as raw memory in this machine's byte
// order.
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

// Size, magic and format are all checked before any member is written, so a rejected file leaves
// the held state as it was.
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
    // A state saved for a model with more slots may point past this one's. With 6 slots, an index
    // of 7 becomes 0 and the mask keeps its low bits, (1 << 6) - 1 = 0x3F.
    const int slotCount = sceneSlots();
    if (m_param.scene_index < 0 || m_param.scene_index >= slotCount)
        m_param.scene_index = 0;
    m_param.scene_mask &= (1u << slotCount) - 1;
    return true;
}
