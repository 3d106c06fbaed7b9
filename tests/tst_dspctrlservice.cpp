// The control service end to end against the virtual amplifier: the sync for both product
// ids and each way it can fail, the parameter sends and their rules, the sub record, the
// progress figures, and the refusal of a transfer nested inside another.
#include "ServiceBench.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>

// Each test builds its own bench, puts values into the working copy or the virtual amplifier,
// calls the service and compares the two sides. Request counts matter as much as values: they show
// that a refused call sent nothing and how many blocks a read took. The working copy is global, so
// a test changes it through paramStore() and the service reads it from there when it sends.
class tst_dspctrlservice : public QObject
{
    Q_OBJECT
private slots:
    void syncReadsEverything_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::addColumn<int>("pid");
        QTest::newRow("0x0101 in process") << false << 0x0101;
        QTest::newRow("0x0101 socket") << true << 0x0101;
        QTest::newRow("0x0102 in process") << false << 0x0102;
        QTest::newRow("0x0102 socket") << true << 0x0102;
    }
    void syncReadsEverything()
    {
        QFETCH(bool, socket);
        QFETCH(int, pid);
        SimConfig cfg;
        cfg.productId = pid;
        ServiceBench b(socket, cfg);
        VirtualAmp &amp = b.amp();
        // These values are spread over the record and set before the sync, so a region that is not
        // read, or lands in the wrong place, shows up in the comparison of the whole record.
        amp.param().chn[5].volOut = -17.0f;
        amp.param().chn[10].filter[3].G = 4.5f;
        amp.param().vol_output = -2.0f;
        amp.param().scene_index = 3;
        amp.param().scene_mask = 0x9;

        // The spies must exist before the sync starts, since they count only signals sent after
        // their creation. One signal of each kind is expected per sync.
        QSignalSpy info(b.service.get(), &dspctrlservice::load_device_info_finish);
        QSignalSpy scene(b.service.get(), &dspctrlservice::updateSceneParams);
        QSignalSpy sub(b.service.get(), &dspctrlservice::updateSubInfo);
        QSignalSpy model(b.service.get(), &dspctrlservice::load_product_model_finish);
        QVERIFY(b.connectAndSync());
        QCOMPARE(info.count(), 1);
        QCOMPARE(scene.count(), 1);
        QCOMPARE(sub.count(), 1);
        QCOMPARE(model.count(), 1);

        const ParamStore &s = paramStore();
        QCOMPARE(std::memcmp(&s.param, &amp.param(), kParamBytes), 0);
        QVERIFY(s.devinfoLoaded);
        QCOMPARE(s.devinfo.family, uint8_t(0x11));
        QVERIFY(s.modelNameLoaded);
        QCOMPARE(QByteArray(s.modelName), QByteArray("Brisa-3"));
        QCOMPARE(s.subinfo.sub_tag, kSubTag);
        // The final figure depends on the product: 100 for 0x0101 and 10000 for 0x0102. Code that
        // shows it cannot assume one scale.
        QCOMPARE(b.service->progressPercent(), pid == 0x0101 ? 100 : 10000);
        if (pid == 0x0101) {
            // One request per 32-byte block: 12004 bytes make 376.
            QCOMPARE(amp.countOf(CmdCode_FxParam_ReadAll), 376u);
        } else {
            QCOMPARE(amp.countOf(CmdCode_FxParam_ReadWithoutScene), 3u);
            // Six channel pairs of 1996 bytes take 63 blocks each, after the 3 blocks of the
            // 96-byte tail. The single long read is not used for this product.
            QCOMPARE(amp.countOf(CmdCode_ScenePair_Read), 6u * 63u);
            QCOMPARE(amp.countOf(CmdCode_FxParam_ReadAll), 0u);
        }
    }

    void syncFailures_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::addColumn<int>("pid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("request"); // request number the fault hits
        QTest::addColumn<QString>("line");
        // Request 1 is the device information, 2 the first block of the record read.
        const int bad = SimFault::BadCrc, code = SimFault::WrongCode, shrt = SimFault::ShortReply,
                  none = SimFault::NoReply, slot = SimFault::WrongSlot;
        // Every fault runs over both transports, because the service must end with the same log
        // line and the same state whichever way the packets travel.
        for (bool socket : {false, true}) {
            const char *where = socket ? "socket" : "in process";
            QTest::addRow("0x0101 bad crc, %s", where)
                << socket << 0x0101 << bad << 50 << QStringLiteral("crc error!!!");
            // The log names the code that came first and the expected one second, both in
            // hexadecimal.
            QTest::addRow("0x0101 wrong code, %s", where)
                << socket << 0x0101 << code << 2
                << QStringLiteral("CmdCode error!!! 171200D3,not 17120053");
            QTest::addRow("0x0101 short reply, %s", where)
                << socket << 0x0101 << shrt << 100 << QStringLiteral("RequestAllParam ... 0");
            // Request 2 is block 1, so request 376 is block 375 of 376. Even a failure this late
            // must leave the working copy untouched.
            QTest::addRow("0x0101 no reply, %s", where)
                << socket << 0x0101 << none << 376 << QStringLiteral("RequestAllParam ... 0");
            QTest::addRow("0x0102 pair of another slot, %s", where)
                << socket << 0x0102 << slot << 1 << QStringLiteral("read sceneData Error!!");
            QTest::addRow("0x0102 bad crc in a pair, %s", where)
                << socket << 0x0102 << bad << 30 << QStringLiteral("read sceneData Error!!");
            // The tail takes requests 2 to 4, so this hits its second block, before any pair is
            // read.
            QTest::addRow("0x0102 tail short, %s", where)
                << socket << 0x0102 << shrt << 3 << QStringLiteral("wirteReadDataError!");
        }
    }
    void syncFailures()
    {
        QFETCH(bool, socket);
        QFETCH(int, pid);
        QFETCH(int, kind);
        QFETCH(int, request);
        QFETCH(QString, line);
        SimConfig cfg;
        cfg.productId = pid;
        cfg.faults = {fault(SimFault::Kind(kind), uint64_t(request),
                            kind == SimFault::WrongSlot ? 100000 : 0)};
        ServiceBench b(socket, cfg);
        // Some rows only end when a wait runs out, so the timeouts are kept small.
        b.service->setTimeouts(300, 300);
        QSignalSpy scene(b.service.get(), &dspctrlservice::updateSceneParams);
        LogCapture log;
        QVERIFY(!b.connectAndSync());
        // On failure this prints every captured line, which shows what was logged instead.
        QVERIFY2(LogCapture::contains(line),
                 qPrintable(LogCapture::lines().join(QLatin1Char('\n'))));
        QCOMPARE(scene.count(), 0);
        // Version 0 also keeps the parameter sends locked, as writesWaitForAVersion shows, so a
        // half-read record can never be written back.
        QCOMPARE(paramStore().param.version, 0u); // nothing was taken over
        QVERIFY(b.service->isOpen());             // a failed exchange does not close
        // This product's sync counts its progress in these two fields, and a failure must reset
        // both.
        if (pid == 0x0102) {
            QCOMPARE(b.service->rateOfProgress()->total, 0u);
            QCOMPARE(b.service->rateOfProgress()->done, 0u);
        }
    }

    void modelCodeZeroEndsThe0102SyncBeforeAnyPair()
    {
        SimConfig cfg = pid0102();
        cfg.modelCode = 0x8C00AA01;
        ServiceBench b(false, cfg);
        // Changed after the bench is built, so the record reads 0 although the amplifier was
        // configured with a model code. The sync must then stop before it selects a pair.
        b.amp().param().model_code = 0;
        QVERIFY(!b.connectAndSync());
        QCOMPARE(b.amp().countOf(CmdCode_ScenePair_SelectRead), 0u);
    }

    void writesWaitForAVersion()
    {
        ServiceBench b(false);
        // Connects without a sync, so the working copy still has version 0 and there is nothing
        // valid to send.
        b.service->usbcon(true);
        const uint64_t before = b.amp().requestCount();
        LogCapture log;
        QVERIFY(!b.service->SenOutChnVol(3));
        // The line is logged even though the send is refused. The log alone is therefore no proof
        // that a packet went out, and the request count below settles it.
        QVERIFY(LogCapture::contains(
            QStringLiteral("SenOutChnVol ci=3,volOut=0.000000,enable=1.000000,phase=0.000000,"
                           "eq_bypass=0.000000,delay=0.000000")));
        QVERIFY(!b.service->SendMainVolume());
        QVERIFY(!b.service->SendPeqFilter(0, 0));
        QVERIFY(!b.service->SendRemoteMs());
        QVERIFY(!b.service->RestoreFinish());
        QCOMPARE(b.amp().requestCount(), before);
        // The slot commands do not wait for a version.
        QVERIFY(b.service->SetSceneTransIdx(2));
    }

    // Each step follows the same path: change the working copy, call the send, read the
    // amplifier's own record. The sends take an index at most and fetch the values themselves.
    void everySendReachesTheAmplifier()
    {
        ServiceBench b(false);
        QVERIFY(b.connectAndSync());
        VirtualAmp &amp = b.amp();
        gcsx_param &w = paramStore().param;

        // Volume and on flag travel together, so a stale flag in the working copy would be sent
        // along with a new volume.
        w.vol_output = -11.0f;
        w.on_output = 0.0f;
        QVERIFY(b.service->SendMainVolume());
        QCOMPARE(amp.param().vol_output, -11.0f);
        QCOMPARE(amp.param().on_output, 0.0f);
        w.vol_input = -4.0f;
        QVERIFY(b.service->SendInMainVolume());
        QCOMPARE(amp.param().vol_input, -4.0f);

        // Starts from a full default channel, because SenOutChnVol sends volume, delay, phase and
        // bypass in one go, whichever of them changed.
        w.chn[7] = defaultChannel(0);
        w.chn[7].volOut = -8.0f;
        w.chn[7].delay = 1.25f;
        w.chn[7].phase = 180.0f;
        w.chn[7].eq_bypass = 1.0f;
        QVERIFY(b.service->SenOutChnVol(7));
        QCOMPARE(amp.param().chn[7].volOut, -8.0f);
        QCOMPARE(amp.param().chn[7].delay, 1.25f);
        QCOMPARE(amp.param().chn[7].phase, 180.0f);
        QCOMPARE(amp.param().chn[7].eq_bypass, 1.0f);

        w.chn[2].filter[30] = paramfilter{1.0f, 15000.0f, -7.5f, 0.9f, 0.0f};
        QVERIFY(b.service->SendPeqFilter(2, 30));
        // 20 bytes are the five floats of one filter, so the whole band is compared at once.
        QCOMPARE(std::memcmp(&amp.param().chn[2].filter[30], &w.chn[2].filter[30], 20), 0);
        // The crossovers sit in the same filter array as the equalizer bands but have commands of
        // their own. The enable field holds the slope here, not just on or off.
        w.chn[2].filter[kHpfIndex] = paramfilter{8.0f, 120.0f, -3.0f, crossoverQ(2), 3.0f};
        QVERIFY(b.service->SendHpf(2));
        QCOMPARE(amp.param().chn[2].filter[kHpfIndex].enable, 8.0f);
        w.chn[2].filter[kLpfIndex].freq = 80.0f;
        QVERIFY(b.service->SendLpf(2));
        QCOMPARE(amp.param().chn[2].filter[kLpfIndex].freq, 80.0f);

        w.chn[4].name_type = 17;
        w.chn[4].name_ext = 3;
        QVERIFY(b.service->SendChnNameId(4));
        QCOMPARE(amp.param().chn[4].name_type, 17);
        QCOMPARE(amp.param().chn[4].name_ext, 3);

        w.in_source = 4;
        QVERIFY(b.service->SendInSource());
        QCOMPARE(amp.param().in_source, 4);
        w.remote_ms = 6000;
        QVERIFY(b.service->SendRemoteMs());
        QCOMPARE(amp.param().remote_ms, 6000);

        paramStore().subinfo.mic_vol = 5.0f;
        paramStore().subinfo.mic_on = 0;
        QVERIFY(b.service->SendMicConf());
        QCOMPARE(amp.subinfo().mic_vol, 5.0f);
        QCOMPARE(amp.subinfo().mic_on, 0);
        paramStore().subinfo.mic_eq[2].freq = 444.0f;
        QVERIFY(b.service->SendMicEq(2));
        QCOMPARE(amp.subinfo().mic_eq[2].freq, 444.0f);
        const uint64_t n = amp.requestCount();
        // Band 5 is refused before anything is sent, which the unchanged request count confirms.
        QVERIFY(!b.service->SendMicEq(5));
        QCOMPARE(amp.requestCount(), n);
        QVERIFY(b.service->RestoreFinish());
        QVERIFY(b.service->KeepAlive());
    }

    void inputEnablesAndLevels()
    {
        ServiceBench b(false);
        QVERIFY(b.connectAndSync());
        VirtualAmp &amp = b.amp();
        gcsx_param &w = paramStore().param;

        // The source picks the bank: 0 and 1 use in[0] and in[1], while 2 and 4 use in2[0] and
        // in2[2]. Changing it in the working copy redirects the sends that follow.
        w.in_source = 1;
        w.chn[3].in[1].InEnables[0] = 1.0f;
        w.chn[3].in[1].InEnables[3] = 0.0f;
        w.chn[3].in[1].InEnables[13] = 1.0f;
        QVERIFY(b.service->SendInEnables(3));
        // The enables are packed one bit per input, so inputs 0 and 13 give 0x2001. Input 3, set
        // to 0 above, must not appear.
        QCOMPARE(amp.received().back().data[1], (1u << 0) | (1u << 13));
        QCOMPARE(amp.param().chn[3].in[1].InEnables[13], 1.0f);
        QCOMPARE(amp.param().chn[3].in[1].InEnables[3], 0.0f);

        w.in_source = 2; // Bluetooth: left input 8, right input 9
        w.chn[3].in2[0] = gcsx_in2{-3.0f, -9.0f, 0.0f, 1.0f};
        QVERIFY(b.service->SendInEnables(3));
        // For Bluetooth the bits are not the input numbers: the right side, enabled above, is bit
        // 5.
        QCOMPARE(amp.received().back().data[1], 1u << 5);
        QVERIFY(b.service->SendInLevel(3, 9));
        QCOMPARE(amp.received().back().data[2], 1u); // input number 1: right
        QCOMPARE(packetFloat(amp.received().back(), 7), -9.0f);
        QCOMPARE(amp.param().chn[3].in2[0].levelR, -9.0f);
        QVERIFY(b.service->SendInLevel(3, 3)); // not a Bluetooth input: sent as is, level 0
        QCOMPARE(amp.received().back().data[2], 3u);
        QCOMPARE(packetFloat(amp.received().back(), 7), 0.0f);

        w.in_source = 4; // player: inputs 12 and 13
        w.chn[3].in2[2].levelL = -6.0f;
        QVERIFY(b.service->SendInLevel(3, 12));
        // Input 12 is the left side of the player and goes out as 0, just as input 9 went out as 1
        // for Bluetooth.
        QCOMPARE(amp.received().back().data[2], 0u);
        QCOMPARE(amp.param().chn[3].in2[2].levelL, -6.0f);

        w.in_source = 0;
        w.chn[3].in[0].InLevels[6] = -13.0f;
        QVERIFY(b.service->SendInLevel(3, 6));
        QCOMPARE(amp.param().chn[3].in[0].InLevels[6], -13.0f);
    }

    void subSourceAndGainRules()
    {
        ServiceBench b(false);
        QVERIFY(b.connectAndSync());
        gcsx_subinfo &s = paramStore().subinfo;
        VirtualAmp &amp = b.amp();

        const uint64_t n = amp.requestCount();
        // An out-of-range source is dropped completely: neither the working copy nor the amplifier
        // sees it.
        QVERIFY(!b.service->SendSubSource(5));
        QCOMPARE(s.sub_source, 2); // the sub record from the unit says 2
        QCOMPARE(amp.requestCount(), n);

        QVERIFY(b.service->SendSubSource(3));
        QCOMPARE(amp.subinfo().sub_source, 3);
        // The gain is limited to 0 to 1 and the limited value is stored too: 1.7 becomes 1.0 in
        // the working copy and on the amplifier, and -2 becomes 0.
        QVERIFY(b.service->SendSubGain(1.7f, true));
        QCOMPARE(s.sub_gain, 1.0f);
        QCOMPARE(s.sub_on, 1.0f);
        QCOMPARE(amp.subinfo().sub_gain, 1.0f);
        QCOMPARE(amp.subinfo().sub_on, 1.0f);
        QVERIFY(b.service->SendSubGain(-2.0f, false));
        QCOMPARE(amp.subinfo().sub_gain, 0.0f);

        // A record that did not come from a unit, or of another layout, is not sent.
        s.present = 0;
        const uint64_t m = amp.requestCount();
        QVERIFY(!b.service->SendSubSource(2));
        // Unlike the out-of-range case, a valid source is kept in the working copy even though the
        // send is refused. A false result does not mean the record is unchanged.
        QCOMPARE(s.sub_source, 2);
        s.present = 1;
        s.sub_tag = 0x20200101;
        QVERIFY(!b.service->SendSubGain(0.5f, true));
        QCOMPARE(amp.requestCount(), m);
    }

    void subRecordSizeQuery_data()
    {
        QTest::addColumn<int>("announced");
        QTest::addColumn<int>("blocks");
        // The size is announced in 32-bit words: 42 * 4 = 168 bytes make 6 blocks, and 10 * 4 = 40
        // bytes make 2. A larger count is held to the 168 bytes of the record.
        QTest::newRow("42 words") << 42 << 6;
        QTest::newRow("0 means 168 bytes") << 0 << 6;
        QTest::newRow("negative means 168 bytes") << -5 << 6;
        QTest::newRow("10 words") << 10 << 2;
        QTest::newRow("more than the record holds") << 1000 << 6;
        // Times 4 this is 0x100000004, which in 32 bits wraps to 4 bytes and would ask for a
        // single block. Six blocks show that the limit is applied without that wrap.
        QTest::newRow("a count that overflows in bytes") << 0x40000001 << 6;
    }
    void subRecordSizeQuery()
    {
        QFETCH(int, announced);
        QFETCH(int, blocks);
        SimConfig cfg;
        cfg.subinfoWords = announced;
        ServiceBench b(false, cfg);
        b.service->usbcon(true);
        b.amp().subinfo().mic_eq[4].Q = 7.0f;
        // The second element is a guard area: both are filled with 0x5A, only the first is handed
        // over, and the second must come back unchanged.
        gcsx_subinfo out[2];
        std::memset(out, 0x5A, sizeof out);
        QVERIFY(b.service->RequestSubInfo(&out[0]));
        // The size query uses the same command code as the block reads, hence the extra 1.
        QCOMPARE(b.amp().countOf(CmdCode_SubInfo_Read), uint64_t(1 + blocks));
        QCOMPARE(out[0].sub_tag, kSubTag);
        // With 10 words only the first 40 bytes are read, so the last microphone band is checked
        // for the full reads alone.
        if (blocks == 6)
            QCOMPARE(out[0].mic_eq[4].Q, 7.0f);
        // Nothing past the record was written.
        const auto *guard = reinterpret_cast<const uint8_t *>(&out[1]);
        for (int i = 0; i < kSubinfoBytes; ++i)
            QCOMPARE(int(guard[i]), 0x5A);
    }

    void nestedTransferIsRefusedSingleSendsGoThrough()
    {
        ServiceBench b(false);
        QVERIFY(b.connectAndSync());
        paramStore().param.remote_ms = 4321;
        // Both start at the opposite of the expected result, so a timer that never fires cannot
        // pass the test.
        bool nestedSync = true, nestedSend = false;
        int fired = 0;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // The timeout arrives inside the running sync, while it waits for replies. Only the
            // first one acts; later ones just raise the counter.
            if (fired++ == 0) {
                nestedSync = b.service->syncAll();
                nestedSend = b.service->SendRemoteMs();
            }
        });
        timer.start();
        LogCapture log;
        QVERIFY(b.service->syncAll()); // the outer sync still completes
        timer.stop();
        QVERIFY(fired > 0);
        QVERIFY(!nestedSync);
        QVERIFY(nestedSend);
        // The refusal names the call, which tells it apart from a nested sync that started and
        // then failed.
        QVERIFY(LogCapture::contains(QStringLiteral("transfer running, syncAll refused")));
        QCOMPARE(b.amp().param().remote_ms, 4321);
    }

    // The bar's progress comes as reports: full before the first transfer, then from the
    // start of a sync up to full, never backwards, the clock stopped once it ends.
    void transferProgressIsReported()
    {
        ServiceBench b(false);
        QCOMPARE(b.service->barFraction(), 1.0);
        QSignalSpy started(b.service.get(), &dspctrlservice::transferStarted);
        QSignalSpy ended(b.service.get(), &dspctrlservice::transferEnded);
        QVector<double> fractions;
        // Collects every report in order. The connection is made before the sync, so the first
        // report is caught too.
        connect(b.service.get(), &dspctrlservice::transferProgress,
                [&](double f) { fractions << f; });
        QVERIFY(b.connectAndSync());
        QCOMPARE(b.service->progress(), 1.0f);
        QCOMPARE(started.count(), 1);
        QCOMPARE(ended.count(), 1);
        // Checked first because first() and last() below need a list that is not empty. Two
        // reports are the least that can show a start below full and an end at full.
        QVERIFY(fractions.size() >= 2);
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
        QVERIFY(fractions.first() < 1.0);
        QCOMPARE(fractions.last(), 1.0);
        QVERIFY(!b.service->reportingProgress());
    }
};

QTEST_MAIN(tst_dspctrlservice)
#include "tst_dspctrlservice.moc"
