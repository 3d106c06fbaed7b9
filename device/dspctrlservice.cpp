/*
 * Turns a request for one setting into a packet exchange: parameters must be loaded, FieldEncoders
 * builds the payload from shared state, and exchangeParam passes the packet to WriteReadData,
 * which hands it to the transport. Record transfers and queued filter edits reach that same point
 * through callbacks set in the constructor. Two depth counters, one for transfers and one for
 * exclusive ownership, are compared with the event-wait depth to tell a running operation's own
 * nested calls from handlers that fire inside its waits. The guards move these counters, flush
 * queued edits on entry and let the queue resume on exit.
 */
#include "dspctrlservice.h"

#include "BackendFactory.h"
#include "EventWait.h"
#include "FieldEncoders.h"
#include "Logging.h"
#include "ParamStore.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

dspctrlservice *g_instance = nullptr;

// Upper limit, in bytes, for every payload copied into or out of a packet here; longer requests
// are cut to it.
constexpr int kPayloadBytes = 48;

} // namespace

dspctrlservice *dspctrlservice::instance()
{
    return g_instance;
}

dspctrlservice::dspctrlservice(QObject *parent) : dspctrlservice(parent, nullptr) {}

// A null backend selects the configured default. The record transfer gets pointers to m_progress
// and m_rate, which is how its progress reaches barFraction. The queue's second callback lets it
// send only while neither depth counter is raised.
dspctrlservice::dspctrlservice(QObject *parent, std::unique_ptr<HidBackend> backend)
    : QObject(parent), usb(backend ? std::move(backend) : BackendFactory::createDefault()), param{},
      subinfo(defaultSubinfo()), m_transfer(size_t(kParamBytes), 0), m_rate(this),
      m_records([this](const CommPacket &q, CommPacket *r) { return WriteReadData(q, r); },
                &m_progress, &m_rate),
      m_sendQueue(
          [this](const ParamSendQueue::Key &k) { return sendFilter(k.code, k.channel, k.filter); },
          [this] { return m_transferDepth == 0 && m_exclusiveDepth == 0; })
{
    g_instance = this;
    // Registered so that these pointer types can be carried as arguments of queued signals.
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
    // An older service that is destroyed late must not clear the pointer to a newer one.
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
    // A refused open still reports the real state, so a caller inside an upgrade's wait sees true
    // when the device is already open.
    if (refusedByOwner("open"))
        return usb.isOpen();
    usb.openDevice();
    m_open = usb.isOpen();
    return m_open;
}

bool dspctrlservice::openWithin3s()
{
    // The first try is immediate. Each failure is followed by a wait that processes events, so
    // other handlers may run before this returns.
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
    // Emitted last, so listeners already find the new status and, after a disconnect, an empty
    // queue.
    emit usbstatuschanged(s);
}

// Reports at the 10 ms pace while the bar has something new to show; an idle program does not
// redraw an unchanged bar a hundred times a second.
void dspctrlservice::Event10Ms()
{
    const double f = barFraction();
    // m_reportedFraction starts at -1, outside the range of barFraction, so the first call always
    // reports.
    if (f != m_reportedFraction) {
        m_reportedFraction = f;
        emit transferProgress(f);
    }
}

// On 0x0102 the fraction comes from the rate counters, which span several record reads: 300 done
// of 1200 gives 0.25. Other ids use m_progress. A zero total gives 0 instead of a division by
// zero.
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
    // A nested guard is allowed at the wait depth where the outermost one began. If syncAll starts
    // at depth 0, its own call to RequestSubInfo is also at 0 and passes; a click handled during
    // one of its waits runs at depth 1 and is refused.
    if (s->m_transferDepth > 0 && eventWaitDepth() > s->m_transferWaitBase) {
        qCDebug(lcService, "transfer running, %s refused", what);
        m_ok = false;
        return;
    }
    // Must come before the counter rises, because the queue's permission callback turns false from
    // then on.
    if (s->m_transferDepth == 0)
        s->m_sendQueue.flushAll(); // the transfer starts from the tune on the screen
    // Only the outermost guard records the base depth and announces the start, so a sync made of
    // many reads shows as one transfer.
    if (s->m_transferDepth++ == 0) {
        s->m_transferWaitBase = eventWaitDepth();
        s->m_progressTimer.start();
        emit s->transferStarted();
    }
}

dspctrlservice::TransferGuard::~TransferGuard()
{
    // A refused guard never raised the counter and so must not lower it. The counter reaches zero
    // before resume, since the queue's callback tests it.
    if (m_ok && --m_s->m_transferDepth == 0) {
        m_s->m_sendQueue.resume();
        m_s->m_progressTimer.stop();
        m_s->Event10Ms(); // the bar as the transfer left it
        emit m_s->transferEnded();
    }
}

// Unlike TransferGuard this never refuses. Queued edits are flushed only when nothing else is
// running, and before the counter rises, as refusedByOwner and the queue's callback both depend on
// it.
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
    // Only the release of the last owner restores the earlier base and restarts the queue; inner
    // ones just count down.
    if (--m_s->m_exclusiveDepth == 0) {
        m_s->m_exclusiveWaitBase = m_savedBase;
        m_s->m_sendQueue.resume();
    }
}

bool dspctrlservice::refusedByOwner(const char *what) const
{
    // The owner's own calls run at the depth where it took ownership and pass. With a base of 0, a
    // timer firing inside its wait runs at depth 1 and is refused.
    if (m_exclusiveDepth == 0 || eventWaitDepth() <= m_exclusiveWaitBase)
        return false;
    qCDebug(lcService, "the upgrade owns the device, %s refused", what);
    return true;
}

// ---- packet layer -----------------------------------------------------------------------

bool dspctrlservice::WriteReadData(const CommPacket &packet, CommPacket *reply)
{
    // Cleared before the refusal test, so a refused exchange cannot leave the previous exchange's
    // true behind.
    m_replyArrived = false;
    if (refusedByOwner("exchange"))
        return false;
    // Received into a local, so the caller's reply and commRecv stay unchanged on failure. Success
    // here means only that the transport delivered a reply; the checksum and command code are for
    // the callers to test.
    CommPacket r{};
    const bool ok = usb.Com_WriteReadData(reinterpret_cast<const uint32_t *>(&packet), kPacketWords,
                                          reinterpret_cast<uint32_t *>(&r), kPacketWords);
    if (!ok) {
        qCDebug(lcService, "wirteReadDataError!");
        // Tells a short or otherwise unusable reply from silence. syncAll repeats its device
        // information request only in the first case.
        m_replyArrived = usb.lastReadCount() > 0;
        return false;
    }
    m_replyArrived = true;
    commRecv = r;
    *reply = r;
    return true;
}

// The reply must echo the command code in every case, while the checksum counts only when checkCrc
// is set.
bool dspctrlservice::exchangeParam(uint32_t code, const void *payload, int bytes, bool checkCrc)
{
    CommPacket p = NewPacket(code);
    p.head = head;
    // Copies whole 4-byte words only: 10 bytes are cut to 8, and 60 to 48. Payload sizes should
    // therefore be multiples of 4.
    if (payload && bytes > 0)
        std::memcpy(p.data, payload, size_t(std::min(bytes, kPayloadBytes) / 4 * 4));
    // Filled in last, once the head and payload are final.
    FillCrc(p);
    CommPacket r;
    if (!WriteReadData(p, &r))
        return false;
    return (!checkCrc || CheckCrc(r)) && r.CmdCode == code;
}

// Accepts a reply whose checksum is wrong as long as its command code matches; use SetParamChecked
// where that is not enough.
bool dspctrlservice::SetParam(uint32_t code, const void *payload, int bytes)
{
    return exchangeParam(code, payload, bytes, false);
}

bool dspctrlservice::SetParamChecked(uint32_t code, const void *payload, int bytes)
{
    return exchangeParam(code, payload, bytes, true);
}

// dst is written only after the checksum and command code have passed, so a failed request leaves
// the caller's data as it was.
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
    // At most 48 bytes arrive this way; anything beyond them in a larger dst keeps its old
    // content.
    if (dst && len > 0)
        std::memcpy(dst, r.data, size_t(std::min(len, kPayloadBytes)));
    return true;
}

bool dspctrlservice::RequestCmdData(uint32_t code, const void *src, int srcLen, void *dst,
                                    int dstLen)
{
    CommPacket p = NewPacket(code);
    p.head = head;
    // Copied to the byte here, without the rounding to whole words that exchangeParam applies.
    if (src && srcLen > 0)
        std::memcpy(p.data, src, size_t(std::min(srcLen, kPayloadBytes)));
    FillCrc(p);
    CommPacket r;
    if (!WriteReadData(p, &r)) {
        qCDebug(lcService, "RequestCmdData-> recv 0");
        return false;
    }
    // A bad checksum and a wrong code share one log line, so the logged code may well be the
    // expected one.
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
    // Version 0 in the working copy counts as no parameters loaded, which keeps the Send methods
    // from writing blank values to the unit.
    return working().version != 0 && !m_loaderWaiting;
}

bool dspctrlservice::send(uint32_t code, const Payload &payload)
{
    return SetParam(code, payload.data(), payload.bytes());
}

bool dspctrlservice::sendVolumes(uint32_t code)
{
    const gcsx_param &p = working();
    // Logged before the readiness test, so this line does not prove that anything was sent.
    qCDebug(lcService, "SendMainVolume->vol_input=%f,vol_output=%f,on_input=%f,on_output=%f",
            double(p.vol_input), double(p.vol_output), double(p.on_input), double(p.on_output));
    return paramsReady() && send(code, FieldEncoders::volumes(p));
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
    return paramsReady() && send(CmdCode_InSource, FieldEncoders::inSource(working()));
}

bool dspctrlservice::SendInEnables(int ci, int source)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    // A negative source, the default, means the one now selected in the working copy.
    const int s = source < 0 ? working().in_source : source;
    return send(CmdCode_InEnables, FieldEncoders::inEnables(working(), ci, s));
}

bool dspctrlservice::SendInLevel(int ci, int input, int source)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    const int s = source < 0 ? working().in_source : source;
    // The encoder may return no payload, in which case nothing is sent and the result is false.
    const std::optional<Payload> payload = FieldEncoders::inLevel(working(), ci, input, s);
    return payload && send(CmdCode_InLevel, *payload);
}

bool dspctrlservice::SenOutChnVol(int ci)
{
    // The range test comes ahead of the readiness test because the log below already indexes the
    // channel.
    if (ci < 0 || ci >= kChannels)
        return false;
    const gcsx_chn &c = working().chn[ci];
    qCDebug(lcService, "SenOutChnVol ci=%d,volOut=%f,enable=%f,phase=%f,eq_bypass=%f,delay=%f", ci,
            double(c.volOut), double(c.enable), double(c.phase), double(c.eq_bypass),
            double(c.delay));
    return paramsReady() && send(CmdCode_OutChnVol, FieldEncoders::outChnVol(working(), ci));
}

// Shared by the direct sends and the queue's callback. It checks the channel but not fi, which
// SendPeqFilter and queueFilter test and the high-pass and low-pass sends fix.
bool dspctrlservice::sendFilter(uint32_t code, int ci, int fi)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    return send(code, FieldEncoders::filter(working(), ci, fi));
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
    // Only the command, channel and filter number are queued. The values are read from the working
    // copy when sendFilter runs, so an edit goes out with the latest state, and readiness is
    // tested then too.
    m_sendQueue.post({FieldEncoders::filterCommand(fi), ci, fi});
}

bool dspctrlservice::SendChnNameId(int ci)
{
    if (!paramsReady() || ci < 0 || ci >= kChannels)
        return false;
    return send(CmdCode_ChnNameId, FieldEncoders::chnNameId(working(), ci));
}

bool dspctrlservice::SendRemoteMs()
{
    return paramsReady() && send(CmdCode_RemoteMs, FieldEncoders::remoteMs(working()));
}

// Sent only to a unit that delivered a sub record of this layout.
bool dspctrlservice::sendSubRecord()
{
    if (!paramsReady())
        return false;
    const gcsx_subinfo &s = paramStore().subinfo;
    if (s.present == 0 || s.sub_tag != kSubTag)
        return false;
    return send(CmdCode_SubInfo, FieldEncoders::subRecord(s));
}

bool dspctrlservice::SendSubSource(int idx)
{
    if (idx < 0 || idx > 4)
        return false;
    // Stored first because sendSubRecord encodes the record from the store. The new choice stays
    // there even when the send is refused or fails.
    paramStore().subinfo.sub_source = idx;
    return sendSubRecord();
}

bool dspctrlservice::SendSubGain(float gain, bool on)
{
    gcsx_subinfo &s = paramStore().subinfo;
    // NaN needs its own case, since clamp's comparisons are false for it and would let it through.
    // Otherwise 1.7 becomes 1 and -0.2 becomes 0.
    s.sub_gain = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
    s.sub_on = on ? 1.0f : 0.0f;
    return sendSubRecord();
}

bool dspctrlservice::SendMicConf()
{
    return paramsReady() && send(CmdCode_MicConf, FieldEncoders::micConf(paramStore().subinfo));
}

bool dspctrlservice::SendMicEq(int band)
{
    if (band < 0 || band >= kMicBands || !paramsReady())
        return false;
    return send(CmdCode_MicEq, FieldEncoders::micEq(paramStore().subinfo, band));
}

bool dspctrlservice::RestoreFinish()
{
    if (!paramsReady())
        return false;
    return SetParam(CmdCode_RestoreFinish, nullptr, 0);
}

bool dspctrlservice::FactoryReset()
{
    // Sent without the readiness test, so a reset is possible even when no parameters could be
    // read.
    const Payload p = FieldEncoders::number(0);
    return SetParamChecked(CmdCode_FactoryReset, p.data(), p.bytes());
}

// The four scene-slot commands carry the slot number alone and want a checked reply.
bool dspctrlservice::sendSlotCommand(uint32_t code, int idx)
{
    const Payload p = FieldEncoders::number(uint32_t(idx));
    return SetParamChecked(code, p.data(), p.bytes());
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
    // The content is thrown away; what counts is that a reply with a good checksum and the right
    // code came back.
    uint8_t discard[40];
    return RequestCmdData(CmdCode_KeepAlive, discard, sizeof discard);
}

// ---- progress ---------------------------------------------------------------------------

int dspctrlservice::progressPercent() const
{
    // Every id other than 0x0101 falls through to the rate counters, whereas barFraction uses them
    // for 0x0102 alone.
    if (usb.productId() == 0x0101)
        return int(m_progress * 100.0f);
    if (m_rate.done == 0)
        return 0;
    if (m_rate.finished)
        return 10000;
    // Widened to 64 bits before multiplying so that a large count cannot overflow; 300 of 1200
    // gives 25, and fractions are dropped.
    return m_rate.total ? int(uint64_t(m_rate.done) * 100 / m_rate.total) : 0;
}

QString dspctrlservice::unitKey() const
{
    // Serial A12, product 0x0101 and model code 0x1234 give A12/0101/00001234. The model code
    // comes from the working copy, so the key can change once a sync has read the unit.
    return QStringLiteral("%1/%2/%3")
        .arg(usb.serialNumber())
        .arg(productId(), 4, 16, QLatin1Char('0'))
        .arg(working().model_code, 8, 16, QLatin1Char('0'));
}
