// Packet framing, the additive checksum, block splitting and the reply rules.
#include "CommPacket.h"

#include <QtTest>

// Checks the packet functions as plain computations, with no device or service. Expected values
// are literals, so a change to the wire format fails here even if sender and receiver change
// alike.
class tst_commpacket : public QObject
{
    Q_OBJECT
private slots:
    void checksumVector()
    {
        CommPacket p = NewPacket(0x17120058);
        p.data[0] = 3;
        FillCrc(p);
        QCOMPARE(p.Crc, 0xD601FF3Eu);
        QCOMPARE(p.head, kPacketHead);
        QVERIFY(CheckCrc(p));
    }

    void wordZeroIsOutsideTheChecksum()
    {
        CommPacket a = NewPacket(CmdCode_Iap_WriteApp);
        CommPacket b = a;
        // Only the first word differs between the two packets, so equal checksums prove it is left
        // out of the sum.
        b.head = 0xDEADBEEF;
        FillCrc(a);
        FillCrc(b);
        QCOMPARE(a.Crc, b.Crc);
    }

    void zeroSumIsRejected()
    {
        // magic + code wraps to 0: a matching checksum of 0 still fails.
        CommPacket p{};
        p.magic = kPacketMagic;
        // The subtraction wraps in unsigned arithmetic, so the two words cancel out. The rule
        // matters because a buffer of zeros also sums to 0 and would otherwise match its own
        // checksum field.
        p.CmdCode = 0u - kPacketMagic;
        QCOMPARE(computeCrc(p), 0u);
        p.Crc = 0;
        QTest::ignoreMessage(QtDebugMsg, "c->Crc=   0,crc=   0");
        QVERIFY(!CheckCrc(p));
    }

    void mismatchIsLogged()
    {
        CommPacket p = NewPacket(CmdCode_KeepAlive);
        FillCrc(p);
        p.Crc += 1;
        // The message must be announced before the call, and the test fails if it never comes. The
        // pattern fixes only the start, as the numbers depend on the packet.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^c->Crc=")));
        QVERIFY(!CheckCrc(p));
    }

    void blockCounts_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("lastBytes");
        // Blocks hold 32 bytes: 375 * 32 = 12000 leaves 4, which makes a 376th block. An exact
        // multiple such as 96 ends in a full block of 32, not in an empty one.
        QTest::newRow("whole record") << 12004 << 376 << 4;
        QTest::newRow("scene part") << 11908 << 373 << 4;
        QTest::newRow("channel pair") << 1996 << 63 << 12;
        QTest::newRow("tail") << 96 << 3 << 32;
        QTest::newRow("sub record") << 168 << 6 << 8;
        QTest::newRow("firmware of 100 bytes") << 100 << 4 << 4;
        QTest::newRow("empty") << 0 << 0 << 0;
    }
    void blockCounts()
    {
        QFETCH(int, bytes);
        QFETCH(int, blocks);
        QFETCH(int, lastBytes);
        QCOMPARE(blockCount(bytes), blocks);
        if (blocks > 0)
            QCOMPARE(blockBytes(bytes, blocks - 1), lastBytes);
        // The first index past the end and a negative index both yield 0 bytes. For an empty
        // record that covers index 0 as well.
        QCOMPARE(blockBytes(bytes, blocks), 0);
        QCOMPARE(blockBytes(bytes, -1), 0);
    }

    void blockRequestCarriesAddrLenAndBytes()
    {
        uint8_t record[40];
        // Values start at 1 so that no source byte is 0 and the padding can be told from data.
        for (int i = 0; i < 40; ++i)
            record[i] = uint8_t(i + 1);
        const CommPacket p = makeBlockRequest(CmdCode_FxParam_TransferWrite, 1, record, 40);
        // The address counts 32-bit words: block 1 starts at byte 32, which is word 8. Of the 40
        // bytes 8 are left, the values 33 to 40, and the other 24 bytes of the block are zero.
        QCOMPARE(p.data[0], 8u);
        QCOMPARE(p.data[1], 8u); // also for the short last block
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&p.data[2]);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(bytes[i]), 33 + i);
        for (int i = 8; i < 32; ++i)
            QCOMPARE(int(bytes[i]), 0);
        QVERIFY(CheckCrc(p));
    }

    void replyRulesInOrder_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("needCrc");
        QTest::addColumn<bool>("checkAddr");
        QTest::addColumn<int>("verdict");
        const int ok = int(ReplyVerdict::Accepted), crc = int(ReplyVerdict::BadCrc),
                  code = int(ReplyVerdict::WrongCode), addr = int(ReplyVerdict::WrongAddr);
        // The change column picks the damage: 0 none, 1 checksum, 2 command code, 3 both of these,
        // 4 address.
        QTest::newRow("good") << 0 << true << true << ok;
        QTest::newRow("bad crc") << 1 << true << true << crc;
        QTest::newRow("bad crc, not tested") << 1 << false << true << ok;
        QTest::newRow("wrong code") << 2 << true << true << code;
        QTest::newRow("wrong code and bad crc: crc first") << 3 << true << true << crc;
        QTest::newRow("wrong addr") << 4 << true << true << addr;
        QTest::newRow("wrong addr, not tested") << 4 << true << false << ok;
    }
    void replyRulesInOrder()
    {
        QFETCH(int, change);
        QFETCH(bool, needCrc);
        QFETCH(bool, checkAddr);
        QFETCH(int, verdict);
        const CommPacket req = makeBlockRequest(CmdCode_FxParam_ReadAll, 2);
        CommPacket reply = req;
        if (change == 2 || change == 3)
            reply.CmdCode = CmdCode_FxParam_TransferRead;
        // Block 2 starts at word 16, so 24 is the address of block 3: a well-formed answer to
        // another request.
        if (change == 4)
            reply.data[0] = 24;
        // The checksum is made after the code and address edits, so those rows carry one fault
        // only. The checksum itself is damaged afterwards.
        FillCrc(reply);
        if (change == 1 || change == 3)
            reply.Crc ^= 1;
        // A log line is expected only when the checksum is tested. Announcing it in the untested
        // row would fail that row.
        if (needCrc && (change == 1 || change == 3))
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^c->Crc=")));
        QCOMPARE(int(judgeReply(req, reply, needCrc, checkAddr)), verdict);
    }

    void imageChecksumCountsWholeWordsOnly()
    {
        const uint8_t img[7] = {1, 0, 0, 0, 2, 0, 0};
        QCOMPARE(imageChecksum(img, 4), 1u);
        QCOMPARE(imageChecksum(img, 7), 1u); // the three trailing bytes do not count
        // 0xFFFFFFFF + 2 wraps to 1 in 32 bits, with the bytes read as little-endian words.
        const uint8_t wrap[8] = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};
        QCOMPARE(imageChecksum(wrap, 8), 1u);
    }

    void iapCodeSets()
    {
        // The two sets start at different codes, but in both the status code lies 4 above the
        // write code.
        QCOMPARE(iapCodes(0).writeApp, 0x60000001u);
        QCOMPARE(iapCodes(0).getStatus, 0x60000005u);
        QCOMPARE(iapCodes(1).writeApp, 0x60000100u);
        QCOMPARE(iapCodes(1).getStatus, 0x60000104u);
    }
};

QTEST_GUILESS_MAIN(tst_commpacket)
#include "tst_commpacket.moc"
