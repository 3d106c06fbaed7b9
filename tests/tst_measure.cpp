// Measurement and target files, smoothing and the match: parsers against small files of each
// kind and each refusal, interpolation and smoothing against hand-computed values, and the
// match's quality on synthetic measurements built from known peaking filters plus noise.
#include "ChannelResponse.h"
#include "EqMatch.h"
#include "FilterText.h"
#include "Measurement.h"
#include "Smoothing.h"
#include "TargetCurve.h"
#include "biquad.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <random>

namespace
{

Measurement parsed(const QByteArray &text)
{
    Measurement m;
    QString error;
    if (!MeasurementReader::parse(text, QStringLiteral("m.txt"), &m, &error))
        qWarning("%s", qPrintable(error));
    return m;
}

struct Peak {
    double f, g, q;
};

// 80 dB plus the given peaks plus a little noise, at 1/48 octave from 15 Hz to 22 kHz.
Measurement synthetic(const std::vector<Peak> &peaks, unsigned seed, double noiseDb = 0.2)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-noiseDb, noiseDb);
    Measurement m;
    for (double f = 15.0; f <= 22000.0; f *= std::exp2(1.0 / 48.0)) {
        double db = 80.0 + noise(rng);
        for (const Peak &p : peaks)
            db += magnitudeDb(peakingBiquad(p.f, p.g, p.q), f, peakingRate(p.f));
        m.freq.push_back(f);
        m.db.push_back(db);
    }
    return m;
}

gcsx_chn openChannel()
{
    gcsx_chn c = defaultChannel(0);
    c.filter[kHpfIndex].enable = 0; // crossovers off: the whole range is the EQ's
    c.filter[kLpfIndex].enable = 0;
    return c;
}

} // namespace

class tst_measure : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheToolsWrite_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("lastDb");
        QTest::addColumn<bool>("phase");
        QTest::newRow("REW export") << QByteArray("* Measurement data measured by REW V5.20.13\n"
                                                  "* Source: Umik-1 Gain: 18dB, 1/1\n"
                                                  "* Format: 48 kHz, 24 bit\n"
                                                  "* Dated: 16-Dec-2026 10:00:00\n"
                                                  "* 0 dB FS = 120.0 dB SPL\n"
                                                  "* Freq(Hz) SPL(dB) Phase(degrees)\n"
                                                  "20.299999\t78.123\t-12.5\n"
                                                  "20.600000\t78.456\t-13.0\n"
                                                  "21.000000\t79.001\t-13.5\n")
                                    << 3 << 79.001 << true;
        QTest::newRow("frd") << QByteArray("* Woofer, nearfield\n* freq dB phase\n"
                                           "10.0    +85.2    +12.1\n20.0  +86.0 -3.5\n"
                                           "40.0\t+87.5\t+0.0\n")
                             << 3 << 87.5 << true;
        QTest::newRow("calibration") << QByteArray("\"Sens Factor =.58440dB, SERNO: 7001234\"\n"
                                                   "Sens Factor =.58440dB, SERNO: 7001234\n"
                                                   "10.054 -3.4214\n20.104 -1.1032\n")
                                     << 2 << -1.1032 << false;
        QTest::newRow("BOM, CRLF, commas")
            << QByteArray("\xEF\xBB\xBFHz,dB\r\n100,1.5\r\n200,2.5\r\n") << 2 << 2.5 << false;
        QTest::newRow("decimal commas, semicolons") << QByteArray("Frequenz;Pegel\n20,5;70,25\n"
                                                                  "40,5;71,75\n")
                                                    << 2 << 71.75 << false;
        QTest::newRow("comma and space")
            << QByteArray("20.0, 3.5\n40.0, 4.5\n") << 2 << 4.5 << false;
    }

    void readsWhatTheToolsWrite()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, points);
        QFETCH(double, lastDb);
        QFETCH(bool, phase);
        Measurement m;
        QString error;
        QVERIFY2(MeasurementReader::parse(text, QStringLiteral("m.txt"), &m, &error),
                 qPrintable(error));
        QCOMPARE(int(m.freq.size()), points);
        QCOMPARE(m.db.back(), lastDb);
        QCOMPARE(!m.phase.empty(), phase);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not ascending")
            << QByteArray("* x\n20 1\n40 2\n40 3\n")
            << QStringLiteral("m.txt:4: frequencies are not strictly ascending");
        QTest::newRow("one point")
            << QByteArray("20 1\n") << QStringLiteral("m.txt: fewer than 2 points");
        QTest::newRow("malformed") << QByteArray("20 1\n40 --3.1221\n")
                                   << QStringLiteral("m.txt:2: '--3.1221' is not a number");
        QTest::newRow("not finite") << QByteArray("20 1\n40 1e999\n")
                                    << QStringLiteral("m.txt:2: a value that is not finite");
        QTest::newRow("nan") << QByteArray("20 1\n40 nan\n")
                             << QStringLiteral("m.txt:2: 'nan' is not a number");
        QTest::newRow("no magnitude")
            << QByteArray("20\n40\n") << QStringLiteral("m.txt:1: no magnitude column");
        QTest::newRow("zero Hz") << QByteArray("0 1\n40 2\n")
                                 << QStringLiteral("m.txt:1: a frequency that is not above 0 Hz");
        QTest::newRow("absurd frequency")
            << QByteArray("1e-310 1\n40 2\n")
            << QStringLiteral("m.txt:1: a frequency of 1e-310 Hz (0.001 to 1e+06 Hz are read)");
        QTest::newRow("absurd level")
            << QByteArray("20 1\n40 3000\n")
            << QStringLiteral("m.txt:2: a level of 3000 dB (at most 500 dB either way)");
        QTest::newRow("absurd phase") << QByteArray("20 1 0\n40 2 1e12\n")
                                      << QStringLiteral("m.txt:2: a phase of 1e+12 degrees");
        QTest::newRow("too big") << QByteArray(MeasurementReader::kMaxBytes + 1, ' ')
                                 << QStringLiteral("m.txt: larger than 8 MiB");
    }

    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        Measurement m;
        m.freq = {1, 2};
        m.db = {3, 4};
        QString got;
        QVERIFY(!MeasurementReader::parse(text, QStringLiteral("m.txt"), &m, &got));
        QCOMPARE(got, error);
        QCOMPARE(m.db, (std::vector<double>{3, 4})); // untouched
    }

    // Linear in dB against log frequency, the ends held; built-in targets by name.
    void interpolation()
    {
        const Measurement t = parsed("100 0\n1000 10\n");
        QCOMPARE(t.dbAt(std::sqrt(1000.0 * 100.0)), 5.0);
        QCOMPARE(t.dbAt(10.0), 0.0);
        QCOMPARE(t.dbAt(20000.0), 10.0);
        Measurement bass;
        QVERIFY(TargetCurve::builtIn(QStringLiteral("bass rise +6 dB below 80 Hz"), &bass));
        QCOMPARE(bass.dbAt(30.0), 6.0);
        QCOMPARE(bass.dbAt(1000.0), 0.0);
        QString error;
        QVERIFY(!TargetCurve::load(QStringLiteral("no such curve"), &bass, &error));
        QVERIFY(error.contains(QStringLiteral("flat")));
    }

    // Power is averaged over 1/N octave around each point of the 96-per-octave resampling.
    void smoothingByHand()
    {
        Measurement step;
        for (double f = 125.0; f <= 8000.0; f *= std::exp2(1.0 / 96.0)) {
            step.freq.push_back(f);
            step.db.push_back(f < 999.9 ? 0.0 : 10.0);
        }
        const Measurement s = smoothed(step, Smoothing{1});
        const auto at = std::min_element(s.freq.begin(), s.freq.end(), [](double a, double b) {
            return std::fabs(a - 1000.0) < std::fabs(b - 1000.0);
        });
        const double got = s.db[size_t(at - s.freq.begin())];
        QVERIFY(std::fabs(got - 10.0 * std::log10((48.0 + 49.0 * 10.0) / 97.0)) < 1e-9);
        // A flat curve stays flat whatever the width.
        for (int n : {1, 3, 48, Smoothing::kVariable}) {
            const Measurement f = smoothed(parsed("20 3\n20000 3\n"), Smoothing{n});
            QVERIFY(std::all_of(f.db.begin(), f.db.end(),
                                [](double v) { return std::fabs(v - 3) < 1e-9; }));
        }
        const Smoothing var{Smoothing::kVariable};
        QCOMPARE(var.widthOctaves(50), 1.0 / 48);
        QCOMPARE(var.widthOctaves(1000), 1.0 / 6);
        QVERIFY(std::fabs(var.widthOctaves(std::sqrt(10.0) * 1000) - (1.0 / 6 + 1.0 / 3) / 2) <
                1e-12);
        QCOMPARE(var.widthOctaves(15000), 1.0 / 3);
        Smoothing parsedWidth;
        QVERIFY(Smoothing::parse(QStringLiteral("1/24"), &parsedWidth) && parsedWidth.n == 24);
        QVERIFY(!Smoothing::parse(QStringLiteral("1/5"), &parsedWidth));
    }

    // The channel response the match predicts with is the graph's.
    void predictionIsTheGraphsMath()
    {
        gcsx_chn c = defaultChannel(0);
        c.filter[3] = paramfilter{1, 40, 6, 2, 0};
        c.filter[20] = paramfilter{1, 2000, -4, 1, 0};
        c.filter[kLpfIndex].enable = 4;
        c.filter[kLpfIndex].freq = 5000;
        const double expected = magnitudeDb(peakingBiquad(40, 6, 2), 40, peakingRate(40)) +
                                magnitudeDb(peakingBiquad(2000, -4, 1), 40, peakingRate(2000)) +
                                crossoverResponseDb(c, 40);
        QVERIFY(std::fabs(channelResponseDb(c, 40) - expected) < 1e-9);
        c.eq_bypass = 1;
        QCOMPARE(channelResponseDb(c, 40), crossoverResponseDb(c, 40));
    }

    void matchMeetsTheGoal_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<QString>("target");
        for (int seed = 1; seed <= 4; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("flat, seed %1").arg(seed)))
                << seed << QStringLiteral("flat");
        QTest::newRow("bass rise") << 5 << QStringLiteral("bass rise +6 dB below 80 Hz");
    }

    // Deviations that peaking filters within the limits can correct are corrected to within
    // +-1 dB and 0.5 dB RMS (1/6 octave), with every band inside the editors' limits.
    void matchMeetsTheGoal()
    {
        QFETCH(int, seed);
        QFETCH(QString, target);
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_real_distribution<double> lf(std::log(30.0), std::log(15000.0)), q(0.7, 4.0);
        std::uniform_real_distribution<double> cut(-5.5, 10.0); // dips no deeper than the boost
        std::vector<Peak> peaks;
        for (int i = 0; i < 8; ++i)
            peaks.push_back({std::exp(lf(rng)), cut(rng), q(rng)});
        const Measurement m = synthetic(peaks, unsigned(seed));
        Measurement t;
        QVERIFY(TargetCurve::builtIn(target, &t));
        MatchOptions o;
        o.lo = 25;
        o.hi = 18000;
        const gcsx_chn c = openChannel();
        const MatchResult r = EqMatch::match(m, t, c, o);
        QVERIFY2(r.ok, qPrintable(r.error));
        qInfo("max %.2f dB, RMS %.2f dB, %zu bands, %.0f ms", r.maxDeviation, r.rmsDeviation,
              r.changed.size(), r.milliseconds);
        QVERIFY2(r.maxDeviation <= 1.0, qPrintable(QString::number(r.maxDeviation)));
        QVERIFY2(r.rmsDeviation <= 0.5, qPrintable(QString::number(r.rmsDeviation)));
        for (const paramfilter &b : r.bands) {
            QVERIFY(b.freq >= 20 && b.freq <= 20000);
            QVERIFY(b.G >= -12 && b.G <= 6.0f);
            QVERIFY(b.Q >= 0.1f && b.Q <= 8);
        }
    }

    // Protected bands keep what the user set, crossovers bound the bands, the boost limit
    // holds, graphic mode moves gains only.
    void matchLimits()
    {
        const Measurement m = synthetic({{300, -8, 2}, {2500, 6, 3}, {60, 5, 2}}, 9);
        Measurement flat;
        QVERIFY(TargetCurve::builtIn(QStringLiteral("flat"), &flat));
        gcsx_chn c = openChannel();
        c.filter[kHpfIndex] = paramfilter{4, 80, -3, crossoverQ(2), 3};
        c.filter[7] = paramfilter{1, 1000, 3, 1, 0};
        MatchOptions o;
        o.protect[7] = true;
        o.maxBoost = 3;
        const MatchResult r = EqMatch::match(m, flat, c, o);
        QVERIFY(r.ok);
        QVERIFY(std::memcmp(&r.bands[7], &c.filter[7], sizeof(paramfilter)) == 0);
        for (int b = 0; b < kEqBands; ++b) {
            const paramfilter &f = r.bands[size_t(b)];
            if (b == 7 || f.G == 0)
                continue;
            QVERIFY2(f.freq >= 80, qPrintable(QString::number(f.freq)));
            QVERIFY(f.G <= 3.0f);
        }
        o.graphic = true;
        const MatchResult g = EqMatch::match(m, flat, c, o);
        QVERIFY(g.ok);
        for (int b = 0; b < kEqBands; ++b) {
            QCOMPARE(g.bands[size_t(b)].freq, c.filter[b].freq);
            QCOMPARE(g.bands[size_t(b)].Q, c.filter[b].Q);
        }
        c.eq_bypass = 1;
        QVERIFY(!EqMatch::match(m, flat, c, o).ok);
    }

    void filterFiles()
    {
        const QByteArray rew = "Filter Settings file\n\nRoom EQ V5.20.13\nDated: Dec 16, 2026\n\n"
                               "Notes:Front left\n\nEqualiser: Generic\nAverages: 1\n"
                               "Filter  1: ON  PK       Fc   28.55 Hz  Gain  -4.30 dB  Q  4.914\n"
                               "Filter  2: ON  PK       Fc   1000 Hz  Gain  2.00 dB  Q  1.000\n"
                               "Filter  3: ON  None\n"
                               "Filter  4: ON  HP       Fc   80.0 Hz\n";
        FilterSet set;
        QString error;
        QVERIFY2(FilterText::parse(rew, QStringLiteral("f.txt"), &set, &error), qPrintable(error));
        QCOMPARE(int(set.peaks.size()), 2);
        QCOMPARE(set.peaks[0].filter.freq, 28.55f);
        QCOMPARE(set.peaks[0].filter.G, -4.3f);
        QVERIFY(set.highPass && set.highPass->enable == 2.0f && set.highPass->freq == 80.0f);
        QVERIFY(set.skipped.isEmpty());

        const QByteArray apo = "Preamp: -6.5 dB\nChannel: L\n"
                               "Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41\n"
                               "Filter: ON PEQ Fc 200 Hz Gain 2 dB BW Oct 0.5\n"
                               "Channel: R\nFilter 3: ON PK Fc 300 Hz Gain 1 dB Q 2\n"
                               "Filter 4: ON LS Fc 50 Hz Gain 3 dB\n"
                               "Filter 5: ON PK Fc 400 Hz Gain 15 dB Q 2\n"
                               "Filter 6: ON LPQ Fc 8000 Hz Q 0.5\n";
        QVERIFY(FilterText::parse(apo, QStringLiteral("apo.txt"), &set, &error));
        QCOMPARE(*set.preamp, -6.5);
        QCOMPARE(set.channels, (QStringList{QStringLiteral("L"), QStringLiteral("R")}));
        QVERIFY2(set.skipped.size() == 3, qPrintable(set.skipped.join(QLatin1Char('\n'))));
        QVERIFY(set.skipped[0].startsWith(QStringLiteral("line 7: filter type LS")));
        QVERIFY(set.skipped[1].startsWith(QStringLiteral("line 8: gain 15 dB")));
        QVERIFY(set.skipped[2].startsWith(QStringLiteral("line 9: LPQ with Q 0.5")));
        const double r = std::exp2(0.5);
        QVERIFY(std::fabs(set.peaks[1].filter.Q - std::sqrt(r) / (r - 1)) < 1e-4);
        gcsx_chn c = defaultChannel(0);
        QVERIFY(FilterText::apply(set, QStringLiteral("R"), &c, &error));
        QCOMPARE(c.filter[0].freq, 300.0f); // only what is under channel R
        QCOMPARE(c.filter[1].G, 0.0f);

        FilterSet many;
        QByteArray lots;
        for (int i = 0; i < 32; ++i)
            lots += "Filter: ON PK Fc " + QByteArray::number(100 + i) + " Hz Gain 1 dB Q 1\n";
        QVERIFY(FilterText::parse(lots, QStringLiteral("x"), &many, &error));
        const gcsx_chn before = c;
        QVERIFY(!FilterText::apply(many, QString(), &c, &error));
        QVERIFY(error.startsWith(QStringLiteral("32 peaking filters")));
        QVERIFY(std::memcmp(&before, &c, sizeof c) == 0);
        QVERIFY(!FilterText::parse("just text\n", QStringLiteral("x"), &many, &error));
    }

    // What is written reads back unchanged, in both formats.
    void filterRoundTrip()
    {
        gcsx_chn c = defaultChannel(2);
        for (int b = 0; b < kEqBands; ++b) {
            c.filter[b].G = float((b % 9) - 4) * 0.7f;
            c.filter[b].Q = 0.3f + 0.25f * float(b % 11);
        }
        c.filter[5].enable = 0;
        c.filter[kHpfIndex] = paramfilter{4, 63.5f, -3, crossoverQ(2), 3};
        c.filter[kLpfIndex] = paramfilter{2, 12000, -3, crossoverQ(0), 4};
        for (int format = 0; format < 2; ++format) {
            const QString text = format ? FilterText::toApo(c, 3) : FilterText::toRew(c, 3);
            FilterSet set;
            QString error;
            QVERIFY2(FilterText::parse(text.toUtf8(), QStringLiteral("x"), &set, &error),
                     qPrintable(error));
            QVERIFY2(set.skipped.isEmpty(), qPrintable(set.skipped.join(QLatin1Char('\n'))));
            gcsx_chn back = defaultChannel(2);
            QVERIFY(FilterText::apply(set, QString(), &back, &error));
            for (int f = 0; f < kFilters; ++f)
                QVERIFY2(std::memcmp(&back.filter[f], &c.filter[f], sizeof(paramfilter)) == 0,
                         qPrintable(QStringLiteral("format %1 filter %2").arg(format).arg(f)));
            if (format)
                QCOMPARE(*set.preamp, -2.8); // minus the largest boost
        }
    }
};

QTEST_GUILESS_MAIN(tst_measure)
#include "tst_measure.moc"
