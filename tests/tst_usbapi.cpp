// The transport against the virtual amplifier, in process and over the socket.
#include "AmpBench.h"
#include "BackendFactory.h"
#include "HidapiBackend.h"

#include <QSignalSpy>

// Each case describes one or more simulated amplifiers with SimConfig, hands them to AmpBench,
// drives the USBAPI in bench.usb and then looks at its state, its signals and what the amplifier
// received. Slots ending in _data run first and supply the rows that QFETCH reads, so a case with
// such a partner runs once per row. A log line announced with ignoreMessage must really appear or
// the case fails, so the announcement has to come before the call that logs it.
class tst_usbapi : public QObject
{
    Q_OBJECT
private slots:
    void openPrefersProductId0101_data() { addBackendRows(); }
    void openPrefersProductId0101()
    {
        QFETCH(bool, socket);
        SimConfig pairs;
        pairs.productId = 0x0102;
        SimConfig whole;
        whole.productId = 0x0101;
        // The list order gives the index used by amp(), so amp(0) is the 0x0102 unit and amp(1)
        // the 0x0101 unit. A transport that took the first unit it met would report 0x0102 below.
        AmpBench bench(socket, {pairs, whole}); // the 0x0102 unit is found first on the bus
        QSignalSpy spy(bench.usb.get(), &USBAPI::UsbHidStatusChanged);
        QTest::ignoreMessage(QtDebugMsg, "usb connected!");
        bench.usb->openDevice();
        QVERIFY(bench.usb->isOpen());
        QCOMPARE(bench.usb->productId(), 0x0101);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QCOMPARE(bench.amp(1).countOf(CmdCode_KeepAlive), 1u);
        // Zero requests on the other unit shows that choosing between the two sent it no packet.
        QCOMPARE(bench.amp(0).requestCount(), 0u);
    }

    void onlyProductId0102_data() { addBackendRows(); }
    // The counterpart of the preference above: with no 0x0101 unit on the bus, openDevice must
    // settle for 0x0102.
    void onlyProductId0102()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        cfg.productId = 0x0102;
        AmpBench bench(socket, cfg);
        bench.usb->openDevice();
        QCOMPARE(bench.usb->productId(), 0x0102);
    }

    void openAndCloseAreIdempotent_data() { addBackendRows(); }
    void openAndCloseAreIdempotent()
    {
        QFETCH(bool, socket);
        AmpBench bench(socket);
        QSignalSpy spy(bench.usb.get(), &USBAPI::UsbHidStatusChanged);
        bench.usb->closeDevice(); // closed already: nothing
        QCOMPARE(spy.count(), 0);
        bench.usb->openDevice();
        bench.usb->openDevice(); // open already: nothing logged or emitted
        QCOMPARE(spy.count(), 1);
        // Announced once for two closeDevice calls. A second log line would merely be printed, so
        // it is the signal count that catches a repeated close: one for opening and one for
        // closing make 2.
        QTest::ignoreMessage(QtDebugMsg, "usb disconnected!");
        bench.usb->closeDevice();
        bench.usb->closeDevice();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        QCOMPARE(bench.usb->productId(), 0);
        QVERIFY(!bench.usb->isOpen());
        // The unit was released: it can be opened again.
        bench.usb->openDevice();
        QVERIFY(bench.usb->isOpen());
    }

    void noDeviceIsQuiet_data() { addBackendRows(); }
    void noDeviceIsQuiet()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        // The unit is configured but every attempt to open it is refused, so openDevice has to
        // fail without emitting a status change.
        cfg.refuseOpen = true;
        AmpBench bench(socket, cfg);
        QSignalSpy spy(bench.usb.get(), &USBAPI::UsbHidStatusChanged);
        bench.usb->openDevice();
        QVERIFY(!bench.usb->isOpen());
        QCOMPARE(spy.count(), 0);
        // With no handle the exchange fails with this message and a false result.
        QTest::ignoreMessage(QtDebugMsg, "handle == nullptr");
        QVERIFY(!bench.exchange(NewPacket(CmdCode_KeepAlive)));
    }

    void exchangeCopiesTheReply_data() { addBackendRows(); }
    void exchangeCopiesTheReply()
    {
        QFETCH(bool, socket);
        AmpBench bench(socket);
        bench.usb->openDevice();
        CommPacket req = NewPacket(CmdCode_ProductModel);
        // This case calls Com_WriteReadData directly instead of bench.exchange, so it completes
        // the checksum itself.
        FillCrc(req);
        uint32_t reply[17];
        // The fill pattern marks words nobody wrote. With a reply size of 5, words 0 to 4 may
        // change and word 5 must still hold 0xAAAAAAAA.
        std::fill(std::begin(reply), std::end(reply), 0xAAAAAAAAu);
        // A caller's reply buffer smaller than a packet gets only what it holds.
        QVERIFY(bench.usb->Com_WriteReadData(reinterpret_cast<uint32_t *>(&req), 16, reply, 5));
        // The command code is word 3 of a packet and the data begins at word 4, the last word that
        // fits. That is why just four characters of the model name can be compared.
        QCOMPARE(reply[3], uint32_t(CmdCode_ProductModel));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(&reply[4]), 4), QByteArray("Bris"));
        QCOMPARE(reply[5], 0xAAAAAAAAu);
    }

    void shortReplyFails_data() { addBackendRows(); }
    void shortReplyFails()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        // The second argument counts requests from 1, so the first exchange is hit and the second
        // gets a normal reply.
        cfg.faults = {fault(SimFault::ShortReply, 1)};
        AmpBench bench(socket, cfg);
        bench.usb->openDevice();
        // 63 is one byte less than the 64 of a whole packet (16 words of 4 bytes).
        QTest::ignoreMessage(QtDebugMsg, "Com_WriteReadData Failed! readCount=63");
        QVERIFY(!bench.exchange(NewPacket(CmdCode_KeepAlive)));
        // A bad reply costs only its own exchange. The device stays open, unlike after a failed
        // write, see failedWriteClosesTheDevice.
        QVERIFY(bench.usb->isOpen());
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive))); // the next one is whole
    }

    void silentDeviceTimesOutDirect_data() { addBackendRows(); }
    void silentDeviceTimesOutDirect()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        cfg.faults = {fault(SimFault::NoReply, 1)};
        AmpBench bench(socket, cfg);
        // The first value limits a direct exchange, the second one a packet sent from the queue.
        // They differ so that waiting longer than 300 ms shows the direct limit was used and not
        // the 200 ms one.
        bench.usb->setTimeouts(300, 200);
        bench.usb->openDevice();
        QElapsedTimer t;
        t.start();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                             "^period=\\d+,now=\\d+,currentTime=\\d+$")));
        QTest::ignoreMessage(QtDebugMsg, "Com_WriteReadData Failed! readCount=0");
        QVERIFY(!bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QVERIFY(t.elapsed() > 300);
        QVERIFY(bench.usb->isOpen());
    }

    void queuedPacketIsSentAfterTheRunningExchange_data() { addBackendRows(); }
    // An exchange started while another is waiting for its reply is refused but not lost: it is
    // queued and sent later from the event loop. The case gets into that situation by calling
    // exchange from the afterWrite hook, which runs inside the first exchange.
    void queuedPacketIsSentAfterTheRunningExchange()
    {
        QFETCH(bool, socket);
        AmpBench bench(socket);
        bench.usb->openDevice();

        std::vector<qint64> writes;
        QElapsedTimer clock;
        clock.start();
        // offeredResult starts as true so that the check for false also fails if the hook never
        // ran.
        bool offered = false, offeredResult = true;
        bench.afterWrite = [&] {
            writes.push_back(clock.elapsed());
            // The hook runs again when the queued packet itself is written. Without this guard
            // that write would offer yet another packet.
            if (offered)
                return;
            offered = true;
            CommPacket second = NewPacket(CmdCode_RemoteMs);
            second.data[0] = 5000;
            QTest::ignoreMessage(QtDebugMsg, "was Busy");
            offeredResult = bench.exchange(second);
        };
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        const qint64 firstDone = clock.elapsed();
        QVERIFY(!offeredResult); // the caller still hears false
        QCOMPARE(bench.usb->pendingCount(), 1);

        QTest::ignoreMessage(QtDebugMsg, "pop up");
        // The wait keeps the event loop turning, which the queue needs in order to send. Two
        // recorded writes are the keep-alive and the queued packet, and isBusy must drop before
        // the amplifier's value is read.
        QTRY_VERIFY_WITH_TIMEOUT(writes.size() == 2 && !bench.usb->isBusy(), 2000);
        QCOMPARE(bench.usb->pendingCount(), 0);
        // The value 5000 reached the amplifier, so the queued packet was sent with its own data
        // and not just its command.
        QCOMPARE(bench.amp().param().remote_ms, 5000);
        qInfo("queued packet written %lld ms after the running exchange", writes[1] - firstDone);
        QVERIFY(writes[1] - firstDone < 1000);
    }

    void silentDeviceTimesOutQueued_data() { addBackendRows(); }
    void silentDeviceTimesOutQueued()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        cfg.faults = {fault(SimFault::NoReply, 2)}; // the queued one
        AmpBench bench(socket, cfg);
        // Here the limits are the other way round: 5000 ms direct and 300 ms queued. If the queued
        // packet used the direct limit, it would outlast the 3000 ms wait below.
        bench.usb->setTimeouts(5000, 300);
        bench.usb->openDevice();
        bool offered = false;
        bench.afterWrite = [&] {
            if (offered)
                return;
            offered = true;
            QTest::ignoreMessage(QtDebugMsg, "was Busy");
            bench.exchange(NewPacket(CmdCode_RestoreFinish));
        };
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QTest::ignoreMessage(QtDebugMsg, "pop up");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^period=")));
        QTest::ignoreMessage(QtDebugMsg, "Com_WriteReadData Failed! readCount=0");
        // The queued sender has no caller left to return false to, so the failure shows up in the
        // log: -5 for a missing reply here, -4 for a reply with the wrong code in the next case.
        QTest::ignoreMessage(QtDebugMsg, "send cmd Failed -5");
        QElapsedTimer t;
        t.start();
        // The 400 ms condition keeps the wait going past the 300 ms timeout, so that the announced
        // failure lines have time to appear.
        QTRY_VERIFY_WITH_TIMEOUT(
            bench.usb->pendingCount() == 0 && !bench.usb->isBusy() && t.elapsed() > 400, 3000);
        QVERIFY(bench.usb->isOpen());
    }

    void queuedReplyWithAnotherCode_data() { addBackendRows(); }
    void queuedReplyWithAnotherCode()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        cfg.faults = {fault(SimFault::WrongCode, 2)};
        AmpBench bench(socket, cfg);
        bench.usb->openDevice();
        bool offered = false;
        bench.afterWrite = [&] {
            if (!offered) {
                offered = true;
                QTest::ignoreMessage(QtDebugMsg, "was Busy");
                bench.exchange(NewPacket(CmdCode_RestoreFinish));
            }
        };
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QTest::ignoreMessage(QtDebugMsg, "pop up");
        // The faulty reply differs from the sent code in one bit: 0x56 with 0x80 added is 0xD6.
        // The sent code is the one of CmdCode_RestoreFinish.
        QTest::ignoreMessage(QtDebugMsg, "queued reply CmdCode=171200D6, sent CmdCode=17120056");
        QTest::ignoreMessage(QtDebugMsg, "send cmd Failed -4");
        QTRY_VERIFY_WITH_TIMEOUT(bench.usb->pendingCount() == 0 && !bench.usb->isBusy(), 2000);
        QTest::qWait(150); // let the tick finish its log lines
    }

    // All packets are offered during one running exchange, so nothing leaves the queue in between.
    // kPendingMax + 3 offers therefore overflow it by exactly three.
    void pendingQueueIsBounded()
    {
        AmpBench bench(false);
        bench.usb->openDevice();
        bool offered = false;
        bench.afterWrite = [&] {
            if (offered)
                return;
            offered = true;
            for (int i = 0; i < USBAPI::kPendingMax + 3; ++i) {
                CommPacket p = NewPacket(CmdCode_RemoteMs);
                // The values run from 0 to kPendingMax + 2, which makes the value left on the
                // amplifier at the end tell which packet was sent last.
                p.data[0] = uint32_t(i);
                bench.exchange(p);
            }
        };
        // These lines are logged from inside the hook, so they are all announced before the
        // exchange that triggers it. Every offer finds the transport busy, including the three
        // that overflow the queue.
        for (int i = 0; i < USBAPI::kPendingMax + 3; ++i)
            QTest::ignoreMessage(QtDebugMsg, "was Busy");
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtDebugMsg, "pending queue full, dropped cmd 20000025");
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QCOMPARE(bench.usb->pendingCount(), USBAPI::kPendingMax);
        // One line for each packet that was kept, so a queue that sent fewer would leave an
        // announcement unanswered and fail.
        for (int i = 0; i < USBAPI::kPendingMax; ++i)
            QTest::ignoreMessage(QtDebugMsg, "pop up");
        QTRY_VERIFY_WITH_TIMEOUT(bench.usb->pendingCount() == 0, 5000);
        // The newest were kept: the last value offered is what the amplifier holds.
        QCOMPARE(bench.amp().param().remote_ms, USBAPI::kPendingMax + 2);
    }

    void failedWriteClosesTheDevice_data() { addBackendRows(); }
    void failedWriteClosesTheDevice()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        // The amplifier answers one request and then disappears, so the loss is discovered by the
        // next write.
        cfg.unplugAfter = 1;
        AmpBench bench(socket, cfg);
        bench.usb->openDevice();
        // The spy is created after openDevice, so the only signal it should see is the one for the
        // loss.
        QSignalSpy spy(bench.usb.get(), &USBAPI::UsbHidStatusChanged);
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive))); // answered, then unplugged
        QTest::qWait(50);
        QTest::ignoreMessage(QtDebugMsg, "usb disconnected!");
        QTest::ignoreMessage(QtDebugMsg, "hid_write Failed,res=-1");
        QVERIFY(!bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QVERIFY(!bench.usb->isOpen());
        QCOMPARE(bench.usb->productId(), 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        bench.usb->openDevice(); // still unplugged
        QVERIFY(!bench.usb->isOpen());
    }

    void unplugAndReplug_data() { addBackendRows(); }
    void unplugAndReplug()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        cfg.unplugAfter = 1;
        // The unit comes back 200 ms after it was unplugged, well inside the 2000 ms retry below.
        cfg.replugMs = 200;
        AmpBench bench(socket, cfg);
        bench.usb->openDevice();
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QTest::qWait(50);
        QTest::ignoreMessage(QtDebugMsg, "hid_write Failed,res=-1");
        QVERIFY(!bench.exchange(NewPacket(CmdCode_KeepAlive)));
        // The comma expression calls openDevice on each round of the wait and uses isOpen as the
        // result. Trying again after success does no harm because opening an open device does
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT((bench.usb->openDevice(), bench.usb->isOpen()), 2000);
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
    }

    void delayedReplyStillArrives_data() { addBackendRows(); }
    void delayedReplyStillArrives()
    {
        QFETCH(bool, socket);
        SimConfig cfg;
        cfg.replyDelayMs = 120;
        AmpBench bench(socket, cfg);
        bench.usb->openDevice();
        QElapsedTimer t;
        t.start();
        QVERIFY(bench.exchange(NewPacket(CmdCode_KeepAlive)));
        // The reply is held back for 120 ms. Checking for 110 leaves a little room for timer
        // inaccuracy.
        QVERIFY(t.elapsed() >= 110);
    }

    // A reply that comes after its exchange gave up is never taken as the answer to the next
    // request.
    void aLateReplyIsDropped()
    {
        SimConfig cfg;
        cfg.replyDelayMs = 150;
        AmpBench bench(false, cfg);
        // The 50 ms limit is shorter than the 150 ms delay, so the first exchange gives up while
        // its reply is still on the way. The 200 ms pause then outlasts the delay.
        bench.usb->setTimeouts(50, 50);
        bench.usb->openDevice();
        QVERIFY(!bench.exchange(NewPacket(CmdCode_KeepAlive)));
        QTest::qWait(200); // the keep-alive's reply is waiting now
        bench.amp().config().replyDelayMs = 0;
        CommPacket reply;
        QVERIFY(bench.exchange(NewPacket(CmdCode_DeviceInfo), &reply));
        QCOMPARE(reply.CmdCode, uint32_t(CmdCode_DeviceInfo));
    }

    // With nothing plugged in, a failed open is explained (a bus enumeration) once per product
    // id and change of the device nodes, not on every 200 ms attempt.
    void failuresAreExplainedOncePerChange()
    {
        HidapiBackend hid;
        QStringList nodes{QStringLiteral("hidraw0")};
        // Replacing listNodes puts the device node list under the test's control. The lambda holds
        // a reference, so appending to nodes later is seen as a change.
        hid.listNodes = [&nodes] { return nodes; };
        hid.init();
        for (int i = 0; i < 5; ++i)
            for (uint16_t pid : {0x0101, 0x0102})
                QVERIFY(!hid.open(0x2018, pid));
        // Ten failed opens give two explanations, one per product id. After the new node, three
        // more tries with a single id add just one.
        QCOMPARE(hid.explanations(), 2);
        nodes << QStringLiteral("hidraw1"); // something was plugged in
        for (int i = 0; i < 3; ++i)
            QVERIFY(!hid.open(0x2018, 0x0101));
        QCOMPARE(hid.explanations(), 3);
        hid.exit();
    }

    // The first argument stands for the program name. The rows cover the option in both spellings,
    // the environment variable, the option taking precedence over it, and an option without its
    // value.
    void deviceNames_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("env");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("device");
        QTest::newRow("none") << QStringList{QStringLiteral("norva")} << QString() << true
                              << QString();
        QTest::newRow("environment") << QStringList{QStringLiteral("norva")}
                                     << QStringLiteral("demo") << true << QStringLiteral("demo");
        QTest::newRow("option wins")
            << QStringList{QStringLiteral("norva"), QStringLiteral("--device"),
                           QStringLiteral("sim:/tmp/a")}
            << QStringLiteral("demo") << true << QStringLiteral("sim:/tmp/a");
        QTest::newRow("inline") << QStringList{QStringLiteral("norva"),
                                               QStringLiteral("--device=demo")}
                                << QString() << true << QStringLiteral("demo");
        QTest::newRow("missing value")
            << QStringList{QStringLiteral("norva"), QStringLiteral("--device")} << QString()
            << false << QString();
    }
    void deviceNames()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, env);
        QFETCH(bool, ok);
        QFETCH(QString, device);
        // The variable is set for every row, so a value in the shell that started the tests cannot
        // change the result. It belongs to the whole process and is removed again at the end.
        qputenv("NORVA_DEVICE", env.toUtf8());
        QString name, error;
        QCOMPARE(BackendFactory::deviceFromArguments(args, &name, &error), ok);
        if (ok)
            QCOMPARE(name, device);
        else
            QVERIFY(!error.isEmpty());
        qunsetenv("NORVA_DEVICE");
    }

    void unknownDeviceNameFindsNothing()
    {
        QString error;
        // An unknown name yields a null pointer and an error text that quotes the name.
        QVERIFY(!BackendFactory::create(QStringLiteral("usb:3"), &error));
        QVERIFY(error.contains(QStringLiteral("usb:3")));
        // "none", as --help offers it, is the real amplifier.
        QVERIFY(dynamic_cast<HidapiBackend *>(
            BackendFactory::create(QStringLiteral("none"), &error).get()));
        // The default is stored for the whole process and used by a USBAPI built without a
        // backend, so it must be set before the object is constructed and reset afterwards for
        // later cases.
        BackendFactory::setDefaultDevice(QStringLiteral("bogus"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unknown device")));
        USBAPI usb;
        usb.openDevice();
        QVERIFY(!usb.isOpen());
        BackendFactory::setDefaultDevice(QString());
    }

    void realLibraryWithoutAnAmplifier()
    {
        // The hidapi calls themselves: nothing plugged in here, so nothing opens, quietly.
        USBAPI usb(std::make_unique<HidapiBackend>());
        QSignalSpy spy(&usb, &USBAPI::UsbHidStatusChanged);
        usb.openDevice();
        QVERIFY(!usb.isOpen());
        QCOMPARE(spy.count(), 0);
    }

    void demoDeviceKeepsItsState()
    {
        // The demo amplifier has to outlive the transport that uses it. The inner block destroys
        // the first USBAPI after it has stored 7000, and the value must still be there when a
        // second one has been opened.
        BackendFactory::setDefaultDevice(QStringLiteral("demo"));
        {
            USBAPI usb;
            usb.openDevice();
            QVERIFY(usb.isOpen());
            CommPacket p = NewPacket(CmdCode_RemoteMs);
            p.data[0] = 7000;
            FillCrc(p);
            uint32_t reply[16];
            QVERIFY(usb.Com_WriteReadData(reinterpret_cast<uint32_t *>(&p), 16, reply, 16));
        }
        USBAPI again;
        again.openDevice();
        QVERIFY(again.isOpen());
        QCOMPARE(SimBackend::demoAmp()->param().remote_ms, 7000);
        BackendFactory::setDefaultDevice(QString());
    }
};

// No widgets are needed, so the application object comes without a GUI. It still provides the
// event loop that the waits and the queue depend on.
QTEST_GUILESS_MAIN(tst_usbapi)
#include "tst_usbapi.moc"
