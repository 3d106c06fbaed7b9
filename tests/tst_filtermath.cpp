// The EQ response math: axes, band and crossover designs, the encodings kept in the records,
// the limits a moved point obeys, and records no editor would produce.
#include "eqwin_axis.h"
#include "eqwin_curve.h"
#include "gcsx_param.h"

#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

struct Channel {
    Channel() : curve(0, &axis)
    {
        axis.resize(1700, 280);
        chn = defaultChannel(0);
        curve.attachFilters(chn.filter);
        curve.resizeArrays(axis.plotW);
        curve.layout();
    }
    // The curve's value in dB at the column nearest to f.
    float dbAt(float f) const
    {
        const int col = int(std::lround(axis.freqToX(f)));
        return axis.yToDb(float(curve.curve.at(col).y()));
    }
    eqwin_axis axis;
    gcsx_chn chn;
    eqwin_curve curve;
};

bool sameSection(const biquad &a, const biquad &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class tst_filtermath : public QObject
{
    Q_OBJECT
private slots:
    void axis()
    {
        eqwin_axis a;
        a.resize(1700, 280);
        QCOMPARE(a.plotH, 224.0f);
        QCOMPARE(a.div, 32.0f);
        QCOMPARE(a.zeroY, 28.0f + 96.0f); // +15 dB sits 10 % below the top
        QCOMPARE(a.freqToX(20.0f), 9.0f);
        QCOMPARE(a.freqToX(30000.0f), a.freqToX(24000.0f));
        QCOMPARE(a.freqToX(0.0f), a.freqToX(2.0f));
        QVERIFY(std::isfinite(a.freqToX(std::numeric_limits<float>::quiet_NaN())));
        QVERIFY(qAbs(a.xToFreq(a.freqToX(1000.0f)) - 1000.0f) < 0.5f);
        // 20 kHz lies 27/28 of the way from 20 Hz to the right edge.
        QVERIFY(qAbs(a.freqToX(20000.0f) - (9.0f + (a.plotW - 9.0f) * 27.0f / 28.0f)) < 0.01f);
        QCOMPARE(a.dbToY(-5.0f), -32.0f);
        QCOMPARE(a.yToDb(64.0f), 10.0f);
        QCOMPARE(a.widgetToPlot(100, int(a.zeroY) - 20), QPoint(int(100 - a.leftMargin), 20));
    }

    void crossoverTypeCodes()
    {
        QCOMPARE(crossoverType(0.72010678f), 1);
        QCOMPARE(crossoverType(0.73310679f), 2);
        QCOMPARE(crossoverType(3.3f), 199);
        QCOMPARE(crossoverType(0.5f), 0);
        for (int t = 0; t < 3; ++t)
            QCOMPARE(crossoverType(crossoverQ(t)), t);
    }

    void crossoverSections()
    {
        hlpf_sections hp(kHpfIndex);
        hp.setType(2);
        hp.setSlope(4.0f);
        hp.setFreq(500.0f);
        // Linkwitz-Riley 24 dB/oct: two sections with Q 0.71 at the corner.
        QVERIFY(sameSection(hp.section(0), highpassSection(500.0f, 0.71f)));
        QVERIFY(sameSection(hp.section(1), highpassSection(500.0f, 0.71f)));
        QVERIFY(sameSection(hp.section(2), biquad()));
        QVERIFY(qAbs(hp.responseDb(500.0f) + 6.0f) < 0.2f);

        hlpf_sections bw(kHpfIndex), lp(kLpfIndex);
        for (hlpf_sections *s : {&bw, &lp}) {
            s->setType(0);
            s->setSlope(1.0f);
            s->setFreq(100.0f);
        }
        QVERIFY(sameSection(bw.section(0), highpassSection(float(100.0 * 0.465), 0.4f)));
        QVERIFY(sameSection(lp.section(0), lowpassSection(float(100.0 / 0.465), 0.4f)));
        QVERIFY(sameSection(lp.section(1), biquad()));

        // Slope 0 keeps the previous row; rows past the table use the last one.
        bw.setSlope(0.0f);
        QCOMPARE(bw.slopeIndex(), 0);
        bw.setSlope(99.0f);
        QCOMPARE(bw.slopeIndex(), 7);
        bw.setType(199);
        QCOMPARE(bw.typeIndex(), 2);
        bw.setSlope(std::numeric_limits<float>::quiet_NaN());
        QCOMPARE(bw.slopeIndex(), 7);
    }

    void bandsAndSum()
    {
        Channel c;
        c.chn.filter[kHpfIndex].enable = 0.0f; // crossovers off: they contribute nothing
        c.chn.filter[kLpfIndex].enable = 0.0f;
        c.curve.sum();
        for (float f : {30.0f, 1000.0f, 15000.0f})
            QCOMPARE(c.dbAt(f), 0.0f);     // every band enabled at gain 0: flat
        c.curve.filters[17].setGain(6.0f); // 1 kHz
        c.curve.sum();
        QVERIFY(qAbs(c.dbAt(1000.0f) - 6.0f) < 0.3f);
        QVERIFY(qAbs(c.dbAt(50.0f)) < 0.3f);

        c.chn.filter[17].enable = 0.0f; // switched off: nothing in the sum
        c.curve.sum();
        QVERIFY(qAbs(c.dbAt(1000.0f)) < 0.2f);
        c.chn.filter[17].enable = 1.0f;

        // Bypass leaves the bands out but keeps the crossovers.
        c.chn.filter[kHpfIndex].enable = 4.0f;
        c.curve.filters[kHpfIndex].setFreq(1000.0f);
        c.curve.layout();
        c.curve.setBypass(true);
        c.curve.sum();
        QVERIFY(c.dbAt(1000.0f) < -2.5f);
        QVERIFY(c.dbAt(100.0f) < -30.0f);
        QVERIFY(qAbs(c.dbAt(10000.0f)) < 0.3f);
        // The crossover point sits on the -3 dB line at its corner.
        QCOMPARE(c.chn.filter[kHpfIndex].G, -3.0f);
        QCOMPARE(c.curve.filters[kHpfIndex].y, c.axis.dbToY(-3.0f));
    }

    void limits()
    {
        Channel c;
        eqwin_filter &band = c.curve.filters[5];
        eqwin_filter &hpf = c.curve.filters[kHpfIndex];
        band.setGain(20.0f);
        QCOMPARE(c.chn.filter[5].G, 12.0f);
        hpf.setGain(20.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].G, -3.0f);
        band.setFreq(5.0f);
        QCOMPARE(c.chn.filter[5].freq, 20.0f);
        band.setFreq(30000.0f);
        QCOMPARE(c.chn.filter[5].freq, 20000.0f);

        c.chn.filter[5].Q = 0.15f;
        QCOMPARE(band.wheelStep(-0.1f), -0.1f);
        QCOMPARE(c.chn.filter[5].Q, 0.1f);
        c.chn.filter[5].Q = 7.95f;
        band.wheelStep(0.1f);
        QCOMPARE(c.chn.filter[5].Q, 8.0f);
        c.chn.filter[5].Q = 2.0f;
        band.wheelStep(0.0f);
        QCOMPARE(c.chn.filter[5].Q, 2.0f);

        c.chn.filter[kHpfIndex].enable = 3.0f;
        QCOMPARE(hpf.wheelStep(0.0f), 1.0f); // a zero step raises the slope
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 4.0f);
        c.chn.filter[kHpfIndex].enable = 8.0f;
        hpf.wheelStep(1.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 8.0f);
        c.chn.filter[kHpfIndex].enable = 1.0f;
        QCOMPARE(hpf.wheelStep(-2.0f), -1.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 1.0f);
    }

    void brokenRecordsDrawSomething()
    {
        Channel c;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        c.chn.filter[3] = paramfilter{1.0f, nan, nan, 0.0f, 0.0f};
        c.chn.filter[4] = paramfilter{1.0f, -50.0f, 6.0f, -1.0f, 0.0f};
        c.chn.filter[kHpfIndex] = paramfilter{99.0f, 1.0e9f, 0.0f, 3.3f, 0.0f};
        c.chn.filter[kLpfIndex] = paramfilter{nan, nan, nan, nan, nan};
        c.curve.layout();
        for (const QPoint &p : c.curve.curve)
            QVERIFY(qAbs(p.y()) <= 1000000);
        for (int i = 0; i < kFilters; ++i)
            QVERIFY(std::isfinite(c.curve.filters[i].x));
    }
};

QTEST_MAIN(tst_filtermath)
#include "tst_filtermath.moc"
