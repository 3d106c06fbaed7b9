// The firmware upgrade sequence against the virtual amplifier's loader: file names, block
// layout, running values, resends, checksums, and what the unit holds afterwards.
#include "FirmwareUpgrade.h"
#include "ServiceBench.h"

#include <QSignalSpy>

namespace
{

// The same size gives the same bytes, so a failure can be repeated. The bytes are 7, 38, 69, 100
// and so on. 31 is odd, so any 256 neighbouring bytes all differ, and a longer image cannot look
// erased or zeroed.
QByteArray image(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 31 + 7);
    return b;
}

// The packets stay in order of arrival and a resent block appears once for each sending, so the
// callers can check both the running values and the number of tries.
std::vector<CommPacket> writesOf(VirtualAmp &amp, uint32_t code)
{
    std::vector<CommPacket> out;
    for (const CommPacket &p : amp.received())
        if (p.CmdCode == code)
            out.push_back(p);
    return out;
}

} // namespace

class tst_firmwareupgrade : public QObject
{
    Q_OBJECT
private slots:
    // Mode 0 rows are for the amplifier, mode 1 rows for the remote unit. An empty model name
    // leaves the choice of prefix to the model code.
    void fileNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("modelName"); // empty: not read from the unit
        QTest::addColumn<uint>("modelCode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ok");
        QTest::newRow("remote, capital R") << 1 << QString() << 0u << "/fw/Remote_V3.bin" << true;
        QTest::newRow("remote, lower case") << 1 << QString() << 0u << "/fw/remote_V3.bin" << false;
        // The store holds version 0x010203. 1.2.9 passes and 1.3.0 does not, so the first two
        // numbers have to match while the last may differ.
        QTest::newRow("name read, right minor")
            << 0 << "M" << 0x8C00AA01u << "M_APP_V1.2.9.bin" << true;
        QTest::newRow("name read, wrong minor")
            << 0 << "M" << 0x8C00AA01u << "M_APP_V1.3.0.bin" << false;
        QTest::newRow("name read beats the code")
            << 0 << "M" << 0x8C00AA01u << "Brisa-3_APP_V1.2.0.bin" << false;
        QTest::newRow("prefix by code")
            << 0 << QString() << 0x6A00A431u << "x/KElvo-T_APP_V1.2.bin" << true;
        QTest::newRow("prefix is case-sensitive")
            << 0 << QString() << 0x6A00A431u << "Kelvo-T_APP_V1.2.bin" << false;
        QTest::newRow("model without prefix")
            << 0 << QString() << 0x6800A001u << "anything.bin" << true;
        // The folder carries a fitting prefix and version, but the file itself is other.bin, so a
        // check on the whole path would wrongly accept it.
        QTest::newRow("folder does not count")
            << 0 << QString() << 0x8C00AA01u << "Brisa-3_APP_V1.2/other.bin" << false;
    }
    void fileNames()
    {
        QFETCH(int, mode);
        QFETCH(QString, modelName);
        QFETCH(uint, modelCode);
        QFETCH(QString, file);
        QFETCH(bool, ok);
        // The store is global and the rows run one after another, so it is set up anew here before
        // the row's code and name go in.
        initParamStore();
        ParamStore &s = paramStore();
        s.param.model_code = modelCode;
        s.param.version = 0x010203;
        if (!modelName.isEmpty()) {
            std::strcpy(s.modelName, modelName.toUtf8().constData());
            s.modelNameLoaded = true;
        }
        // checkFileName() returns the complaint as text, and an empty text means the name is
        // accepted.
        QCOMPARE(FirmwareUpgrade::checkFileName(mode, file).isEmpty(), ok);
    }

    // What the loader would take but is no image: nothing of it is sent.
    void imagesThatAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << "holds 1 to 1048576 bytes";
        // 1048580 is 4 bytes over the limit and still divides by four, so the size limit is what
        // refuses it, not the word check.
        QTest::newRow("over 1 MiB") << image(1048580) << "holds 1 to 1048576 bytes";
        QTest::newRow("1001 bytes") << image(1001) << "1001 bytes, is not a whole number";
        QTest::newRow("1 byte") << image(1) << "1 bytes, is not a whole number";
        QTest::newRow("erased (0xFF)") << QByteArray(4096, '\xFF') << "only 0xFF bytes";
        QTest::newRow("zeros") << QByteArray(64, '\0') << "only 0x00 bytes";
        QTest::newRow("1000 bytes") << image(1000) << "";
    }
    void imagesThatAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        const QString problem = FirmwareUpgrade::checkImageBytes(bytes);
        QVERIFY2(why.isEmpty() ? problem.isEmpty() : problem.contains(why), qPrintable(problem));
        // The accepted image, 1000 bytes or 250 words, ends here. The rest shows that a refusal
        // comes before any traffic.
        if (why.isEmpty())
            return;
        ServiceBench b(false, SimConfig());
        QVERIFY(b.connectAndSync());
        const uint64_t before = b.amp().requestCount();
        FirmwareUpgrade up(b.service.get());
        QVERIFY(!up.run(0, bytes));
        QVERIFY(up.result() == FirmwareUpgrade::Result::BadImage);
        // An unchanged count means that not even the reset was sent, so the unit keeps running its
        // present firmware.
        QCOMPARE(b.amp().requestCount(), before);
    }

    void upgradeWritesTheImage_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("size");
        // 100 bytes are 25 words, which go out as blocks of 8, 8, 8 and 1. The 1000 bytes below
        // end with a block of 2 words, and the 64 bytes fill two blocks exactly.
        QTest::newRow("amplifier, 100 bytes") << false << 0 << 100;
        QTest::newRow("amplifier, 1000 bytes, socket") << true << 0 << 1000;
        QTest::newRow("remote unit, 64 bytes") << false << 1 << 64;
    }
    void upgradeWritesTheImage()
    {
        QFETCH(bool, socket);
        QFETCH(int, mode);
        QFETCH(int, size);
        SimConfig cfg;
        cfg.rebootMs = 100;
        ServiceBench b(socket, cfg);
        QVERIFY(b.connectAndSync());
        FirmwareUpgrade up(b.service.get());
        QSignalSpy progress(&up, &FirmwareUpgrade::progressChanged);
        const QByteArray img = image(size);
        QVERIFY(up.run(mode, img));
        // A finished upgrade leaves automatic connection on, while endlessMismatchGivesUp()
        // expects it off after a failure.
        QVERIFY(b.service->autoConnect);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        // The spy keeps one argument list per signal, so the value looked for has to be wrapped in
        // a list as well.
        QVERIFY(progress.contains(QVariantList{96}));
        QVERIFY(progress.contains(QVariantList{98}));

        const IapCodes codes = iapCodes(mode);
        const std::vector<CommPacket> blocks = writesOf(b.amp(), codes.writeApp);
        QCOMPARE(int(blocks.size()), blockCount(size));
        for (size_t k = 0; k < blocks.size(); ++k) {
            const CommPacket &p = blocks[k];
            // The first block carries the start value plus one step, not the start value itself.
            QCOMPARE(p.head, kIapSeqStart + uint32_t(k + 1) * kIapSeqStep);
            // Offsets and lengths count 32-bit words, not bytes: block 2 starts at word 16, which
            // is byte 64. Each block also repeats the length of the whole image in data[10].
            QCOMPARE(p.data[0], uint32_t(8 * k));
            QCOMPARE(p.data[1], uint32_t(blockBytes(size, int(k)) / 4));
            QCOMPARE(p.data[10], uint32_t(size / 4));
        }
        // The loop takes its lengths from blockBytes(), so this literal checks that helper too:
        // 100 - 3 * 32 leaves 4 bytes.
        if (size == 100)
            QCOMPARE(blocks.back().data[1], 1u); // the last block: 4 bytes, one word

        b.service->closeDevice();
        QTRY_VERIFY_WITH_TIMEOUT(
            b.amp().isPresent() && b.amp().mode() == VirtualAmp::Mode::Amplifier, 2000);
        // The amplifier starts at 0x010203, as corruptTransferIsNotCommitted() shows, so 0x010204
        // can only be read once the new image counts as installed. Mode 1 looks at the remote
        // unit's own version.
        QCOMPARE(mode == 0 ? b.amp().version() : b.amp().remoteVersion(),
                 mode == 0 ? 0x010204u : 0x010002u);
    }

    void mismatchedBlockIsResentWithANewRunningValue()
    {
        SimConfig cfg;
        cfg.rebootMs = 50;
        ServiceBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        // The sync used its requests; the reset, the status and two blocks come next.
        const uint64_t firstBlock = b.amp().requestCount() + 3;
        // Faults are placed by absolute request number, which is known only after the sync. If the
        // sync ended at request 40, the reset is 41, the status 42, the first block 43 and the
        // faulty answer comes at 44.
        b.amp().config().faults = {fault(SimFault::WrongAddr, firstBlock + 1)};
        FirmwareUpgrade up(b.service.get());
        LogCapture log;
        QVERIFY(up.run(0, image(96)));
        const std::vector<CommPacket> blocks = writesOf(b.amp(), CmdCode_Iap_WriteApp);
        // 96 bytes make three blocks, so the list holds the first, the second twice, then the
        // third.
        QCOMPARE(blocks.size(), 4u); // block 1 went twice
        QCOMPARE(blocks[1].data[0], blocks[2].data[0]);
        // The resent block keeps its offset but takes the next running value. The third block
        // therefore carries the fourth value.
        QCOMPARE(blocks[2].head, blocks[1].head + kIapSeqStep);
        QCOMPARE(blocks[3].head, kIapSeqStart + 4 * kIapSeqStep);
        QVERIFY(LogCapture::contains(QStringLiteral("packRecv->addr=16")));
    }

    void endlessMismatchGivesUp()
    {
        SimConfig cfg;
        cfg.rebootMs = 50;
        ServiceBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        // The fault starts at the first block, after the reset and the status have been answered
        // properly, and lasts longer than the resends do.
        b.amp().config().faults = {fault(SimFault::WrongCode, b.amp().requestCount() + 3, 100000)};
        FirmwareUpgrade up(b.service.get());
        LogCapture log;
        QVERIFY(!up.run(0, image(64)));
        QVERIFY(LogCapture::contains(QStringLiteral("WriteFirmware failed!")));
        // One first sending plus the resends. The image has two blocks, so this count also shows
        // that the second was never tried.
        QCOMPARE(writesOf(b.amp(), CmdCode_Iap_WriteApp).size(),
                 size_t(FirmwareUpgrade::kMaxResends + 1));
        // Nothing told the loader the image was complete: it waits for a good one.
        QCOMPARE(b.amp().countOf(CmdCode_Iap_SendAppinfo), 0u);
        QVERIFY(!b.service->autoConnect);
    }

    void corruptTransferIsNotCommitted()
    {
        SimConfig cfg;
        cfg.rebootMs = 50;
        ServiceBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        FirmwareUpgrade up(b.service.get());
        const QByteArray img = image(64);
        LogCapture log;
        // Once the blocks have landed, overwrite the first stored word, as a transfer that went
        // wrong unnoticed would leave it, before the checksum query.
        bool flipped = false;
        // Without a context object the lambda runs directly inside the emit, so the poke reaches
        // the unit while run() is between two of its steps.
        QObject::connect(&up, &FirmwareUpgrade::progressChanged, [&](int p) {
            if (p >= 90 && !flipped) {
                // Set before the poke, so later progress signals at 90 or above do not write
                // again.
                flipped = true;
                // It has the layout of an ordinary block: offset 0, one word, then the word
                // itself. FillCrc() comes last because it covers the data, so the packet is valid
                // and just the stored image is wrong.
                CommPacket poke = NewPacket(CmdCode_Iap_WriteApp);
                poke.data[0] = 0;
                poke.data[1] = 1;
                poke.data[2] = 0xDEADBEEF;
                FillCrc(poke);
                CommPacket r;
                b.service->WriteReadData(poke, &r);
            }
        });
        QVERIFY(!up.run(0, img));
        QVERIFY(LogCapture::startsWith(QStringLiteral("CmdCode_Iap_GetCrc mismatch")));
        QCOMPARE(b.amp().countOf(CmdCode_Iap_SendAppinfo), 0u);
        // The version is still the one from before the run, so the damaged image was not taken
        // over.
        QCOMPARE(b.amp().version(), 0x010203u);
    }

    void noDeviceAfterTheReset()
    {
        SimConfig cfg;
        cfg.rebootMs = 60000; // it never comes back within the 30 tries
        ServiceBench b(false, cfg);
        QVERIFY(b.connectAndSync());
        FirmwareUpgrade up(b.service.get());
        LogCapture log;
        QVERIFY(!up.run(0, image(32)));
        // Together the two lines fix the place where run() stops: the reset was answered, but the
        // loader never reported ready.
        QVERIFY(LogCapture::contains(QStringLiteral("CmdCode_Iap_Reset OK!!!")));
        QVERIFY(!LogCapture::contains(QStringLiteral("Waiting device ready to upgrade ...")));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_firmwareupgrade)
#include "tst_firmwareupgrade.moc"
