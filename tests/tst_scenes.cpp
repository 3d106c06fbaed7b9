// Scene slots end to end for both product ids, the two file layouts, and the save-all and
// load-all runs with their edge cases.
#include "ServiceBench.h"
#include "mScenesManager_com.h"

namespace
{

// Joins the test bench to the scenes manager under test. The base is constructed before the
// members, so service exists when scenes takes its raw pointer, and scenes is destroyed before the
// service it points to.
struct SceneBench : ServiceBench {
    SceneBench(bool socket, const SimConfig &cfg) : ServiceBench(socket, cfg), scenes(service.get())
    {
    }
    mScenesManager_com scenes;
};

// Shared rows for the tests that run over both product ids. The column names must match the QFETCH
// names in the test bodies, and the socket row runs 0x0102 only.
void addPidRows()
{
    QTest::addColumn<bool>("socket");
    QTest::addColumn<int>("pid");
    QTest::newRow("0x0101") << false << 0x0101;
    QTest::newRow("0x0102") << false << 0x0102;
    QTest::newRow("0x0102 socket") << true << 0x0102;
}

// Changes entries in channels 0, 6 and 11 so that a partial or shifted copy shows up.
// scene_reserved lies outside chn, so it also tells a channels-only copy from a copy of the whole
// scene.
gcsx_param tunedParam()
{
    gcsx_param p = defaultParam();
    p.chn[0].volOut = -7.0f;
    p.chn[11].filter[12].G = 5.5f;
    p.chn[6].name_type = 9;
    p.scene_reserved = 0x1234;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test that touches paramStore() runs connectAndSync first, because those working
// parameters are not part of the bench object.
class tst_scenes : public QObject
{
    Q_OBJECT
private slots:
    // A written slot is read back: one that arrives damaged (its checksum still right, so the
    // amplifier stores it) is a failure naming the slot, unless verification is off. Reads of
    // other slots do not make the playing scene look changed.
    void writesAreVerified_data()
    {
        QTest::addColumn<int>("pid");
        QTest::newRow("0x0101") << 0x0101;
        QTest::newRow("0x0102") << 0x0102;
    }
    void writesAreVerified()
    {
        QFETCH(int, pid);
        SimConfig cfg;
        cfg.productId = pid;
        SceneBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        paramStore().param.chn[3].volOut = -9.0f;
        QVERIFY(b.scenes.storeWorkingInSlot(2));
        QCOMPARE(b.scenes.lastMismatch(), -1);
        QVERIFY(!b.scenes.sceneModified());

        // The slot does not keep what it was sent (a flash write gone wrong): by the time the
        // slot is selected again, for the read-back, it holds something else.
        int selects = 0;
        // One-shot trigger for the hook below. A verified store selects its slot twice, first to
        // write and then to read back, so the damage lands at selects == 2. The hook then disarms
        // itself and clears the count, so a later round starts from zero.
        bool damage = true;
        VirtualAmp &amp = b.amp();
        amp.onRequest = [&](const CommPacket &req) {
            if (damage && req.CmdCode == CmdCode_Scene_TransIdx && ++selects == 2) {
                damage = false;
                selects = 0;
                amp.slot(int(req.data[0])).chn[3].volOut = -1.0f;
            }
        };
        paramStore().param.chn[3].volOut = -12.0f;
        QVERIFY(!b.scenes.storeWorkingInSlot(5));
        QCOMPARE(b.scenes.lastMismatch(), 5);

        // Armed again with selects at 0. A read-back would be the second selection, would set off
        // the damage and would fail the store, so success here shows that no read-back took place.
        damage = true;
        b.scenes.verifyWrites = false;
        QVERIFY(b.scenes.storeWorkingInSlot(6)); // nobody looks
        // The hook refers to selects and damage, which are destroyed before b, so it is removed
        // while they still exist.
        b.amp().onRequest = nullptr;

        // Reading other slots (a save, a backup) leaves the comparison alone.
        b.scenes.verifyWrites = true;
        // Stores the working channels, with volOut at -12, to get an unmodified starting point.
        // Slot 5 still holds the damaged -1, so if reading it replaced the comparison copy,
        // sceneModified() would turn true.
        QVERIFY(b.scenes.storeWorkingInSlot(2));
        QVERIFY(!b.scenes.sceneModified());
        QVERIFY(!b.scenes.slotImage(5).isEmpty());
        std::vector<int> failed;
        b.scenes.saveAllImage(nullptr, &failed);
        QVERIFY(failed.empty());
        QVERIFY(!b.scenes.sceneModified());
    }

    void writeReadRecallDelete_data() { addPidRows(); }
    void writeReadRecallDelete()
    {
        QFETCH(bool, socket);
        QFETCH(int, pid);
        SimConfig cfg;
        cfg.productId = pid;
        SceneBench b(socket, cfg);
        QVERIFY(b.connectAndSync());
        VirtualAmp &amp = b.amp();
        QVERIFY(!b.scenes.sceneModified()); // the companion took the synced scene

        gcsx_param &w = paramStore().param;
        const gcsx_param tuned = tunedParam();
        std::memcpy(&w, &tuned, kChnBytes * kChannels); // channels only; scene_reserved stays
        QVERIFY(b.scenes.sceneModified());
        QVERIFY(b.scenes.storeWorkingInSlot(4));
        QCOMPARE(w.scene_mask & (1u << 4), 1u << 4);
        QCOMPARE(w.scene_index, amp.param().scene_index); // written, not made to play
        QCOMPARE(std::memcmp(&amp.slot(4).chn, &w.chn, sizeof w.chn), 0);
        if (pid == 0x0101)
            QCOMPARE(amp.slot(4).scene_reserved, w.scene_reserved);

        // Read it back byte for byte into the companion.
        std::memset(b.scenes.record(), 0, kSceneBytes);
        QVERIFY(b.scenes.readAndShow(4));
        QCOMPARE(std::memcmp(b.scenes.record()->chn, tuned.chn, sizeof tuned.chn), 0);

        // Recall makes it the unit's current scene; the whole record comes back.
        amp.param().chn[0].volOut = 0.0f; // the unit plays something else meanwhile
        amp.param().scene_index = 0;
        QVERIFY(b.scenes.makeCurrentAndRecall(4));
        QCOMPARE(amp.param().scene_index, 4);
        QCOMPARE(b.scenes.record()->chn[0].volOut, -7.0f);
        QCOMPARE(b.scenes.record()->model_code, 0x8C00AA01u);
        if (pid == 0x0102) {
            QCOMPARE(b.service->rateOfProgress()->total, 12072u);
            QCOMPARE(b.service->rateOfProgress()->done, 12072u);
            QCOMPARE(b.service->progressPercent(), 10000);
        }

        // Deleting has to clear bit 4 in two places, the working parameters and the unit's own
        // mask.
        QVERIFY(b.scenes.deleteStoredSlot(4));
        QCOMPARE(w.scene_mask & (1u << 4), 0u);
        QCOMPARE(amp.param().scene_mask & (1u << 4), 0u);
    }

    void slotOperationsRefuseSlotsAboveNine()
    {
        SceneBench b(false, SimConfig());
        QVERIFY(b.connectAndSync());
        // Taken after the sync, which sends requests of its own. An unchanged count at the end
        // shows that slots outside 0 to 9 are refused before anything is sent, -1 as well as 10
        // and 12.
        const uint64_t n = b.amp().requestCount();
        QVERIFY(!b.scenes.readSceneSlot(10));
        QVERIFY(!b.scenes.recallScene(-1));
        QVERIFY(!b.scenes.writeSceneSlot(10, &paramStore().param));
        QVERIFY(!b.scenes.deleteSceneSlot(12));
        QCOMPARE(b.amp().requestCount(), n);
    }

    void failedSlotCommandIsLogged()
    {
        SimConfig cfg;
        SceneBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        // Faults are keyed to the running request number, so requestCount() + 1 hits the next
        // request, which is the slot selection that opens the read.
        b.amp().config().faults = {fault(SimFault::BadCrc, b.amp().requestCount() + 1)};
        LogCapture log;
        QVERIFY(!b.scenes.readSceneSlot(2));
        QVERIFY(LogCapture::contains(QStringLiteral("SetSceneTransIdx Failed!!! idx=2")));
    }

    void noDeviceWithinThirtyTries()
    {
        SimConfig cfg;
        cfg.refuseOpen = true;
        SceneBench b(false, cfg);
        LogCapture log;
        QVERIFY(!b.scenes.deleteSceneSlot(1));
        QVERIFY(LogCapture::contains(QStringLiteral("Usb Not Connected!!!")));
    }

    void ampFiles()
    {
        const gcsx_param p = tunedParam();
        const QByteArray image = ampImage(&p);
        QCOMPARE(image.size(), 11908);
        gcsx_scene s;
        QVERIFY(parseAmp(image, &s));
        QCOMPARE(std::memcmp(&s, &p, kSceneBytes), 0);
        // One byte short is refused, while extra bytes after the scene are ignored.
        QVERIFY(!parseAmp(image.left(11907), &s));
        // A whole parameter record is taken as its first 11 908 bytes.
        const QByteArray record(reinterpret_cast<const char *>(&p), kParamBytes);
        QVERIFY(parseAmp(record, &s));
        QCOMPARE(s.scene_reserved, 0x1234);
    }

    void amxFiles()
    {
        gcsx_param w = tunedParam();
        w.vol_output = -9.0f;
        w.scene_mask = 0;
        w.model_code = 0x8C00AA01;
        w.version = 0x010203;
        // The scenes in a new image are defaults, not the tuned channels of w. From w the checks
        // below find only the output volume and the model code.
        QByteArray image = newAmxImage(w);
        finishAmxImage(image, 0, 10);
        // Ten scenes of 11908 bytes make 119080, and a tail of 100 bytes brings the file to
        // 119180. The offsets read below lie in that tail: volume at +4, model at +88 and version
        // at +92.
        QCOMPARE(image.size(), 119180);
        AmxFile f;
        QVERIFY(parseAmx(image, &f));
        QCOMPARE(f.mask, 0u);
        QCOMPARE(f.slotCount, 10);
        const gcsx_scene defaults = defaultScene();
        for (const gcsx_scene &s : f.scenes)
            QCOMPARE(std::memcmp(&s, &defaults, kSceneBytes), 0);
        float vol;
        std::memcpy(&vol, image.constData() + 119080 + 4, 4);
        QCOMPARE(vol, -9.0f);
        uint32_t model, version;
        std::memcpy(&model, image.constData() + 119168, 4);
        std::memcpy(&version, image.constData() + 119172, 4);
        QCOMPARE(model, 0x8C00AA01u);
        QCOMPARE(version, 0u); // the place of the version is left empty
        QVERIFY(!parseAmx(image.left(119179), &f));
    }

    void saveAllWithNothingStored()
    {
        SceneBench b(false, SimConfig());
        QVERIFY(b.connectAndSync());
        // Seeded with -1, so an empty list afterwards shows that saveAllImage clears what the
        // caller passed in.
        std::vector<int> failed{-1};
        const QByteArray image = b.scenes.saveAllImage(nullptr, &failed);
        QVERIFY(failed.empty());
        AmxFile f;
        QVERIFY(parseAmx(image, &f));
        QCOMPARE(f.mask, 0u);
        QCOMPARE(f.slotCount, 10);
        // With an empty mask no slot is read from the unit, yet the file still carries ten scenes.
        QCOMPARE(b.amp().countOf(CmdCode_FxParam_TransferRead), 0u);
    }

    void saveAllReadsEveryStoredSlot_data() { addPidRows(); }
    void saveAllReadsEveryStoredSlot()
    {
        QFETCH(bool, socket);
        QFETCH(int, pid);
        SimConfig cfg;
        cfg.productId = pid;
        SceneBench b(socket, cfg);
        b.amp().slot(2).chn[3].delay = 2.0f;
        b.amp().slot(7).chn[9].volOut = -19.0f;
        // Mask 0x84, set with the slot contents before the sync so that the synced state already
        // includes them. The callback must then report 2 and 7 in ascending order, and slot 3 must
        // stay at its default in the file.
        b.amp().param().scene_mask = (1u << 2) | (1u << 7);
        QVERIFY(b.connectAndSync());
        QList<int> announced;
        std::vector<int> failed{-1};
        const QByteArray image = b.scenes.saveAllImage([&](int n) { announced << n; }, &failed);
        QCOMPARE(announced, (QList<int>{2, 7}));
        QVERIFY(failed.empty());
        AmxFile f;
        QVERIFY(parseAmx(image, &f));
        QCOMPARE(f.mask, (1u << 2) | (1u << 7));
        QCOMPARE(f.scenes[2].chn[3].delay, 2.0f);
        QCOMPARE(f.scenes[7].chn[9].volOut, -19.0f);
        QCOMPARE(f.scenes[3].chn[9].volOut, 0.0f);
    }

    void sixSlotModelLoadsAtMostSixSlots()
    {
        SimConfig cfg;
        cfg.modelCode = 0x4800A331;
        SceneBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        AmxFile f;
        f.scenes.fill(defaultScene());
        // Index 5 is the last slot this model takes, so its value shows that loading does not stop
        // one short. The file offers 0x3FF, and both masks must end as 0x3F.
        f.scenes[5].chn[0].volOut = -5.0f;
        f.mask = 0x3FF;
        f.slotCount = 10;
        QCOMPARE(b.scenes.loadAll(f, nullptr), 0);
        QCOMPARE(b.amp().param().scene_mask, 0x3Fu);
        QCOMPARE(b.amp().slot(5).chn[0].volOut, -5.0f);
        QCOMPARE(paramStore().param.scene_mask, 0x3Fu);
        QCOMPARE(b.amp().countOf(CmdCode_Scene_TransIdx), 12u); // six writes, six read-backs
        // The unit goes back to the scene it played.
        QCOMPARE(b.amp().received().back().CmdCode, uint32_t(CmdCode_Scene_SetIndex));
    }

    void failedLoadStillMarksTheSlot()
    {
        SceneBench b(false, SimConfig());
        QVERIFY(b.connectAndSync());
        AmxFile f;
        f.scenes.fill(defaultScene());
        f.mask = 1u << 2;
        f.slotCount = 10;
        // The slot selection is answered with a bad checksum: the write fails.
        b.amp().config().faults = {fault(SimFault::BadCrc, b.amp().requestCount() + 1)};
        // loadAll returns the number of slots that failed. Here the two masks differ afterwards:
        // the working parameters carry bit 2, the unit does not.
        QCOMPARE(b.scenes.loadAll(f, nullptr), 1);
        QCOMPARE(paramStore().param.scene_mask & (1u << 2), 1u << 2);
        QCOMPARE(b.amp().param().scene_mask & (1u << 2), 0u);
    }

    void failedPairWriteResetsProgress()
    {
        SimConfig cfg = pid0102();
        SceneBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        // Nine requests pass before the fault, so the store fails when it is already under way.
        // The progress total must then return to 0, and unlike a failed loadAll, bit 3 stays clear
        // in the working mask.
        b.amp().config().faults = {fault(SimFault::WrongAddr, b.amp().requestCount() + 10)};
        QVERIFY(!b.scenes.storeWorkingInSlot(3));
        QCOMPARE(b.service->rateOfProgress()->total, 0u);
        QCOMPARE(paramStore().param.scene_mask & (1u << 3), 0u);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_MAIN(tst_scenes)
#include "tst_scenes.moc"
