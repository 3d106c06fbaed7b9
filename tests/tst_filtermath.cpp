// The EQ response math: axes, band and crossover designs, the encodings kept in the records,
// the limits a moved point obeys, and records no editor would produce.
#include "ChannelResponse.h"
#include "ParamLimits.h"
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

// The analog prototypes behind the cookbook designs, written out here without any of our code.
// The bilinear transform pre-warped at f0 maps the digital frequency f to the analog
// W = tan(pi f / fs) / tan(pi f0 / fs), exactly, so these are the true digital responses.
double warped(double f, double f0, double fs)
{
    return std::tan(M_PI * f / fs) / std::tan(M_PI * f0 / fs);
}

// Second-order low-pass 1 / (s^2 + s/Q + 1).
double lowpassDb(double f, double f0, double q, double fs)
{
    const double w = warped(f, f0, fs);
    return -10.0 * std::log10((1 - w * w) * (1 - w * w) + (w / q) * (w / q));
}

// Second-order high-pass s^2 / (s^2 + s/Q + 1).
double highpassDb(double f, double f0, double q, double fs)
{
    const double w = warped(f, f0, fs);
    return 10.0 * std::log10(std::pow(w, 4)) -
           10.0 * std::log10((1 - w * w) * (1 - w * w) + (w / q) * (w / q));
}

// Peaking (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1), A = 10^(gain/40).
double peakingDb(double f, double f0, double gainDb, double q, double fs)
{
    const double w = warped(f, f0, fs), A = std::pow(10.0, gainDb / 40.0);
    const double re = (1 - w * w) * (1 - w * w);
    return 10.0 * std::log10((re + std::pow(w * A / q, 2)) / (re + std::pow(w / (A * q), 2)));
}

// The largest difference between the graph's response of one filter and the expected one, over
// the plot columns between lo and hi Hz.
template <typename Expected>
double worstError(const Channel &c, int fi, double lo, double hi, Expected expected)
{
    double worst = 0.0;
    for (int col = 0; col < c.axis.columns(); ++col) {
        const double f = c.axis.xToFreq(float(col));
        if (f < lo || f > hi)
            continue;
        const double drawn = c.axis.yToDb(c.curve.filters[fi].response[size_t(col)]);
        worst = std::max(worst, std::abs(drawn - expected(f)));
    }
    return worst;
}

} // namespace

class tst_filtermath : public QObject
{
    Q_OBJECT
private slots:
    // What plays the sound has the magnitude the graph draws, for every kind of crossover and
    // band, a bypass included.
    void complexResponseHasTheGraphsMagnitude()
    {
        gcsx_chn c = defaultChannel(0);
        c.filter[2] = paramfilter{1, 63, 7.5f, 4.2f, 0};
        c.filter[9] = paramfilter{1, 2500, -9, 0.7f, 0};
        c.filter[10] = paramfilter{0, 800, 6, 1, 0}; // off: not heard
        for (int type = 0; type < limits::kCrossoverTypes; ++type)
            for (int slope : {1, 4, 8}) {
                c.filter[kHpfIndex] = paramfilter{float(slope), 90, -3, crossoverQ(type), 3};
                c.filter[kLpfIndex] = paramfilter{float(9 - slope), 7000, -3, crossoverQ(type), 4};
                for (float bypass : {0.0f, 1.0f}) {
                    c.eq_bypass = bypass;
                    for (double f = 15; f < 24000; f *= 1.37) {
                        const double db = 20 * std::log10(std::abs(channelResponse(c, f)));
                        QVERIFY2(std::fabs(db - channelResponseDb(c, f)) < 1e-6,
                                 qPrintable(QStringLiteral("%1 Hz type %2 slope %3")
                                                .arg(f)
                                                .arg(type)
                                                .arg(slope)));
                    }
                }
            }
    }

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
        QVERIFY(sameSection(hp.section(0), highpassSection(500.0, 0.71)));
        QVERIFY(sameSection(hp.section(1), highpassSection(500.0, 0.71)));
        QVERIFY(sameSection(hp.section(2), biquad()));
        QVERIFY(qAbs(hp.responseDb(500.0f) + 6.0f) < 0.2f);

        hlpf_sections bw(kHpfIndex), lp(kLpfIndex);
        for (hlpf_sections *s : {&bw, &lp}) {
            s->setType(0);
            s->setSlope(1.0f);
            s->setFreq(100.0f);
        }
        QVERIFY(sameSection(bw.section(0), highpassSection(100.0 * 0.465, 0.4)));
        QVERIFY(sameSection(lp.section(0), lowpassSection(100.0 / 0.465, 0.4)));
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

    // The drawn response against values computed without our code, at the bottom of the band
    // where single precision used to draw a 20 Hz low-pass at +0.2 dB at its corner.
    void responseMatchesTheAnalogPrototypes()
    {
        Channel c;
        // Butterworth 48 dB/oct low-pass at 20 Hz (four sections at 192 kHz).
        paramfilter &lp = c.chn.filter[kLpfIndex];
        lp = paramfilter{8.0f, 20.0f, -3.0f, crossoverQ(0), 4.0f};
        c.curve.filters[kLpfIndex].layoutPoint();
        const double *bw8 = hlpf_sections::kTable[0][7];
        QCOMPARE(bw8[4], 1.0);
        QVERIFY(worstError(c, kLpfIndex, 10, 200, [&](double f) {
                    double db = 0.0;
                    for (int s = 0; s < 4; ++s)
                        db += lowpassDb(f, 20.0, bw8[s], kRateHigh);
                    return db;
                }) < 0.01);
        // ... and the ideal eighth-order Butterworth, 1 / (1 + (f/fc)^16): -3 dB at the corner.
        QVERIFY(worstError(c, kLpfIndex, 15, 25, [](double f) {
                    return -10.0 * std::log10(1.0 + std::pow(f / 20.0, 16));
                }) < 0.1);
        const int corner = int(std::lround(c.axis.freqToX(20.0f)));
        QVERIFY(qAbs(c.axis.yToDb(c.curve.filters[kLpfIndex].response[size_t(corner)]) + 3.0f) <
                0.15f);

        // Linkwitz-Riley 24 dB/oct high-pass at 25 Hz (two sections of Q 0.71 at 48 kHz).
        c.chn.filter[kHpfIndex] = paramfilter{4.0f, 25.0f, -3.0f, crossoverQ(2), 3.0f};
        c.curve.filters[kHpfIndex].layoutPoint();
        QVERIFY(worstError(c, kHpfIndex, 10, 400, [](double f) {
                    return 2.0 * highpassDb(f, 25.0, 0.71, kRateLow);
                }) < 0.01);

        // High-Q bands at the bottom of the band, both ways.
        struct Band {
            int fi;
            float freq, gain, q;
        };
        for (const Band &b : {Band{0, 20.0f, 12.0f, 8.0f}, Band{1, 25.0f, -12.0f, 8.0f},
                              Band{2, 31.5f, 6.0f, 5.0f}, Band{3, 40.0f, -9.0f, 8.0f}}) {
            c.chn.filter[b.fi] = paramfilter{1.0f, b.freq, b.gain, b.q, 0.0f};
            c.curve.filters[b.fi].layoutPoint();
            const double err = worstError(c, b.fi, 10, 1000, [&](double f) {
                return peakingDb(f, b.freq, b.gain, b.q, kRateLow);
            });
            QVERIFY2(err < 0.01, qPrintable(QStringLiteral("band %1: %2 dB").arg(b.fi).arg(err)));
        }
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

        // The wheel, in whole notches: the change made is reported (links pass it on).
        c.chn.filter[5].Q = 0.15f;
        QVERIFY(qAbs(band.wheelStep(-1) + 0.05f) < 1e-6f);
        QCOMPARE(c.chn.filter[5].Q, 0.1f);
        c.chn.filter[5].Q = 7.95f;
        band.wheelStep(1);
        QCOMPARE(c.chn.filter[5].Q, 8.0f);
        c.chn.filter[5].Q = 2.0f;
        QCOMPARE(band.wheelStep(0), 0.0f);
        QCOMPARE(c.chn.filter[5].Q, 2.0f);

        c.chn.filter[kHpfIndex].enable = 3.0f;
        QCOMPARE(hpf.wheelStep(0), 0.0f); // no notch, no change
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 3.0f);
        QCOMPARE(hpf.wheelStep(-1), -1.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 2.0f);
        c.chn.filter[kHpfIndex].enable = 8.0f;
        QCOMPARE(hpf.wheelStep(1), 0.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 8.0f);
        c.chn.filter[kHpfIndex].enable = 1.0f;
        QCOMPARE(hpf.wheelStep(-2), 0.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 1.0f);
        // Down on an OFF crossover leaves it off; up switches it on at 6 dB/oct.
        c.chn.filter[kHpfIndex].enable = 0.0f;
        QCOMPARE(hpf.wheelStep(-1), 0.0f);
        QCOMPARE(c.chn.filter[kHpfIndex].enable, 0.0f);
        QCOMPARE(hpf.wheelStep(1), 1.0f);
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
