// The virtual amplifier speaks the device side of the protocol: every command changes what
// it holds as the real unit would, refusals are visible to the host, faults fire where asked.
#include "AmpBench.h"

#include <QTemporaryFile>
#include <cstring>

namespace
{

// The words land in data[0], data[1] and so on, in the order given, and the rest of the packet
// stays as NewPacket left it. The length of the list is not checked, so it must fit the data
// array. Integers such as channel or slot numbers go in as they are, while float values have to
// pass through bits() first.
CommPacket withWords(uint32_t code, std::initializer_list<uint32_t> words)
{
    CommPacket p = NewPacket(code);
    int i = 0;
    for (uint32_t w : words)
        p.data[i++] = w;
    return p;
}

// Float fields travel as their raw 32-bit pattern, so the bytes are copied rather than the value
// converted: bits(1) gives 0x3F800000, where a cast to uint32_t would give 1.
uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Reads a whole record in blocks as the host does; false on the first refused block.
bool readBlocks(AmpBench &b, uint32_t code, void *dst, int bytes)
{
    for (int k = 0; k < blockCount(bytes); ++k) {
        CommPacket reply;
        const CommPacket req = makeBlockRequest(code, k);
        if (!b.exchange(req, &reply) ||
            judgeReply(req, reply, true, true) != ReplyVerdict::Accepted)
            return false;
        // The payload starts at data[2]. The last block may be shorter than the rest, so
        // blockBytes() limits the copy and keeps it from running past the end of dst.
        std::memcpy(static_cast<uint8_t *>(dst) + k * kBlockBytes, &reply.data[2],
                    size_t(blockBytes(bytes, k)));
    }
    return true;
}

// Sends a record block by block and stops at the first one refused, so earlier blocks may already
// have reached the device when this returns false. If echo is given, it collects the payload of
// each reply, letting the caller compare what the device sent back with src.
bool writeBlocks(AmpBench &b, uint32_t code, const void *src, int bytes,
                 std::vector<uint8_t> *echo = nullptr)
{
    if (echo)
        echo->assign(size_t(bytes), 0);
    for (int k = 0; k < blockCount(bytes); ++k) {
        CommPacket reply;
        const CommPacket req = makeBlockRequest(code, k, src, bytes);
        if (!b.exchange(req, &reply) ||
            judgeReply(req, reply, true, true) != ReplyVerdict::Accepted)
            return false;
        if (echo)
            std::memcpy(echo->data() + k * kBlockBytes, &reply.data[2],
                        size_t(blockBytes(bytes, k)));
    }
    return true;
}

// A refusal is still a completed exchange, with kSimNakCode in place of the request's code, so the
// codes have to be compared. False therefore means either a failed transfer or a refusal; tests
// that must tell them apart call exchange() and look at the reply themselves.
bool accepted(AmpBench &b, const CommPacket &req)
{
    CommPacket reply;
    return b.exchange(req, &reply) && reply.CmdCode == req.CmdCode;
}

} // namespace

// Drives the simulated amplifier through the host's USB path and then inspects its state directly
// through amp(), so a wrong reply and a wrong state change can be told apart. Each test builds its
// own devices, so no settings carry over from one to the next. Where the bench is used, the device
// is opened before the first exchange.
class tst_virtualamp : public QObject
{
    Q_OBJECT
private slots:
    void parameterWritesChangeTheState()
    {
        AmpBench b(false);
        b.usb->openDevice();
        VirtualAmp &amp = b.amp();

        // The two volumes differ, so taking the wrong word would show: the second word must end up
        // in vol_output and the fourth in on_output.
        QVERIFY(accepted(b, withWords(CmdCode_MainVolume, {bits(-3), bits(-7), bits(1), bits(0)})));
        QCOMPARE(amp.param().vol_output, -7.0f);
        QCOMPARE(amp.param().on_output, 0.0f);

        QVERIFY(accepted(b, withWords(CmdCode_InSource, {3})));
        QCOMPARE(amp.param().in_source, 3);

        // The channel number comes first, followed by volume, delay, phase, enable and EQ bypass
        // as floats.
        QVERIFY(accepted(b, withWords(CmdCode_OutChnVol,
                                      {4, bits(-12), bits(2.5f), bits(180), bits(0), bits(1)})));
        const gcsx_chn &c4 = amp.param().chn[4];
        QCOMPARE(c4.volOut, -12.0f);
        QCOMPARE(c4.delay, 2.5f);
        QCOMPARE(c4.phase, 180.0f);
        QCOMPARE(c4.enable, 0.0f);
        QCOMPARE(c4.eq_bypass, 1.0f);

        // Analog source 1: mask bits are inputs.
        QVERIFY(accepted(b, withWords(CmdCode_InEnables, {2, 0x0005, 0, 0, 0, 1})));
        // The last word, 1, selects in[1]. The mask 0x0005 has bits 0 and 2 set, so inputs 0 and 2
        // are on while 1 and 3 are off.
        QCOMPARE(amp.param().chn[2].in[1].InEnables[0], 1.0f);
        QCOMPARE(amp.param().chn[2].in[1].InEnables[1], 0.0f);
        QCOMPARE(amp.param().chn[2].in[1].InEnables[2], 1.0f);
        QCOMPARE(amp.param().chn[2].in[1].InEnables[3], 0.0f);
        // Optical (source 3): bits 6 and 7.
        QVERIFY(accepted(b, withWords(CmdCode_InEnables, {2, 1u << 7, 0, 0, 0, 3})));
        // Source 3 is kept in in2[1], that is, at the source number minus 2. Only bit 7 was set,
        // so the right side is on and the left, bit 6, is off.
        QCOMPARE(amp.param().chn[2].in2[1].enableL, 0.0f);
        QCOMPARE(amp.param().chn[2].in2[1].enableR, 1.0f);

        QVERIFY(accepted(b, withWords(CmdCode_InLevel, {6, 0, 7, bits(-9), 0, 0})));
        QCOMPARE(amp.param().chn[6].in[0].InLevels[7], -9.0f);
        // The third word picks the input and the last one the source. Source 2 maps to in2[0],
        // where input 1 is the right side; the call before it used source 0, which maps to in[0]
        // with the input as a plain index.
        QVERIFY(accepted(b, withWords(CmdCode_InLevel, {6, 0, 1, bits(-4), 0, 2})));
        QCOMPARE(amp.param().chn[6].in2[0].levelR, -4.0f);

        QVERIFY(accepted(b, withWords(CmdCode_PeqFilter, {1, 28, 0, 0, bits(1), bits(900), bits(-6),
                                                          bits(2), bits(0)})));
        QCOMPARE(amp.param().chn[1].filter[28].freq, 900.0f);
        QCOMPARE(amp.param().chn[1].filter[28].G, -6.0f);
        // The high-pass filter sits at index 31 and the low-pass at 32 in the same filter array as
        // the EQ bands. The fifth word goes to enable as a number, here 4, and not just as on or
        // off.
        QVERIFY(accepted(b, withWords(CmdCode_HpfFilter, {1, 31, 0, 0, bits(4), bits(80), bits(-3),
                                                          bits(crossoverQ(2)), bits(3)})));
        QCOMPARE(amp.param().chn[1].filter[31].enable, 4.0f);
        QVERIFY(
            accepted(b, withWords(CmdCode_LpfFilter, {1, 32, 0, 0, bits(2), bits(3000), bits(-3),
                                                      bits(crossoverQ(1)), bits(4)})));
        QCOMPARE(amp.param().chn[1].filter[32].freq, 3000.0f);

        // Channel 11 is the highest one accepted; refusalsReachTheHost covers 12.
        QVERIFY(accepted(b, withWords(CmdCode_ChnNameId, {11, 17, 99})));
        QCOMPARE(amp.param().chn[11].name_type, 17);
        QCOMPARE(amp.param().chn[11].name_ext, 99);

        QVERIFY(accepted(b, withWords(CmdCode_RemoteMs, {4000})));
        QCOMPARE(amp.param().remote_ms, 4000);

        QVERIFY(
            accepted(b, withWords(CmdCode_SubInfo, {bits(1), 3, bits(0.5f), 7, 8, 9, kSubTag})));
        // The source and the reserved words are plain integers here while the gain is a float
        // pattern. The reserved words 7, 8 and 9 differ so that a shifted copy would be noticed.
        QCOMPARE(amp.subinfo().sub_source, 3);
        QCOMPARE(amp.subinfo().sub_gain, 0.5f);
        QCOMPARE(amp.subinfo().reserved4[2], 9);

        QVERIFY(accepted(b, withWords(CmdCode_MicConf, {0, bits(5), bits(6), bits(7), bits(8)})));
        QCOMPARE(amp.subinfo().mic_on, 0);
        QCOMPARE(amp.subinfo().mic_bass, 8.0f);
        QVERIFY(accepted(
            b, withWords(CmdCode_MicEq, {0, 4, 0, 0, bits(0), bits(1200), bits(3), bits(2)})));
        QCOMPARE(amp.subinfo().mic_eq[4].freq, 1200.0f);
        QCOMPARE(amp.subinfo().mic_eq[4].type, 0.0f); // the fifth word is not sent
    }

    void refusalsReachTheHost_data()
    {
        // Qt Test requires the streamed values to have exactly the column's type, hence the int()
        // casts on the command codes and the u suffix on the words. word4 and word5 become data[0]
        // and data[1] of the request.
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("word4");
        QTest::addColumn<uint>("word5");
        QTest::newRow("unknown code") << 0x20009999 << 0u << 0u;
        QTest::newRow("channel 12") << int(CmdCode_OutChnVol) << 12u << 0u;
        QTest::newRow("band 31 as EQ") << int(CmdCode_PeqFilter) << 0u << 31u;
        QTest::newRow("hpf with index 32") << int(CmdCode_HpfFilter) << 0u << 32u;
        QTest::newRow("source 5") << int(CmdCode_InSource) << 5u << 0u;
        QTest::newRow("slot 10") << int(CmdCode_Scene_SetIndex) << 10u << 0u;
        // Block addresses count 32-bit words. The whole record takes 376 blocks of 8 words, so its
        // last block starts at 3000 and 3008 is the first address beyond it.
        QTest::newRow("block past the record") << int(CmdCode_FxParam_ReadAll) << 3008u << 8u;
        QTest::newRow("misaligned block") << int(CmdCode_FxParam_ReadAll) << 3u << 8u;
        // This row depends on the default product id; channelPairs sets 0x0102 and has the same
        // command accepted.
        QTest::newRow("pair on 0x0101") << int(CmdCode_ScenePair_SelectRead) << 0u << 0u;
        QTest::newRow("loader command") << int(CmdCode_Iap_GetStatus) << 0u << 0u;
    }
    void refusalsReachTheHost()
    {
        QFETCH(int, code);
        QFETCH(uint, word4);
        QFETCH(uint, word5);
        AmpBench b(false);
        b.usb->openDevice();
        // This must be a copy, not a reference, or the comparison at the end would compare the
        // state with itself.
        const gcsx_param before = b.amp().param();
        CommPacket reply;
        QVERIFY(b.exchange(withWords(uint32_t(code), {word4, word5}), &reply));
        QCOMPARE(reply.CmdCode, kSimNakCode);
        QVERIFY(CheckCrc(reply));
        QCOMPARE(std::memcmp(&before, &b.amp().param(), sizeof before), 0);
    }

    void badChecksumIsRefused()
    {
        AmpBench b(false);
        b.usb->openDevice();
        CommPacket p = withWords(CmdCode_RemoteMs, {1234});
        // Computing the right checksum first and then adding 1 guarantees a wrong one. The packet
        // goes straight to Com_WriteReadData instead of through exchange().
        FillCrc(p);
        p.Crc += 1;
        CommPacket reply;
        QVERIFY(b.usb->Com_WriteReadData(reinterpret_cast<uint32_t *>(&p), 16,
                                         reinterpret_cast<uint32_t *>(&reply), 16));
        QCOMPARE(reply.CmdCode, kSimNakCode);
        // 3000 is the starting value, so the 1234 in the damaged packet was not applied.
        QCOMPARE(b.amp().param().remote_ms, 3000);
    }

    void blockReadsAndQueries()
    {
        SimConfig cfg;
        cfg.karaoke = true;
        AmpBench b(false, cfg);
        b.usb->openDevice();
        // A value other than the default, deep in the channel array, makes the comparison below
        // more than a match of two default records.
        b.amp().param().chn[11].filter[32].freq = 5000.0f;

        gcsx_param p;
        QVERIFY(readBlocks(b, CmdCode_FxParam_ReadAll, &p, kParamBytes));
        QCOMPARE(std::memcmp(&p, &b.amp().param(), kParamBytes), 0);
        // One request per block and no repeats: 376 blocks of 32 bytes cover kParamBytes.
        QCOMPARE(b.amp().countOf(CmdCode_FxParam_ReadAll), 376u);
        QCOMPARE(p.model_code, 0x8C00AA01u);
        QCOMPARE(p.version, 0x010203u);

        uint8_t tail[kTailBytes];
        QVERIFY(readBlocks(b, CmdCode_FxParam_ReadWithoutScene, tail, kTailBytes));
        // Address 0 of this command corresponds to byte kSceneBytes of the full record, so the
        // result must equal the end of what was read before.
        QCOMPARE(std::memcmp(tail, reinterpret_cast<const uint8_t *>(&p) + kSceneBytes, kTailBytes),
                 0);

        CommPacket size;
        // With these words the command returns the record's size in words in data[0], rather than
        // a block whose payload starts at data[2].
        QVERIFY(b.exchange(withWords(CmdCode_SubInfo_Read, {0, 1, 1}), &size));
        QCOMPARE(size.data[0], uint32_t(kSubinfoWords));
        gcsx_subinfo sub;
        QVERIFY(readBlocks(b, CmdCode_SubInfo_Read, &sub, kSubinfoBytes));
        QVERIFY(sub.present != 0);
        QCOMPARE(sub.sub_tag, kSubTag);

        CommPacket info;
        QVERIFY(b.exchange(NewPacket(CmdCode_DeviceInfo), &info));
        QVERIFY(CheckCrc(info));
        gcsx_devinfo d;
        std::memcpy(&d, info.data, sizeof d);
        QCOMPARE(d.family, uint8_t(0x11));
        QCOMPARE(d.outputs, uint8_t(12));
        QCOMPARE(d.inputs, uint8_t(8));
        QCOMPARE(d.options & 0x08, 0x08);

        CommPacket name;
        QVERIFY(b.exchange(NewPacket(CmdCode_ProductModel), &name));
        // QByteArray stops at the first zero byte, so this also relies on the name being
        // terminated within the reply.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(name.data)), QByteArray("Brisa-3"));
    }

    void olderFirmwareHasNoDeviceInformation()
    {
        SimConfig cfg;
        cfg.deviceInfo = false;
        AmpBench b(false, cfg);
        b.usb->openDevice();
        CommPacket info;
        // The exchange itself must succeed: a unit without this command answers with a refusal and
        // does not stay silent, so a host can fall back without waiting for a timeout.
        QVERIFY(b.exchange(NewPacket(CmdCode_DeviceInfo), &info));
        QCOMPARE(info.CmdCode, kSimNakCode);
    }

    void wholeSceneSlots()
    {
        AmpBench b(false);
        b.usb->openDevice();
        VirtualAmp &amp = b.amp();
        gcsx_scene scene = defaultScene();
        scene.chn[3].volOut = -21.0f;
        scene.scene_reserved = 0x55AA;

        // Selects the slot for the block transfers that follow. The blocks carry no slot number of
        // their own, so this has to come first; the read back below still uses the same selection.
        QVERIFY(accepted(b, withWords(CmdCode_Scene_TransIdx, {4})));
        QVERIFY(writeBlocks(b, CmdCode_FxParam_TransferWrite, &scene, kSceneBytes));
        // Storing a complete scene also marks the slot as used: bit 4, or 0x10.
        QCOMPARE(amp.param().scene_mask, 1u << 4);
        QCOMPARE(std::memcmp(&amp.slot(4), &scene, kSceneBytes), 0);

        gcsx_scene back;
        QVERIFY(readBlocks(b, CmdCode_FxParam_TransferRead, &back, kSceneBytes));
        QCOMPARE(std::memcmp(&back, &scene, kSceneBytes), 0);

        // The stored scene becomes the live one only through these commands. Until then the
        // transfer has changed the slot, not the settings being played.
        QVERIFY(accepted(b, withWords(CmdCode_Scene_SetIndex, {4})));
        QVERIFY(accepted(b, withWords(CmdCode_Scene_LoadIdx, {4})));
        QCOMPARE(amp.param().scene_index, 4);
        QCOMPARE(amp.param().chn[3].volOut, -21.0f);

        QVERIFY(accepted(b, withWords(CmdCode_Scene_Delete, {4})));
        QCOMPARE(amp.param().scene_mask, 0u);
        // Deleting clears the slot's bit and also puts its contents back to defaults, so the -21
        // stored above is gone.
        QCOMPARE(amp.slot(4).chn[3].volOut, 0.0f);
    }

    void sixSlotModelsRefuseSlotSix()
    {
        SimConfig cfg;
        cfg.modelCode = 0x4800A331;
        AmpBench b(false, cfg);
        b.usb->openDevice();
        // Slots count from 0, so 5 is the last of six. The default model goes up to 9, as the
        // refused slot 10 in refusalsReachTheHost shows.
        QVERIFY(accepted(b, withWords(CmdCode_Scene_TransIdx, {5})));
        QVERIFY(!accepted(b, withWords(CmdCode_Scene_TransIdx, {6})));
    }

    void channelPairs()
    {
        SimConfig cfg;
        cfg.productId = 0x0102;
        AmpBench b(false, cfg);
        b.usb->openDevice();
        VirtualAmp &amp = b.amp();
        // Makes slot 2 the playing one, so that the write to slot 7 can be told apart from a
        // change to the live settings.
        amp.param().scene_index = 2;

        // Pair n holds channels 2n and 2n+1, so pair 3 is channels 6 and 7. The record is zeroed
        // first because it is later compared byte for byte, including fields not set here.
        gcsx_chnpair rec{};
        rec.slot = 7;
        rec.pair = 3;
        rec.chn[0] = defaultChannel(6);
        rec.chn[1] = defaultChannel(7);
        rec.chn[1].delay = 4.0f;
        QVERIFY(accepted(b, withWords(CmdCode_ScenePair_SelectWrite, {7, 3})));
        std::vector<uint8_t> echo;
        QVERIFY(writeBlocks(b, CmdCode_ScenePair_Write, &rec, kPairBytes, &echo));
        QCOMPARE(std::memcmp(echo.data(), &rec, kPairBytes), 0);
        QCOMPARE(amp.slot(7).chn[7].delay, 4.0f);
        QCOMPARE(amp.param().scene_mask, 1u << 7);
        // The live channel keeps its delay of 0 although slot 7 now holds 4.
        QCOMPARE(amp.param().chn[7].delay, 0.0f); // slot 7 is not the one playing

        gcsx_chnpair back;
        QVERIFY(accepted(b, withWords(CmdCode_ScenePair_SelectRead, {7, 3})));
        QVERIFY(readBlocks(b, CmdCode_ScenePair_Read, &back, kPairBytes));
        QCOMPARE(std::memcmp(&back, &rec, kPairBytes), 0);
        // Only the block reads are counted, not the select command. The check has to stay ahead of
        // the next readBlocks, which adds another 63.
        QCOMPARE(amp.countOf(CmdCode_ScenePair_Read), 63u);

        // The playing slot's pairs are the live settings.
        amp.param().chn[1].volOut = -5.0f;
        QVERIFY(accepted(b, withWords(CmdCode_ScenePair_SelectRead, {2, 0})));
        QVERIFY(readBlocks(b, CmdCode_ScenePair_Read, &back, kPairBytes));
        QCOMPARE(back.slot, 2);
        // Pair 0 is channels 0 and 1, so the second channel of the record is the live channel 1
        // changed above.
        QCOMPARE(back.chn[1].volOut, -5.0f);

        // A record naming another slot than selected is not stored.
        rec.slot = 8;
        QVERIFY(accepted(b, withWords(CmdCode_ScenePair_SelectWrite, {7, 3})));
        rec.chn[1].delay = 9.0f;
        // Every block is still acknowledged, so the replies do not reveal that the record was
        // dropped. Only the stored delay, 4 rather than 9, shows it.
        QVERIFY(writeBlocks(b, CmdCode_ScenePair_Write, &rec, kPairBytes));
        QCOMPARE(amp.slot(7).chn[7].delay, 4.0f);
    }

    void faultsFireOnTheRequestsNamed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("verdict");
        QTest::newRow("bad crc") << int(SimFault::BadCrc) << int(ReplyVerdict::BadCrc);
        QTest::newRow("wrong code") << int(SimFault::WrongCode) << int(ReplyVerdict::WrongCode);
        QTest::newRow("wrong addr") << int(SimFault::WrongAddr) << int(ReplyVerdict::WrongAddr);
    }
    void faultsFireOnTheRequestsNamed()
    {
        QFETCH(int, kind);
        QFETCH(int, verdict);
        SimConfig cfg;
        // The fault covers requests 2 to 3, both included and counted from 1, which leaves a good
        // reply on either side of it.
        cfg.faults = {fault(SimFault::Kind(kind), 2, 3)};
        AmpBench b(false, cfg);
        b.usb->openDevice();
        for (int n = 1; n <= 4; ++n) {
            // The same block is requested each time, so only the request's number can explain a
            // different verdict.
            const CommPacket req = makeBlockRequest(CmdCode_FxParam_ReadAll, 1);
            CommPacket reply;
            QVERIFY(b.exchange(req, &reply));
            // Judging a reply with a bad checksum prints a debug message. The expectation must be
            // set before judgeReply and only for the faulty rounds, since Qt Test fails a test
            // whose expected message never arrives.
            if (verdict == int(ReplyVerdict::BadCrc) && (n == 2 || n == 3))
                QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^c->Crc")));
            const ReplyVerdict v = judgeReply(req, reply, true, true);
            QCOMPARE(int(v), (n == 2 || n == 3) ? verdict : int(ReplyVerdict::Accepted));
        }
        QCOMPARE(b.amp().faultCount(), 2u);
    }

    void wrongSlotTouchesOnlyPairRecords()
    {
        SimConfig cfg;
        cfg.productId = 0x0102;
        // The range spans all 64 requests made here, one select and 63 blocks, yet the fault count
        // below is 1: only the block carrying the slot number is altered.
        cfg.faults = {fault(SimFault::WrongSlot, 1, 1000)};
        AmpBench b(false, cfg);
        b.usb->openDevice();
        QVERIFY(accepted(b, withWords(CmdCode_ScenePair_SelectRead, {0, 1})));
        gcsx_chnpair back;
        QVERIFY(readBlocks(b, CmdCode_ScenePair_Read, &back, kPairBytes));
        // Slot 0 was selected but the record says 1, while each block passed judgeReply. A host
        // can notice this only by comparing the record's slot with the one it asked for.
        QCOMPARE(back.slot, 1);
        QCOMPARE(back.pair, 1);
        QCOMPARE(b.amp().faultCount(), 1u);
    }

    void firmwareUpgrade_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("amplifier") << 0;
        QTest::newRow("remote unit") << 1;
    }
    void firmwareUpgrade()
    {
        QFETCH(int, mode);
        // The same sequence runs for both targets; only the command codes, the tag and the
        // expected mode and versions depend on mode.
        const IapCodes codes = iapCodes(mode);
        SimConfig cfg;
        cfg.rebootMs = 100;
        AmpBench b(false, cfg);
        VirtualAmp &amp = b.amp();
        b.usb->openDevice();

        // The reset is answered, then the unit drops off and comes back as its loader.
        QVERIFY(accepted(b, NewPacket(codes.reset)));
        QTest::ignoreMessage(QtDebugMsg, "hid_write Failed,res=-1");
        QVERIFY(!b.exchange(NewPacket(CmdCode_KeepAlive)));
        // An attempt made at once must fail, because the unit stays away for rebootMs, here 100
        // ms.
        b.usb->openDevice();
        QVERIFY(!b.usb->isOpen());
        // The comma expression tries to open the device again on each poll, so the wait ends as
        // soon as the loader appears.
        QTRY_VERIFY_WITH_TIMEOUT((b.usb->openDevice(), b.usb->isOpen()), 2000);
        QCOMPARE(int(amp.mode()),
                 mode == 0 ? int(VirtualAmp::Mode::Loader) : int(VirtualAmp::Mode::RemoteLoader));
        QVERIFY(!accepted(b, makeBlockRequest(CmdCode_FxParam_ReadAll, 0)));
        QVERIFY(accepted(b, NewPacket(codes.getStatus)));

        // A 101-byte image: 4 blocks, the last with one whole word and a stray byte.
        uint8_t image[101];
        // The cast keeps the low 8 bits, so the pattern wraps: i = 37 gives 260, stored as 4.
        for (int i = 0; i < 101; ++i)
            image[i] = uint8_t(i * 7 + 1);
        uint32_t seq = kIapSeqStart;
        for (int k = 0; k < blockCount(101); ++k) {
            CommPacket p = NewPacket(codes.writeApp);
            // The sequence number is advanced before use, so the first block carries kIapSeqStart
            // + kIapSeqStep.
            p.head = (seq += kIapSeqStep);
            p.data[0] = uint32_t(8 * k);
            // Whole words only: the four blocks give 8, 8, 8 and 1. The last has 5 bytes, and 5 /
            // 4 rounds down to 1, although all 5 are copied into the packet.
            p.data[1] = uint32_t(blockBytes(101, k) / 4);
            std::memcpy(&p.data[2], image + 32 * k, size_t(blockBytes(101, k)));
            p.data[10] = 101 / 4;
            CommPacket echo;
            QVERIFY(b.exchange(p, &echo));
            QCOMPARE(echo.CmdCode, codes.writeApp);
            QCOMPARE(echo.data[0], p.data[0]);
        }
        IapAppInfo info{};
        info.tag = mode == 0 ? kIapTagAmp : kIapTagRemote;
        info.codelen = 101;
        CommPacket q = NewPacket(codes.getCrc);
        std::memcpy(q.data, &info, sizeof info);
        CommPacket crcReply;
        QVERIFY(b.exchange(q, &crcReply));
        IapAppInfo have;
        std::memcpy(&have, crcReply.data, sizeof have);
        QCOMPARE(have.crc, imageChecksum(image, 101));
        // The loader reports the length it holds in whole words, 25 * 4 = 100, not the 101 bytes
        // named in the request.
        QCOMPARE(have.codelen, 100u);

        // The checksum is filled in only now; the query above was sent with it still zero.
        info.crc = imageChecksum(image, 101);
        CommPacket s = NewPacket(codes.sendAppinfo);
        std::memcpy(s.data, &info, sizeof info);
        QVERIFY(accepted(b, s));
        b.usb->closeDevice();
        QTRY_VERIFY_WITH_TIMEOUT((b.usb->openDevice(), b.usb->isOpen()), 2000);
        QCOMPARE(int(amp.mode()), int(VirtualAmp::Mode::Amplifier));
        // Only the upgraded part moves on by one version, and the other keeps its own.
        QCOMPARE(amp.version(), mode == 0 ? 0x010204u : 0x010203u);
        QCOMPARE(amp.remoteVersion(), mode == 1 ? 0x010002u : 0x010001u);
    }

    void badImageKeepsTheLoader()
    {
        SimConfig cfg;
        cfg.rebootMs = 50;
        AmpBench b(false, cfg);
        b.usb->openDevice();
        QVERIFY(accepted(b, NewPacket(CmdCode_Iap_Reset)));
        b.usb->closeDevice();
        QTRY_VERIFY_WITH_TIMEOUT((b.usb->openDevice(), b.usb->isOpen()), 2000);
        CommPacket p = NewPacket(CmdCode_Iap_WriteApp);
        p.data[1] = 8;
        p.data[2] = 42;
        QVERIFY(accepted(b, p));
        // The image is one block of 8 words, hence the length 32, but 41 is not its checksum.
        IapAppInfo info{kIapTagAmp, 0, 32, 41, {}};
        CommPacket s = NewPacket(CmdCode_Iap_SendAppinfo);
        std::memcpy(s.data, &info, sizeof info);
        // The command is acknowledged even though the image does not match, so acceptance alone
        // does not mean the upgrade worked; the mode and version afterwards do.
        QVERIFY(accepted(b, s));
        b.usb->closeDevice();
        // Waits well beyond the 50 ms reboot, so a restart into the amplifier would have happened
        // by the time the mode is checked.
        QTest::qWait(120);
        b.usb->openDevice();
        QCOMPARE(int(b.amp().mode()), int(VirtualAmp::Mode::Loader));
        QCOMPARE(b.amp().version(), 0x010203u);
        // A block past the 1 MiB image is refused.
        p.data[0] = uint32_t(kIapImageMax / 4 - 4);
        // The image holds 262144 words. The block starts at 262140 and, with data[1] still 8,
        // would end 4 words past it.
        QVERIFY(!accepted(b, p));
    }

    void factoryResetKeepsIdentity()
    {
        AmpBench b(false);
        b.usb->openDevice();
        b.amp().param().chn[0].volOut = -30.0f;
        b.amp().param().scene_mask = 3;
        // Settings and the slot mask go back to defaults, while the model code and version, which
        // live in the same record, must survive.
        QVERIFY(accepted(b, withWords(CmdCode_FactoryReset, {0})));
        QCOMPARE(b.amp().param().chn[0].volOut, 0.0f);
        QCOMPARE(b.amp().param().scene_mask, 0u);
        QCOMPARE(b.amp().param().model_code, 0x8C00AA01u);
        QCOMPARE(b.amp().param().version, 0x010203u);
    }

    void stateRoundTripAndHostileFiles()
    {
        VirtualAmp a;
        a.param().chn[9].delay = 3.5f;
        a.param().scene_mask = 0x3FF;
        a.param().scene_index = 9;
        a.slot(9).chn[0].volOut = -11.0f;
        const QByteArray saved = a.saveState();

        SimConfig six;
        six.modelCode = 0x4800A331;
        VirtualAmp b(six);
        QString error;
        QVERIFY(b.loadState(saved, &error));
        QCOMPARE(b.param().chn[9].delay, 3.5f);
        // The data of slot 9 is loaded even on a six-slot model; only the index and the mask are
        // cut down to what the model has.
        QCOMPARE(b.slot(9).chn[0].volOut, -11.0f);
        QCOMPARE(b.param().model_code, 0x4800A331u); // the model is the command line's
        QCOMPARE(b.param().scene_index, 0);          // slot 9 does not exist on it
        // The saved mask 0x3FF has ten bits set, and the six that apply to this model leave 0x3F.
        QCOMPARE(b.param().scene_mask, 0x3Fu);

        VirtualAmp c;
        QVERIFY(!c.loadState(saved.left(saved.size() - 1), &error));
        QVERIFY(!error.isEmpty());
        // Writing to the copy detaches it from saved, so each bad file differs from a good one in
        // a single byte: the first for the magic, the fifth for the format.
        QByteArray badMagic = saved;
        badMagic[0] = 'X';
        QVERIFY(!c.loadState(badMagic, &error));
        QByteArray badFormat = saved;
        badFormat[4] = 9;
        QVERIFY(!c.loadState(badFormat, &error));
        QCOMPARE(c.param().chn[9].delay, 0.0f); // untouched by the refused files
    }
};

// Provides an event loop without a GUI, which the timed waits above need.
QTEST_GUILESS_MAIN(tst_virtualamp)
#include "tst_virtualamp.moc"
