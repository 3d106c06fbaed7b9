// The virtual amplifier's answers to each request while it runs its firmware: one small
// handler per command, found through a table. The decoding here is the unit's own, written
// from the protocol and not from the host's encoders, so the two check each other.
#include "DemoTuning.h"
#include "VirtualAmp.h"

#include <QString>
#include <cstring>
#include <map>

// Answers each command the amplifier's running firmware knows by decoding the request's words,
// changing or reading the VirtualAmp state, and returning an acknowledgement, a filled reply or a
// nak. handleAmplifier() finds the handler by command code; the onSlot and onChannel wrappers
// check word 0 first and pass on a slot number or channel that exists. Whole records travel
// through blockRead() and blockWrite(), one block per request, addressed in 32-bit words. Scene
// and pair transfers need a select request first, because the chosen slot and pair stay in members
// between requests. A handler that changes reply words after ack() must call FillCrc() again.
struct VirtualAmp::Handlers {
    // A handler of one scene slot, the one word 0 names; refused when the unit has none.
    using OnSlot = CommPacket (*)(VirtualAmp &, const CommPacket &, uint32_t);
    // The handler is a template argument, so each wrapped handler becomes a plain function with
    // the signature the command table needs.
    template <OnSlot handler> static CommPacket onSlot(VirtualAmp &a, const CommPacket &req)
    {
        if (!a.slotOk(req.data[0]))
            return a.nak(req, "scene slot out of range");
        return handler(a, req, req.data[0]);
    }
    // A handler of one output channel, the one word 0 names; refused when the unit has none.
    using OnChannel = CommPacket (*)(VirtualAmp &, const CommPacket &, gcsx_chn &);
    // The channel handed on is a reference into the live m_param, so a change is heard at once and
    // the stored slots keep their old values.
    template <OnChannel handler> static CommPacket onChannel(VirtualAmp &a, const CommPacket &req)
    {
        if (!a.channelOk(req.data[0]))
            return a.nak(req, "channel out of range");
        return handler(a, req, a.m_param.chn[req.data[0]]);
    }
    static CommPacket volumes(VirtualAmp &a, const CommPacket &req);
    static CommPacket inSource(VirtualAmp &a, const CommPacket &req);
    static CommPacket inEnables(VirtualAmp &a, const CommPacket &req, gcsx_chn &c);
    static CommPacket inLevel(VirtualAmp &a, const CommPacket &req, gcsx_chn &c);
    static CommPacket outChnVol(VirtualAmp &a, const CommPacket &req, gcsx_chn &c);
    static CommPacket filter(VirtualAmp &a, const CommPacket &req);
    static CommPacket chnNameId(VirtualAmp &a, const CommPacket &req, gcsx_chn &c);
    static CommPacket subRecord(VirtualAmp &a, const CommPacket &req);
    static CommPacket remoteMs(VirtualAmp &a, const CommPacket &req);
    static CommPacket micConf(VirtualAmp &a, const CommPacket &req);
    static CommPacket micEq(VirtualAmp &a, const CommPacket &req);
    static CommPacket keepAlive(VirtualAmp &a, const CommPacket &req);
    static CommPacket factoryReset(VirtualAmp &a, const CommPacket &req);
    static CommPacket restoreFinish(VirtualAmp &a, const CommPacket &req);
    static CommPacket sceneSetIndex(VirtualAmp &a, const CommPacket &req, uint32_t slot);
    static CommPacket sceneLoad(VirtualAmp &a, const CommPacket &req, uint32_t slot);
    static CommPacket sceneDelete(VirtualAmp &a, const CommPacket &req, uint32_t slot);
    static CommPacket sceneTransIdx(VirtualAmp &a, const CommPacket &req, uint32_t slot);
    static CommPacket readAll(VirtualAmp &a, const CommPacket &req);
    static CommPacket transferRead(VirtualAmp &a, const CommPacket &req);
    static CommPacket transferWrite(VirtualAmp &a, const CommPacket &req);
    static CommPacket readWithoutScene(VirtualAmp &a, const CommPacket &req);
    static CommPacket pairSelect(VirtualAmp &a, const CommPacket &req);
    static CommPacket pairRead(VirtualAmp &a, const CommPacket &req);
    static CommPacket pairWrite(VirtualAmp &a, const CommPacket &req);
    static CommPacket subInfoRead(VirtualAmp &a, const CommPacket &req);
    static CommPacket deviceInfo(VirtualAmp &a, const CommPacket &req);
    static CommPacket productModel(VirtualAmp &a, const CommPacket &req);
    static CommPacket iapReset(VirtualAmp &a, const CommPacket &req);
};

// Copies one block of a record into a reply: word 0 repeats the address, word 1 the request's own
// word 1, and the data starts at word 2. The address counts words, so address kBlockWords is block
// 1 and starts kBlockBytes into the record. A short last block copies just its n bytes; the words
// behind them stay as ack() left them.
CommPacket VirtualAmp::blockRead(const CommPacket &req, const void *record, int recordBytes)
{
    const uint32_t addr = req.data[0];
    // The bound is checked while the address is still unsigned, which keeps the later int
    // arithmetic in range. It lets the record's exact end through: with 100 bytes the limit is 26,
    // so 25 passes if it is aligned, and the n == 0 test has to refuse it.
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

// The counterpart of blockRead(), with the same address rules. On false neither the record nor
// *last has been touched, so callers set last to false beforehand and send the nak themselves.
// *last tells that this block reaches the record's end; it is worked out from the block's position
// and does not count the blocks before it.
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

// Builds the record for a pair from two neighbouring channels: pair 0 is channels 0 and 1, pair 1
// is channels 2 and 3. Slot and pair index the arrays unchecked, so they must already have passed
// pairSelect().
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

// Stores both channels of a completed pair record. The caller must have compared its slot and pair
// with the selection, as they are used as indexes here.
void VirtualAmp::applyPair(const gcsx_chnpair &rec)
{
    gcsx_scene &s = m_slots[size_t(rec.slot)];
    s.chn[2 * rec.pair] = rec.chn[0];
    s.chn[2 * rec.pair + 1] = rec.chn[1];
    // The playing slot exists twice, stored and live. Without this second copy pairRecord(), which
    // reads the live one, would return the old channels.
    if (rec.slot == m_param.scene_index) {
        m_param.chn[2 * rec.pair] = rec.chn[0];
        m_param.chn[2 * rec.pair + 1] = rec.chn[1];
    }
    // Marks the slot as filled, so that sceneLoad() will copy it; slot 3 sets bit 0x08.
    m_param.scene_mask |= 1u << rec.slot;
}

// Serves both volume commands. Each request replaces all four values, so a host changing one must
// send the other three as they are.
CommPacket VirtualAmp::Handlers::volumes(VirtualAmp &a, const CommPacket &req)
{
    auto f = [&req](int word) { return packetFloat(req, word); };
    a.m_param.vol_input = f(4);
    a.m_param.vol_output = f(5);
    a.m_param.on_input = f(6);
    a.m_param.on_output = f(7);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::inSource(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    // The comparison is unsigned, so a negative number sent by the host is refused as well.
    if (d[0] > 4)
        return a.nak(req, "input source out of range");
    a.m_param.in_source = int32_t(d[0]);
    return a.ack(req);
}

// Word 5 picks the source and word 1 holds one enable bit per input. Sources 0 and 1 are analog
// and use the bits from 0 up. Sources 2 to 4 are digital pairs kept in in2[0] to in2[2].
CommPacket VirtualAmp::Handlers::inEnables(VirtualAmp &a, const CommPacket &req, gcsx_chn &c)
{
    const uint32_t *d = req.data;
    const uint32_t mask = d[1], s = d[5];
    if (s <= 1) {
        for (int i = 0; i < kAnalogInputs; ++i)
            c.in[s].InEnables[i] = (mask >> i) & 1u ? 1.0f : 0.0f;
    } else if (s <= 4) {
        // The digital bits sit at twice the source number: source 2 uses bits 4 and 5, source 3
        // bits 6 and 7, source 4 bits 8 and 9.
        c.in2[s - 2].enableL = (mask >> (2 * s)) & 1u ? 1.0f : 0.0f;
        c.in2[s - 2].enableR = (mask >> (2 * s + 1)) & 1u ? 1.0f : 0.0f;
    } else {
        return a.nak(req, "input source out of range");
    }
    return a.ack(req);
}

// Sets one input level of a channel, with the source in word 5 as in inEnables(), the input in
// word 2 and the level as a float in word 7. An unknown analog input is refused, while an unknown
// digital one is acknowledged.
CommPacket VirtualAmp::Handlers::inLevel(VirtualAmp &a, const CommPacket &req, gcsx_chn &c)
{
    const uint32_t *d = req.data;
    const uint32_t input = d[2], s = d[5];
    if (s <= 1) {
        if (input >= uint32_t(kAnalogInputs))
            return a.nak(req, "input out of range");
        c.in[s].InLevels[input] = packetFloat(req, 7);
    } else if (s <= 4) {
        // Only the left (0) and right (1) input of a digital pair exist; the host sends
        // other numbers with level 0 and they change nothing.
        if (input == 0)
            c.in2[s - 2].levelL = packetFloat(req, 7);
        else if (input == 1)
            c.in2[s - 2].levelR = packetFloat(req, 7);
    } else {
        return a.nak(req, "input source out of range");
    }
    return a.ack(req);
}

// Takes five floats from words 5 to 9 and stores them as they come, without a range check. The
// enable and bypass switches are floats too.
CommPacket VirtualAmp::Handlers::outChnVol(VirtualAmp &a, const CommPacket &req, gcsx_chn &c)
{
    c.volOut = packetFloat(req, 5);
    c.delay = packetFloat(req, 6);
    c.phase = packetFloat(req, 7);
    c.enable = packetFloat(req, 8);
    c.eq_bypass = packetFloat(req, 9);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::filter(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    const uint32_t fi = d[1];
    // All three filter commands write to the same filter array, so the command code decides which
    // index is allowed: an equalizer request any band below kEqBands, the other two just their own
    // fixed index.
    const bool fiOk = req.CmdCode == CmdCode_PeqFilter   ? fi < uint32_t(kEqBands)
                      : req.CmdCode == CmdCode_HpfFilter ? fi == uint32_t(kHpfIndex)
                                                         : fi == uint32_t(kLpfIndex);
    if (!a.channelOk(d[0]) || !fiOk)
        return a.nak(req, "channel or filter index out of range");
    // The filter is copied as raw bytes from word 4 on, so paramfilter must keep the layout used
    // on the wire.
    std::memcpy(&a.m_param.chn[d[0]].filter[fi], &d[4], sizeof(paramfilter));
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::chnNameId(VirtualAmp &a, const CommPacket &req, gcsx_chn &c)
{
    c.name_type = int32_t(req.data[1]);
    c.name_ext = int32_t(req.data[2]);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::subRecord(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    // The + 1 skips the first word of the sub record, which keeps its value; the seven words of
    // the request land in words 1 to 7.
    std::memcpy(reinterpret_cast<uint32_t *>(&a.m_subinfo) + 1, &d[0], 7 * 4);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::remoteMs(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    a.m_param.remote_ms = int32_t(d[0]);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::micConf(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    // Writes 20 bytes starting at mic_on, so the fields that follow it in gcsx_subinfo are set
    // too. Moving or inserting a field there changes what this command sets.
    std::memcpy(&a.m_subinfo.mic_on, &d[0], 5 * 4);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::micEq(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    if (d[1] >= uint32_t(kMicBands))
        return a.nak(req, "microphone band out of range");
    // Replaces the whole band, four words taken from word 4 of the request.
    std::memcpy(&a.m_subinfo.mic_eq[d[1]], &d[4], 4 * 4);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::keepAlive(VirtualAmp &a, const CommPacket &req)
{
    CommPacket r = a.ack(req);
    // The low 32 bits of the request counter, so the number grows between keep-alives and wraps to
    // 0 after 0xFFFFFFFF.
    r.data[0] = uint32_t(a.m_requests);
    r.data[1] = a.m_param.version;
    FillCrc(r);
    return r;
}

CommPacket VirtualAmp::Handlers::factoryReset(VirtualAmp &a, const CommPacket &req)
{
    // Copied before the defaults overwrite it, because the model code and firmware version belong
    // to the unit and must survive a reset of the tuning.
    const gcsx_param old = a.m_param;
    a.m_param = defaultParam();
    a.m_param.model_code = old.model_code;
    a.m_param.version = old.version;
    a.m_slots.fill(defaultScene());
    a.m_subinfo = defaultSubinfo();
    // The default sub record is replaced in these two fields, so after a reset the unit reports a
    // sub record that is present and carries the expected tag.
    a.m_subinfo.present = 1;
    a.m_subinfo.sub_tag = kSubTag;
    a.emitLog(QStringLiteral("factory reset"));
    return a.ack(req);
}

// Acknowledges and changes no state.
CommPacket VirtualAmp::Handlers::restoreFinish(VirtualAmp &a, const CommPacket &req)
{
    return a.ack(req);
}

// Moves the index alone and leaves the live sound as it is, unlike sceneLoad(). From then on
// pairRecord() takes the live channels for this slot's content.
CommPacket VirtualAmp::Handlers::sceneSetIndex(VirtualAmp &a, const CommPacket &req, uint32_t slot)
{
    a.m_param.scene_index = int32_t(slot);
    return a.ack(req);
}

// Copies the stored scene over the first kSceneBytes of m_param, which must therefore begin with
// the layout of gcsx_scene. The tail behind it is not part of a scene and stays.
CommPacket VirtualAmp::Handlers::sceneLoad(VirtualAmp &a, const CommPacket &req, uint32_t slot)
{
    // An empty slot leaves the sound as it is.
    if (a.m_param.scene_mask & (1u << slot))
        std::memcpy(&a.m_param, &a.m_slots[slot], kSceneBytes);
    // Set after the copy, and for an empty slot too: the unit then plays the old sound under the
    // new slot number.
    a.m_param.scene_index = int32_t(slot);
    return a.ack(req);
}

// Empties the stored slot and its bit in the mask; for slot 2 that clears 0x04. If the slot is the
// one playing, the live sound and the index stay.
CommPacket VirtualAmp::Handlers::sceneDelete(VirtualAmp &a, const CommPacket &req, uint32_t slot)
{
    a.m_param.scene_mask &= ~(1u << slot);
    a.m_slots[slot] = defaultScene();
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::sceneTransIdx(VirtualAmp &a, const CommPacket &req, uint32_t slot)
{
    // Stays selected for all later transferRead() and transferWrite() requests until another slot
    // is named.
    a.m_transSlot = int(slot);
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::readAll(VirtualAmp &a, const CommPacket &req)
{
    // Each block is cut from the live record when it is asked for, so a change made between two
    // blocks shows in the later ones.
    return a.blockRead(req, &a.m_param, kParamBytes);
}

// Reads what was stored in the slot, even when it is the one playing; live changes are not
// included, unlike in pairRecord().
CommPacket VirtualAmp::Handlers::transferRead(VirtualAmp &a, const CommPacket &req)
{
    return a.blockRead(req, &a.m_slots[size_t(a.m_transSlot)], kSceneBytes);
}

// Writes each block straight into the selected slot and not into the live sound; a sceneLoad() is
// needed to hear it. The reply carries the address but not the data.
CommPacket VirtualAmp::Handlers::transferWrite(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    bool last = false;
    if (!a.blockWrite(req, &a.m_slots[size_t(a.m_transSlot)], kSceneBytes, &last))
        return a.nak(req, "block addr out of range");
    // A slot that was empty counts as filled from its final block on, so until then sceneLoad()
    // still treats it as empty.
    if (last)
        a.m_param.scene_mask |= 1u << a.m_transSlot;
    CommPacket r = a.ack(req);
    r.data[0] = d[0];
    FillCrc(r);
    return r;
}

CommPacket VirtualAmp::Handlers::readWithoutScene(VirtualAmp &a, const CommPacket &req)
{
    // Addresses count from the end of the scene part, so address 0 is the first word of the tail.
    return a.blockRead(req, reinterpret_cast<const uint8_t *>(&a.m_param) + kSceneBytes,
                       kTailBytes);
}

// Serves the select for reading and the one for writing. They share one selection, so the newer
// request replaces the older one whatever its direction.
CommPacket VirtualAmp::Handlers::pairSelect(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    const bool pairDevice = a.m_config.productId == 0x0102;
    if (!pairDevice)
        return a.nak(req, "channel pairs exist on product id 0x0102 only");
    if (!a.slotOk(d[0]) || d[1] >= uint32_t(kChannelPairs))
        return a.nak(req, "slot or pair out of range");
    a.m_pairSlot = int(d[0]);
    a.m_pairIndex = int(d[1]);
    // Drops the blocks of an unfinished write, so they cannot mix into the next record.
    a.m_pairIn = gcsx_chnpair{};
    return a.ack(req);
}

CommPacket VirtualAmp::Handlers::pairRead(VirtualAmp &a, const CommPacket &req)
{
    const bool pairDevice = a.m_config.productId == 0x0102;
    if (!pairDevice)
        return a.nak(req, "channel pairs exist on product id 0x0102 only");
    // The record is built anew for every block, from the live channels if the selected slot is
    // playing.
    const gcsx_chnpair rec = a.pairRecord(a.m_pairSlot, a.m_pairIndex);
    return a.blockRead(req, &rec, kPairBytes);
}

// Gathers the blocks in m_pairIn and changes the tuning just once, when the final block has
// arrived, so a broken-off write leaves both channels as they were.
CommPacket VirtualAmp::Handlers::pairWrite(VirtualAmp &a, const CommPacket &req)
{
    const bool pairDevice = a.m_config.productId == 0x0102;
    if (!pairDevice)
        return a.nak(req, "channel pairs exist on product id 0x0102 only");
    bool last = false;
    if (!a.blockWrite(req, &a.m_pairIn, kPairBytes, &last))
        return a.nak(req, "block addr out of range");
    // Read back from the gathered record, so the host can compare what was kept with what it sent.
    // The address has just passed the same checks in blockWrite().
    CommPacket echo = a.blockRead(req, &a.m_pairIn, kPairBytes);
    if (last) {
        // The slot and pair inside the record must match the selection. If they differ nothing is
        // applied, yet the host still gets its usual echo; the log line is the sign of it.
        if (a.m_pairIn.slot == a.m_pairSlot && a.m_pairIn.pair == a.m_pairIndex)
            a.applyPair(a.m_pairIn);
        else
            a.emitLog(QStringLiteral("pair record names slot %1 pair %2, selected %3/%4")
                          .arg(a.m_pairIn.slot)
                          .arg(a.m_pairIn.pair)
                          .arg(a.m_pairSlot)
                          .arg(a.m_pairIndex));
    }
    return echo;
}

CommPacket VirtualAmp::Handlers::subInfoRead(VirtualAmp &a, const CommPacket &req)
{
    const uint32_t *d = req.data;
    // The words 0, 1, 1 ask for the record's size in words instead of a block. A host reading
    // block 0 must send something else in words 1 and 2. The size comes from the configuration,
    // not from kSubinfoBytes.
    if (d[0] == 0 && d[1] == 1 && d[2] == 1) {
        CommPacket r = a.ack(req);
        r.data[0] = uint32_t(a.m_config.subinfoWords);
        FillCrc(r);
        return r;
    }
    return a.blockRead(req, &a.m_subinfo, kSubinfoBytes);
}

CommPacket VirtualAmp::Handlers::deviceInfo(VirtualAmp &a, const CommPacket &req)
{
    if (!a.m_config.deviceInfo)
        return a.nak(req, "device information not supported by this firmware");
    CommPacket r = a.ack(req);
    const gcsx_devinfo info = a.devinfo();
    std::memcpy(r.data, &info, sizeof info);
    FillCrc(r);
    return r;
}

CommPacket VirtualAmp::Handlers::productModel(VirtualAmp &a, const CommPacket &req)
{
    CommPacket r = a.ack(req);
    const QByteArray name = a.modelName();
    // Copies the characters without a terminator, so the name's end is marked by what ack() left
    // in the following words.
    std::memcpy(r.data, name.constData(), size_t(name.size()));
    FillCrc(r);
    return r;
}

// Starts the reboot into the loader of the amplifier or of its remote unit, as the command code
// says. The acknowledgement still goes out; m_dropAfter asks for the connection to end after it.
CommPacket VirtualAmp::Handlers::iapReset(VirtualAmp &a, const CommPacket &req)
{
    a.m_dropAfter = true;
    a.beginReboot(req.CmdCode == CmdCode_Iap_Reset ? Mode::Loader : Mode::RemoteLoader,
                  a.m_config.rebootMs);
    return a.ack(req);
}

CommPacket VirtualAmp::handleAmplifier(const CommPacket &req, bool *dropAfter)
{
    using Handler = CommPacket (*)(VirtualAmp &, const CommPacket &);
    // Built on the first call and shared by all VirtualAmp objects, which is why the handlers are
    // static and get the amplifier as an argument. A new command needs an entry here, wrapped if
    // word 0 names a slot or channel.
    static const std::map<uint32_t, Handler> handlers = {
        {CmdCode_MainVolume, &Handlers::volumes},
        {CmdCode_InMainVolume, &Handlers::volumes},
        {CmdCode_InSource, &Handlers::inSource},
        {CmdCode_InEnables, &Handlers::onChannel<&Handlers::inEnables>},
        {CmdCode_InLevel, &Handlers::onChannel<&Handlers::inLevel>},
        {CmdCode_OutChnVol, &Handlers::onChannel<&Handlers::outChnVol>},
        {CmdCode_PeqFilter, &Handlers::filter},
        {CmdCode_HpfFilter, &Handlers::filter},
        {CmdCode_LpfFilter, &Handlers::filter},
        {CmdCode_ChnNameId, &Handlers::onChannel<&Handlers::chnNameId>},
        {CmdCode_SubInfo, &Handlers::subRecord},
        {CmdCode_RemoteMs, &Handlers::remoteMs},
        {CmdCode_MicConf, &Handlers::micConf},
        {CmdCode_MicEq, &Handlers::micEq},
        {CmdCode_KeepAlive, &Handlers::keepAlive},
        {CmdCode_FactoryReset, &Handlers::factoryReset},
        {CmdCode_RestoreFinish, &Handlers::restoreFinish},
        {CmdCode_Scene_SetIndex, &Handlers::onSlot<&Handlers::sceneSetIndex>},
        {CmdCode_Scene_LoadIdx, &Handlers::onSlot<&Handlers::sceneLoad>},
        {CmdCode_Scene_Delete, &Handlers::onSlot<&Handlers::sceneDelete>},
        {CmdCode_Scene_TransIdx, &Handlers::onSlot<&Handlers::sceneTransIdx>},
        {CmdCode_FxParam_ReadAll, &Handlers::readAll},
        {CmdCode_FxParam_TransferRead, &Handlers::transferRead},
        {CmdCode_FxParam_TransferWrite, &Handlers::transferWrite},
        {CmdCode_FxParam_ReadWithoutScene, &Handlers::readWithoutScene},
        {CmdCode_ScenePair_SelectRead, &Handlers::pairSelect},
        {CmdCode_ScenePair_SelectWrite, &Handlers::pairSelect},
        {CmdCode_ScenePair_Read, &Handlers::pairRead},
        {CmdCode_ScenePair_Write, &Handlers::pairWrite},
        {CmdCode_SubInfo_Read, &Handlers::subInfoRead},
        {CmdCode_DeviceInfo, &Handlers::deviceInfo},
        {CmdCode_ProductModel, &Handlers::productModel},
        {CmdCode_Iap_Reset, &Handlers::iapReset},
        {CmdCode_IapRemote_Reset, &Handlers::iapReset},
    };
    const auto h = handlers.find(req.CmdCode);
    if (h == handlers.end())
        return nak(req, "unknown command");
    // Handlers have no parameter for dropping the connection and use this member instead. It is
    // cleared first, or a value left by an earlier iapReset() would drop the connection after an
    // ordinary request.
    m_dropAfter = false;
    const CommPacket r = h->second(*this, req);
    *dropAfter = m_dropAfter;
    return r;
}
