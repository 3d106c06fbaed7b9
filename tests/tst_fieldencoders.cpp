// The payload of every single-parameter write, word for word, from a record with known values.
// Floats are given by their bits so the table reads as the bytes on the wire.
#include "CommPacket.h"
#include "FieldEncoders.h"

#include <QtTest>
#include <cstring>
#include <limits>
#include <vector>

// Checks the words that FieldEncoders packs for each parameter write, and that out-of-range inputs
// are refused. Two builders fill fixed records; each data row pairs a case number with its
// expected words, and the test body uses that number to choose the encoder call. The row numbers
// and the switch labels must therefore change together. The metatype declaration lets a word
// vector travel through a test data column.
Q_DECLARE_METATYPE(std::vector<uint32_t>)

namespace
{

// Copies the representation instead of converting the value: -3.5f gives 0xC0600000, not an
// integer near -3. memcpy avoids the undefined behaviour of reading a float through an integer
// pointer.
uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Takes just the first count words, so whatever lies beyond them in the payload's storage does not
// affect the comparison.
std::vector<uint32_t> wordsOf(const Payload &p)
{
    return std::vector<uint32_t>(p.words.begin(), p.words.begin() + p.count);
}

// Fields not set here stay zero from the value initialisation, and the expected rows rely on that.
// Most cases read channel 4.
gcsx_param record()
{
    gcsx_param p{};
    p.vol_input = -3.5f;
    p.vol_output = -12.0f;
    p.on_input = 1.0f;
    p.on_output = 0.0f;
    p.in_source = 3;
    p.remote_ms = 13000;
    gcsx_chn &c = p.chn[4];
    c.volOut = -6.5f;
    c.delay = 1.25f;
    c.phase = 1.0f;
    c.enable = 1.0f;
    c.eq_bypass = 0.0f;
    c.name_type = 7;
    c.name_ext = 2;
    c.in[1].InEnables[0] = 1.0f;
    c.in[1].InEnables[5] = 1.0f;
    c.in[1].InLevels[5] = -4.0f;
    c.in2[1].enableR = 1.0f;
    c.in2[1].levelR = -2.0f;
    // Five different values, so an encoder that swaps two of them fails the band 7 row.
    c.filter[6] = {1.0f, 1250.0f, -1.5f, 2.0f, 3.0f};
    c.filter[kHpfIndex] = {1.0f, 80.0f, 0.0f, 0.707f, 24.0f};
    // Channel 5 is otherwise zero, so its row shows the NaN delay turned into 0.
    p.chn[5].delay = std::numeric_limits<float>::quiet_NaN();
    return p;
}

gcsx_subinfo sub()
{
    gcsx_subinfo s{};
    s.present = 1;
    s.sub_on = 1.0f;
    s.sub_source = 2;
    s.sub_gain = 0.5f;
    s.sub_tag = kSubTag;
    s.mic_on = 1;
    s.mic_vol = 0.75f;
    s.mic_echo = 0.25f;
    s.mic_treble = 3.0f;
    s.mic_bass = -3.0f;
    s.mic_eq[2] = {1.0f, 500.0f, 4.0f, 1.5f, 0.0f};
    return s;
}

} // namespace

class tst_fieldencoders : public QObject
{
    Q_OBJECT
private slots:
    void payloads_data()
    {
        QTest::addColumn<int>("field"); // row order below
        QTest::addColumn<std::vector<uint32_t>>("expected");
        auto row = [](const char *name, int field, std::vector<uint32_t> w) {
            QTest::newRow(name) << field << w;
        };
        row("master volumes", 0, {bits(-3.5f), bits(-12.0f), bits(1.0f), bits(0.0f)});
        row("input source", 1, {3});
        // InEnables 0 and 5 are on, so the mask is 1 + 32 = 0x21.
        row("analog enables, low level", 2, {4, 0x21, 0, 0, 0, 1});
        row("digital enables, optical right", 3, {4, 1u << 7, 0, 0, 0, 3});
        row("analog level", 4, {4, 0, 5, bits(-4.0f), 0, 1});
        // The same right input has three numbers: bit 7 in the enable mask, 11 as the argument to
        // inLevel, and 1 in the level payload.
        row("digital level, optical right is input 1", 5, {4, 0, 1, bits(-2.0f), 0, 3});
        row("output volume and delay", 6,
            {4, bits(-6.5f), bits(1.25f), bits(1.0f), bits(1.0f), bits(0.0f)});
        row("a delay that is no number goes as 0 ms", 7,
            {5, bits(0.0f), bits(0.0f), bits(0.0f), bits(0.0f), bits(0.0f)});
        row("band 7", 8,
            {4, 6, 0, 0, bits(1.0f), bits(1250.0f), bits(-1.5f), bits(2.0f), bits(3.0f)});
        row("high-pass", 9,
            {4, uint32_t(kHpfIndex), 0, 0, bits(1.0f), bits(80.0f), bits(0.0f), bits(0.707f),
             bits(24.0f)});
        row("speaker name", 10, {4, 7, 2});
        row("remote time", 11, {13000});
        // The record's present flag is not sent; the payload starts with sub_on.
        row("sub record", 12, {bits(1.0f), 2, bits(0.5f), 0, 0, 0, kSubTag});
        row("microphone", 13, {1, bits(0.75f), bits(0.25f), bits(3.0f), bits(-3.0f)});
        // Eight words against nine for a channel band: the fifth value of the microphone filter is
        // left out.
        row("microphone band 3", 14,
            {0, 2, 0, 0, bits(1.0f), bits(500.0f), bits(4.0f), bits(1.5f)});
        row("slot number", 15, {9});
    }

    void payloads()
    {
        QFETCH(int, field);
        QFETCH(std::vector<uint32_t>, expected);
        const gcsx_param p = record();
        const gcsx_subinfo s = sub();
        Payload got;
        switch (field) {
        case 0:
            got = FieldEncoders::volumes(p);
            break;
        case 1:
            got = FieldEncoders::inSource(p);
            break;
        case 2:
            got = FieldEncoders::inEnables(p, 4, 1);
            break;
        case 3:
            got = FieldEncoders::inEnables(p, 4, 3);
            break;
        case 4:
            // inLevel returns a result that can be empty, so the indexes dereferenced here must be
            // ones it accepts.
            got = *FieldEncoders::inLevel(p, 4, 5, 1);
            break;
        case 5:
            got = *FieldEncoders::inLevel(p, 4, 11, 3);
            break;
        case 6:
            got = FieldEncoders::outChnVol(p, 4);
            break;
        case 7:
            got = FieldEncoders::outChnVol(p, 5);
            break;
        case 8:
            got = FieldEncoders::filter(p, 4, 6);
            break;
        case 9:
            got = FieldEncoders::filter(p, 4, kHpfIndex);
            break;
        case 10:
            got = FieldEncoders::chnNameId(p, 4);
            break;
        case 11:
            got = FieldEncoders::remoteMs(p);
            break;
        case 12:
            got = FieldEncoders::subRecord(s);
            break;
        case 13:
            got = FieldEncoders::micConf(s);
            break;
        case 14:
            got = FieldEncoders::micEq(s, 2);
            break;
        case 15:
            got = FieldEncoders::number(9);
            break;
        }
        QCOMPARE(wordsOf(got), expected);
        QCOMPARE(got.bytes(), int(4 * expected.size()));
    }

    void refusedAndCommands()
    {
        const gcsx_param p = record();
        // Both ends of the range are tried: the index equal to kAnalogInputs and -1 each give an
        // empty result.
        QVERIFY(!FieldEncoders::inLevel(p, 4, kAnalogInputs, 0));
        QVERIFY(!FieldEncoders::inLevel(p, 4, -1, 1));
        QCOMPARE(FieldEncoders::filterCommand(0), uint32_t(CmdCode_PeqFilter));
        // The first and last band share one command, while the high-pass and low-pass indexes each
        // select their own.
        QCOMPARE(FieldEncoders::filterCommand(kEqBands - 1), uint32_t(CmdCode_PeqFilter));
        QCOMPARE(FieldEncoders::filterCommand(kHpfIndex), uint32_t(CmdCode_HpfFilter));
        QCOMPARE(FieldEncoders::filterCommand(kLpfIndex), uint32_t(CmdCode_LpfFilter));
    }
};

// The moc include must follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_fieldencoders)
#include "tst_fieldencoders.moc"
