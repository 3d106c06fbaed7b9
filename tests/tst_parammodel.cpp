// The parameter records' defaults: what a fresh program holds before any amplifier spoke.
#include "ParamStore.h"

#include <QtTest>
#include <cmath>

// These tests need neither window nor amplifier: they read the store right after initParamStore()
// and pin the values that the other parts start from.
class tst_parammodel : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init() before each test function and each data row, so edits such as those in
    // the equalizer test cannot leak into the next one.
    void init() { initParamStore(); }

    void defaultsOfTheWholeRecord()
    {
        const gcsx_param &p = paramStore().param;
        QCOMPARE(p.on_input, 1.0f);
        QCOMPARE(p.on_output, 1.0f);
        QCOMPARE(p.remote_ms, 3000);
        QCOMPARE(p.vol_input, 0.0f);
        QCOMPARE(p.version, 0u);
        QCOMPARE(p.model_code, 0u);
        QCOMPARE(p.scene_mask, 0u);
        for (int w : p.reserved1)
            QCOMPARE(w, 0);
    }

    void channelDefaults_data()
    {
        QTest::addColumn<int>("ci");
        // The first and the last channel plus one in the middle, which covers both even and odd
        // indices.
        for (int ci : {0, 5, 11})
            QTest::addRow("channel %d", ci) << ci;
    }
    void channelDefaults()
    {
        QFETCH(int, ci);
        const gcsx_chn &c = paramStore().param.chn[ci];
        QCOMPARE(c.enable, 1.0f);
        QCOMPARE(c.volOut, 0.0f);
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < kAnalogInputs; ++i) {
                // Each channel hears the analog input with its own index, on both analog sources:
                // channel 5 has input 5 at 0 dB and the others off at -40.
                QCOMPARE(c.in[s].InLevels[i], i == ci ? 0.0f : -40.0f);
                QCOMPARE(c.in[s].InEnables[i], i == ci ? 1.0f : 0.0f);
            }
        }
        // Digital sources are stereo, so even channels take the left side and odd ones the right;
        // channel 5 has enableR 1 and levelL -40.
        const bool odd = ci % 2;
        for (const gcsx_in2 &d : c.in2) {
            QCOMPARE(d.enableL, odd ? 0.0f : 1.0f);
            QCOMPARE(d.enableR, odd ? 1.0f : 0.0f);
            QCOMPARE(d.levelL, odd ? -40.0f : 0.0f);
            QCOMPARE(d.levelR, odd ? 0.0f : -40.0f);
        }
    }

    void inputsTwelveAndThirteenAreAlwaysOff()
    {
        for (const gcsx_chn &c : paramStore().param.chn)
            for (const gcsx_insrc &s : c.in) {
                // Channels 0 to 11 each claim the input of their own index, which leaves 12 and 13
                // without a channel.
                QCOMPARE(s.InEnables[12], 0.0f);
                QCOMPARE(s.InLevels[13], -40.0f);
            }
    }

    void filterDefaults()
    {
        const gcsx_chn &c = paramStore().param.chn[7];
        // Band 28 is at 12220 Hz and not at the usual third-octave value of 12500, so a table
        // computed from standard frequencies would fail here.
        QCOMPARE(c.filter[28].freq, 12220.0f);
        QCOMPARE(c.filter[0].freq, 20.0f);
        QCOMPARE(c.filter[30].freq, 20000.0f);
        QCOMPARE(c.filter[3].Q, 3.3f);
        QCOMPARE(c.filter[3].enable, 1.0f);
        const paramfilter &hpf = c.filter[kHpfIndex];
        const paramfilter &lpf = c.filter[kLpfIndex];
        QCOMPARE(hpf.enable, 1.0f); // slope index 1: 6 dB per octave
        QCOMPARE(hpf.freq, 20.0f);
        QCOMPARE(hpf.G, -3.0f);
        QCOMPARE(hpf.type, 3.0f);
        QCOMPARE(lpf.freq, 20000.0f);
        QCOMPARE(lpf.type, 4.0f);
        // The crossover's Q field carries the filter type as a code, which crossoverType() turns
        // back into an index.
        QCOMPARE(crossoverType(hpf.Q), 0); // Butterworth
        QCOMPARE(crossoverType(lpf.Q), 0);
    }

    void crossoverTypeDecoding_data()
    {
        QTest::addColumn<float>("q");
        QTest::addColumn<int>("type");
        QTest::newRow("butterworth") << crossoverQ(0) << 0;
        QTest::newRow("bessel") << crossoverQ(1) << 1;
        QTest::newRow("linkwitz-riley") << crossoverQ(2) << 2;
        QTest::newRow("below base") << 0.5f << 0;
        // NaN fails every comparison, so a plain range check can let it through, and converting it
        // to int is undefined.
        QTest::newRow("nan") << std::nanf("") << 0;
        // 3.0e38 does not fit an int, so the result has to be limited, here to 1000, before the
        // conversion.
        QTest::newRow("huge") << 3.0e38f << 1000;
    }
    void crossoverTypeDecoding()
    {
        QFETCH(float, q);
        QFETCH(int, type);
        QCOMPARE(crossoverType(q), type);
    }

    void resetPeqRestoresOnlyTheBands()
    {
        gcsx_chn &c = paramStore().param.chn[2];
        c.filter[28].freq = 900.0f;
        c.filter[28].G = 6.0f;
        // The high-pass shares the filter array with the bands, so a reset running over the whole
        // array would lose these 80 Hz.
        c.filter[kHpfIndex].freq = 80.0f;
        resetPeq(c.filter);
        QCOMPARE(c.filter[28].freq, 12220.0f);
        QCOMPARE(c.filter[28].G, 0.0f);
        QCOMPARE(c.filter[kHpfIndex].freq, 80.0f);
    }

    void subinfoAndDevinfoDefaults()
    {
        const ParamStore &s = paramStore();
        QCOMPARE(s.subinfo.present, 0);
        QCOMPARE(s.subinfo.sub_source, 2);
        QCOMPARE(s.subinfo.reserved9, -100.0f);
        QCOMPARE(s.subinfo.reserved10[1], 50.0f);
        QCOMPARE(s.subinfo.mic_on, 1);
        QCOMPARE(s.subinfo.mic_eq[3].freq, 600.0f);
        QCOMPARE(s.subinfo.mic_eq[3].Q, 3.0f);
        // Reading the record as raw bytes also pins each byte's position and checks that those not
        // listed below are zero.
        const uint8_t *d = reinterpret_cast<const uint8_t *>(&s.devinfo);
        for (int i = 0; i < kDevinfoBytes; ++i) {
            const int want = i == 16   ? 12
                             : i == 17 ? 10
                             : i == 18 ? 10
                             : i == 19 ? 0xFF
                             : i == 23 ? 10
                                       : 0;
            QCOMPARE(int(d[i]), want);
        }
        QVERIFY(!s.devinfoLoaded);
        QVERIFY(!s.modelNameLoaded);
        QCOMPARE(s.modelName[0], '\0');
        // Zero means no link group and no bridge.
        for (int i = 0; i < kChannels; ++i)
            QVERIFY(s.linkX[i] == 0 && s.linkEQ[i] == 0 && s.btlPair[i] == 0);
    }

    void versionBytes()
    {
        // One byte per part: 0x01, 0x02 and 0x03 give version 1.2.3, and the top byte belongs to
        // none of them.
        const uint32_t v = 0x00010203;
        QCOMPARE(versionMajor(v), 1);
        QCOMPARE(versionMinor(v), 2);
        QCOMPARE(versionPatch(v), 3);
    }
};

// The guiless main creates no GUI application, so this test runs without a display.
QTEST_GUILESS_MAIN(tst_parammodel)
#include "tst_parammodel.moc"
