// Measurement and target files, smoothing and the match: parsers against small files of each
// kind and each refusal, interpolation and smoothing against hand-computed values, and the
// match's quality on synthetic measurements built from known peaking filters plus noise.
#include "ChannelResponse.h"
#include "EqMatch.h"
#include "FilterText.h"
#include "Measurement.h"
#include "Phase.h"
#include "Smoothing.h"
#include "TargetCurve.h"
#include "biquad.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace
{

// A text the reader refuses ends in a warning, not a failure: the caller gets the
// default-constructed, empty Measurement and its own checks have to catch that.
Measurement parsed(const QByteArray &text)
{
    Measurement m;
    QString error;
    if (!MeasurementReader::parse(text, QStringLiteral("m.txt"), &m, &error))
        qWarning("%s", qPrintable(error));
    return m;
}

// Filled by position, so the order is part of its use: centre frequency in Hz, gain in dB, Q.
// Swapping the fields would silently change each fixture written as {300, -8, 2}.
struct Peak {
    double f, g, q;
};

// 80 dB plus the given peaks plus a little noise, at 1/48 octave from 15 Hz to 22 kHz.
Measurement synthetic(const std::vector<Peak> &peaks, unsigned seed, double noiseDb = 0.2)
{
    // The same seed gives the same engine sequence on each run. The mapping from engine to
    // distribution is left to the standard library, so the exact noise may differ between
    // platforms.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-noiseDb, noiseDb);
    Measurement m;
    // Multiplying by 2^(1/48) puts 48 points in each octave, evenly spaced on a log axis: about
    // 10.5 octaves from 15 Hz to 22 kHz, so some 505 points.
    for (double f = 15.0; f <= 22000.0; f *= std::exp2(1.0 / 48.0)) {
        // The peaks are added in dB, because filters in series multiply their magnitudes. The
        // noise is drawn once per point, before them, and stays within noiseDb either way.
        double db = 80.0 + noise(rng);
        for (const Peak &p : peaks)
            db += magnitudeDb(peakingBiquad(p.f, p.g, p.q), f, peakingRate(p.f));
        m.freq.push_back(f);
        m.db.push_back(db);
    }
    return m;
}

// What real measurements do, made here: a response at an absolute level from a shape, sampled
// at `perOctave` points per octave from 15 Hz to 22 kHz, with the ripple of reflections growing
// with frequency as in a car.
Measurement realistic(const std::function<double(double)> &shape, unsigned seed,
                      double perOctave = 96, double ripple = 1.0)
{
    // `ripple` is the standard deviation in dB that the noise grows to, not a bound: single points
    // can lie well beyond it.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Measurement m;
    for (double f = 15.0; f <= 22000.0; f *= std::exp2(1.0 / perOctave)) {
        // The share of the ripple rises with log frequency: 0 at 15 Hz, a third at 150 Hz, two
        // thirds at 1500 Hz and the whole from 15 kHz, where min() holds it. With ripple 0 the
        // curve is exactly the shape.
        const double r = ripple * std::min(1.0, std::log10(f / 15.0) / 3.0);
        m.freq.push_back(f);
        m.db.push_back(shape(f) + r * noise(rng));
    }
    return m;
}

// The frequency to evaluate comes first and the filter's centre second. The rate is chosen from
// the centre, as in synthetic(), so one filter keeps one rate along the whole curve.
double peak(double f, double at, double g, double q)
{
    return magnitudeDb(peakingBiquad(at, g, q), f, peakingRate(at));
}

// A speaker's own second-order roll-off below (high) or above (low) a corner.
double rollOff(double f, double corner, bool high)
{
    // x grows into the stop band, and 1 + x^4 is the second-order Butterworth power loss: 3.01 dB
    // at the corner, 12.3 dB one octave beyond it (x = 2, so 10 log10 17), and next to nothing on
    // the pass side.
    const double x = high ? corner / f : f / corner;
    return -10.0 * std::log10(1.0 + x * x * x * x);
}

// In a car: cabin gain, room modes, deep narrow cancellations, a treble roll-off.
double inCar(double f)
{
    // The first term lifts the bass by up to 9 dB, half of that at 50 Hz; the last one takes off 2
    // dB at 6 kHz and tends to 4 dB. The two deep notches, at 176 and 1300 Hz, are the ones
    // matchRules() looks for by frequency, so move them in both places.
    return 84.0 + 9.0 / (1.0 + (f / 50.0) * (f / 50.0)) + peak(f, 45, 10, 6) + peak(f, 110, 7, 5) +
           peak(f, 320, 5, 4) + peak(f, 176, -22, 9) + peak(f, 1300, -16, 12) +
           peak(f, 2500, -4, 1.5) - 4.0 * (f / 6000) * (f / 6000) / (1 + (f / 6000) * (f / 6000));
}

double bookshelf(double f)
{
    // The mode at 33 Hz sits below the 60 Hz corner: the roll-off takes 10.8 dB there and the peak
    // gives 6 back, so the curve stays about 5 dB under its 80 dB level.
    return 80.0 + rollOff(f, 60, true) + peak(f, 33, 6, 5) + peak(f, 2000, 3, 2) +
           peak(f, 3500, -4, 3) + rollOff(f, 19000, false);
}

double tweeter(double f)
{
    // The corner at 1100 Hz lies well under the 3 kHz high-pass that matchRules() puts in front,
    // so at the crossover the driver itself has lost less than 0.1 dB.
    return 90.0 + rollOff(f, 1100, true) + peak(f, 5000, 4, 2) + peak(f, 11000, -3, 3);
}

double woofer(double f)
{
    // The 7 dB peak at 1600 Hz is more than four octaves above the 80 Hz low-pass used with this
    // shape: a large deviation in a region the crossover already silences.
    return 86.0 + rollOff(f, 35, true) + peak(f, 70, 6, 3) + peak(f, 1600, 7, 4) +
           rollOff(f, 3000, false);
}

paramfilter linkwitzRiley24(int index, float freq)
{
    // The fields go in as enable, frequency, gain, Q and a last one that is 3 in the high-pass
    // slot and 4 in the low-pass slot. An index other than kHpfIndex gets the low-pass value.
    return paramfilter{4, freq, -3, crossoverQ(2), index == kHpfIndex ? 3.0f : 4.0f};
}

// The bands' sum at f.
double bandSum(const std::array<paramfilter, kEqBands> &bands, double f)
{
    // The responses in dB are summed over the EQ bands alone. Crossovers stay out, so a
    // crossover's loss cannot hide a boost from the limits checked with this sum.
    double s = 0;
    for (const paramfilter &b : bands)
        s += bandResponseDb(b, f);
    return s;
}

// The common starting point of the match tests. matchLimits() and matchRules() put a crossover
// back into its slot where they need one.
gcsx_chn openChannel()
{
    gcsx_chn c = defaultChannel(0);
    c.filter[kHpfIndex].enable = 0; // crossovers off: the whole range is the EQ's
    c.filter[kLpfIndex].enable = 0;
    return c;
}

} // namespace

// QtTest runs the private slots as tests, in the order they are declared. A slot ending in _data
// is not a test: it builds the rows for the slot of the same name, which then runs once per row.
class tst_measure : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheToolsWrite_data()
    {
        // The names and types given here have to agree with the QFETCH lines of the test, which
        // look the columns up by name at run time.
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
        // Spaces and tabs are mixed as separators within one file, and the figures carry explicit
        // plus signs.
        QTest::newRow("frd") << QByteArray("* Woofer, nearfield\n* freq dB phase\n"
                                           "10.0    +85.2    +12.1\n20.0  +86.0 -3.5\n"
                                           "40.0\t+87.5\t+0.0\n")
                             << 3 << 87.5 << true;
        // The header stands there quoted and bare, without a comment sign, and holds digits and a
        // comma. Neither line may be taken for a point, so two points remain.
        QTest::newRow("calibration") << QByteArray("\"Sens Factor =.58440dB, SERNO: 7001234\"\n"
                                                   "Sens Factor =.58440dB, SERNO: 7001234\n"
                                                   "10.054 -3.4214\n20.104 -1.1032\n")
                                     << 2 << -1.1032 << false;
        // A UTF-8 byte order mark comes before the header. Here the comma separates columns and
        // the dot is the decimal mark: 200,2.5 is 200 Hz at 2.5 dB.
        QTest::newRow("BOM, CRLF, commas")
            << QByteArray("\xEF\xBB\xBFHz,dB\r\n100,1.5\r\n200,2.5\r\n") << 2 << 2.5 << false;
        // With semicolons between the columns the comma becomes the decimal mark: 40,5;71,75 is
        // 40.5 Hz at 71.75 dB.
        QTest::newRow("decimal commas, semicolons") << QByteArray("Frequenz;Pegel\n20,5;70,25\n"
                                                                  "40,5;71,75\n")
                                                    << 2 << 71.75 << false;
        QTest::newRow("comma and space")
            << QByteArray("20.0, 3.5\n40.0, 4.5\n") << 2 << 4.5 << false;
        // Tabs separate the columns, so the comma groups thousands: 1,034.18 is 1034.18 Hz. Read
        // as 1.034 it would fall below 980.5 and the file would be refused as not ascending.
        QTest::newRow("thousands by comma, tabs")
            << QByteArray("Freq\tSPL\n980.5\t70.1\n1,034.18\t71.5\n12,500.0\t69.5\n") << 3 << 69.5
            << false;
        // The separators are the file's: a round value among grouped ones is no decimal.
        QTest::newRow("thousands by comma, a round value among them")
            << QByteArray("Freq\tSPL\n11,712.9\t-2.0\n12,126\t-1.5\n12,553.7\t-1.0\n") << 3 << -1.0
            << false;
        // Three ways to group thousands: a no-break space in UTF-8, a thin space in UTF-8 and the
        // single Latin-1 byte A0. The literals are split after the escapes because a hex escape
        // takes in all hex digits that follow, so "\xA0" directly before 034 would become one
        // larger number.
        QTest::newRow("thousands by non-breaking and thin space")
            << QByteArray("980,5;70,1\n1\xC2\xA0"
                          "034,18;71,5\n2\xE2\x80\x89"
                          "000;72,5\n"
                          "4\xA0"
                          "000;73,5\n")
            << 4 << 73.5 << false;
        // The points at 0 and 0.732 Hz are dropped, which leaves two of four. The row's name
        // matters: the test looks for its first letters, DFT, to expect a note instead of none.
        QTest::newRow("DFT export from 0 Hz")
            << QByteArray("Freq(Hz)\tSPL(dB)\tPhase\n0.000\t-12.0\t0\n0.732\t40.5\t0\n"
                          "1.465\t60.2\t1\n2.197\t61.0\t2\n")
            << 2 << 61.0 << true;
    }

    // A calibration file's own header: its Sens Factor and serial number are read from the
    // comments before the figures only, and a figure no microphone has is not taken.
    void calibrationHeaderRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        // A missing factor needs a mark that no figure can be confused with, since 0 dB would be a
        // valid one.
        QTest::addColumn<double>("factor"); // NaN: none
        QTest::addColumn<QString>("serial");
        const double none = std::nan("");
        QTest::newRow("quoted, as miniDSP's") << QByteArray("\"Sens Factor =-1.378dB, SERNO: "
                                                            "7001234\"\n10 -2.1\n1000 0\n")
                                              << -1.378 << QStringLiteral("7001234");
        // The factor has no digit before its point, and the gain stands between it and the serial
        // number, so neither may be found by a fixed position.
        QTest::newRow("with the gain, no leading zero")
            << QByteArray("Sens Factor =.5844dB, AGain =18dB, SERNO: 8000456\n10 -2\n") << 0.5844
            << QStringLiteral("8000456");
        QTest::newRow("none") << QByteArray("* Freq(Hz) SPL(dB)\n10 -2\n") << none << QString();
        QTest::newRow("not a figure")
            << QByteArray("Sens Factor =abc dB\n10 -2\n") << none << QString();
        // The text is a well-formed number, but -99 dB is out of the range taken for a microphone,
        // so it counts as no factor.
        QTest::newRow("no microphone's")
            << QByteArray("Sens Factor =-99dB\n10 -2\n") << none << QString();
        // The first line of figures ends the header: factor and serial number that follow it are
        // both ignored.
        QTest::newRow("after the figures")
            << QByteArray("10 -2\n\"Sens Factor =-1dB, SERNO: 1\"\n") << none << QString();
    }

    void calibrationHeaderRead()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, factor);
        QFETCH(QString, serial);
        const MeasurementReader::CalibrationHeader h = MeasurementReader::calibrationHeader(text);
        // NaN is unequal even to itself, so the test first agrees on whether there is a factor and
        // compares the value after that.
        QCOMPARE(std::isnan(h.sensFactorDb), std::isnan(factor));
        if (!std::isnan(factor))
            QCOMPARE(h.sensFactorDb, factor);
        QCOMPARE(h.serial, serial);
    }

    void readsWhatTheToolsWrite()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, points);
        QFETCH(double, lastDb);
        QFETCH(bool, phase);
        Measurement m;
        QString error;
        QStringList notes;
        QVERIFY2(MeasurementReader::parse(text, QStringLiteral("m.txt"), &m, &error, &notes),
                 qPrintable(error));
        // The count shows lines lost or wrongly taken in, the last level shows columns or decimal
        // marks mixed up. A failing QCOMPARE leaves the function, so back() below is not reached
        // on a wrong count.
        QCOMPARE(int(m.freq.size()), points);
        // What lies under 1 Hz is said once, not refused.
        if (QByteArray(QTest::currentDataTag()).startsWith("DFT"))
            QCOMPARE(notes, QStringList{QStringLiteral("m.txt: 2 points under 1 Hz skipped")});
        else
            QVERIFY(notes.isEmpty());
        QCOMPARE(m.db.back(), lastDb);
        QCOMPARE(!m.phase.empty(), phase);
    }

    // A take's noise floor goes into its file and comes back with it, smoothed alike; a floor
    // that does not fit the points, or holds a value no level is, is left out and said so.
    void noiseFloorInTheFile()
    {
        // The members are frequency, level, phase and noise floor, in this order; the phase is
        // left empty. The floors are whole numbers, which a 4-byte float holds exactly, so they
        // can be compared without a tolerance after the round trip.
        Measurement m{{100, 1000, 10000}, {-20, -10, -30}, {}, {-60, -70, -55}};
        const QByteArray text = MeasurementReader::toText(m, QStringLiteral("a take"));
        Measurement back;
        QString error;
        QStringList notes;
        QVERIFY2(MeasurementReader::parse(text, QStringLiteral("m.txt"), &back, &error, &notes),
                 qPrintable(error));
        QCOMPARE(back.noise, m.noise);
        QVERIFY(notes.isEmpty());
        // At 1000 Hz the level is 60 dB above its floor. At 10 kHz it is -30 over -55, so 25 dB,
        // which falls short of the 30 dB margin asked for.
        QVERIFY(back.heard(1000) && !back.heard(10000, 30));
        // Smoothing may change the number of points, and the floor has to follow so that an index
        // still means the same frequency in both.
        QCOMPARE(int(smoothed(back, Smoothing{3}).noise.size()),
                 int(smoothed(back, Smoothing{3}).freq.size()));

        const QByteArray tag(MeasurementReader::kNoiseTag);
        const float nan = std::nanf("");
        // The first floor is 8 bytes, two floats for three points, and so too short. The second
        // has the right 12 bytes, but its first float is NaN.
        for (const QByteArray &floor :
             {QByteArray(8, '\0'),
              QByteArray(reinterpret_cast<const char *>(&nan), 4) + QByteArray(8, '\0')}) {
            QByteArray damaged = text;
            // Replaces what stands between the tag and the end of its line with the damaged floor
            // in Base64; the rest of the file stays as written.
            const int from = damaged.indexOf(tag) + tag.size();
            damaged.replace(from, damaged.indexOf('\n', from) - from, floor.toBase64());
            notes.clear();
            // The parse still succeeds: a bad floor costs the floor, not the measurement.
            QVERIFY(
                MeasurementReader::parse(damaged, QStringLiteral("m.txt"), &back, &error, &notes));
            // On the first round `back` still holds the floor of the good file, so an empty one
            // shows that it was replaced and not just left alone.
            QVERIFY(back.noise.empty());
            QCOMPARE(notes, QStringList{QStringLiteral("m.txt: the noise floor it records does "
                                                       "not fit its points and was left out")});
        }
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
        // 1e999 has the form of a number but overflows a double, which gives it a message of its
        // own, apart from text that is no number.
        QTest::newRow("not finite") << QByteArray("20 1\n40 1e999\n")
                                    << QStringLiteral("m.txt:2: a value that is not finite");
        QTest::newRow("nan") << QByteArray("20 1\n40 nan\n")
                             << QStringLiteral("m.txt:2: 'nan' is not a number");
        QTest::newRow("no magnitude")
            << QByteArray("20\n40\n") << QStringLiteral("m.txt:1: no magnitude column");
        // 0 Hz and the tiny 1e-310 fall under the 1 Hz limit and are skipped, not refused. The
        // count is taken after that, so one point is left and the file fails.
        QTest::newRow("only under 1 Hz left")
            << QByteArray("0 1\n1e-310 1\n40 2\n") << QStringLiteral("m.txt: fewer than 2 points");
        // The message repeats the figure as the file writes it, 2e5 and not 200000, so that it can
        // be found there by a search.
        QTest::newRow("absurd frequency")
            << QByteArray("20 1\n2e5 2\n")
            << QStringLiteral("m.txt:2: a frequency of 2e5 Hz (up to 100000 Hz are read)");
        QTest::newRow("absurd level")
            << QByteArray("20 1\n40 3000\n")
            << QStringLiteral("m.txt:2: a level of 3000 dB (at most 300 dB either way)");
        QTest::newRow("the file's own text quoted")
            << QByteArray("20\t1\n1,034,5\t2\n")
            << QStringLiteral("m.txt:2: '1,034,5' is not a number");
        QTest::newRow("absurd phase") << QByteArray("20 1 0\n40 2 1e12\n")
                                      << QStringLiteral("m.txt:2: a phase of 1e12 degrees");
        // One byte over the limit. The message states the limit in words, so a change of kMaxBytes
        // has to change the text as well. The content is blank and would otherwise end in "fewer
        // than 2 points".
        QTest::newRow("too big") << QByteArray(MeasurementReader::kMaxBytes + 1, ' ')
                                 << QStringLiteral("m.txt: larger than 8 MiB");
    }

    void refusals()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        Measurement m;
        // Values that no row contains: after a refusal they must still be there, so a caller can
        // parse into a measurement it is using without losing it.
        m.freq = {1, 2};
        m.db = {3, 4};
        QString got;
        QVERIFY(!MeasurementReader::parse(text, QStringLiteral("m.txt"), &m, &got));
        QCOMPARE(got, error);
        QCOMPARE(m.db, (std::vector<double>{3, 4})); // untouched
    }

    // Linear in dB against log frequency, the ends held; built-in targets by name.
    // Phase as read: a pure delay reads as that delay at every frequency, whether the file
    // gave its phase unwrapped or wrapped; wrapped, it stays within a turn; no phase, no curve.
    void phaseAndGroupDelay()
    {
        for (const bool wrappedInFile : {false, true}) {
            Measurement m;
            for (double f = 20.0; f <= 20000.0; f *= std::exp2(1.0 / 48)) {
                m.freq.push_back(f);
                m.db.push_back(0.0);
                // A delay of t seconds turns the phase by -360 f t degrees: at 500 Hz and 1.5 ms
                // that is -270. The wrapped file holds the same angle as +90, which is what
                // std::remainder makes of it.
                const double p = -360.0 * f * 1.5e-3; // 1.5 ms late
                m.phase.push_back(wrappedInFile ? std::remainder(p, 360.0) : p);
            }
            const Measurement gd = phase::groupDelayMs(m);
            QCOMPARE(gd.freq.size(), m.freq.size());
            // Up where a 1/48-octave step turns the phase by more than half a turn, no
            // difference can tell the turns apart; below, it reads the delay.
            for (size_t i = 0; i < gd.freq.size(); ++i)
                if (gd.freq[i] < 3000.0)
                    QVERIFY2(
                        std::fabs(gd.db[i] - 1.5) < 1e-6,
                        qPrintable(QStringLiteral("%1 Hz: %2 ms").arg(gd.freq[i]).arg(gd.db[i])));
            // The range is half open: an angle of exactly half a turn has to come out as +180,
            // never as -180, so each direction has one value.
            for (double p : phase::wrapped(m).db)
                QVERIFY(p > -180.0 && p <= 180.0);
        }
        // Without a phase column there is nothing to derive, and both functions answer with an
        // empty curve instead of one made of zeros.
        Measurement none;
        none.freq = {100, 200, 300};
        none.db = {0, 0, 0};
        QVERIFY(phase::wrapped(none).empty() && phase::groupDelayMs(none).empty());
    }

    void interpolation()
    {
        const Measurement t = parsed("100 0\n1000 10\n");
        // The argument is 316 Hz, the geometric mean of 100 and 1000 and so halfway between them
        // on a log axis: 5 dB. Interpolating against plain frequency would give 2.4 dB.
        QCOMPARE(t.dbAt(std::sqrt(1000.0 * 100.0)), 5.0);
        // Outside its points a curve keeps its first or last value; it is not extended along its
        // slope.
        QCOMPARE(t.dbAt(10.0), 0.0);
        QCOMPARE(t.dbAt(20000.0), 10.0);
        Measurement bass;
        QVERIFY(TargetCurve::builtIn(QStringLiteral("bass rise +6 dB below 80 Hz"), &bass));
        QCOMPARE(bass.dbAt(30.0), 6.0);
        QCOMPARE(bass.dbAt(1000.0), 0.0);
        QString error;
        // An unknown name fails, and the message has to mention a curve that does exist, so the
        // user can see what to type.
        QVERIFY(!TargetCurve::load(QStringLiteral("no such curve"), &bass, &error));
        QVERIFY(error.contains(QStringLiteral("flat")));
    }

    // Power is averaged over 1/N octave around each point of the 96-per-octave resampling.
    void smoothingByHand()
    {
        Measurement step;
        // 1000 Hz is exactly three octaves above 125, but 288 multiplications leave a rounding
        // error. The step is therefore set at 999.9, far nearer to 1000 than the previous point,
        // some 7 Hz below.
        for (double f = 125.0; f <= 8000.0; f *= std::exp2(1.0 / 96.0)) {
            step.freq.push_back(f);
            step.db.push_back(f < 999.9 ? 0.0 : 10.0);
        }
        const Measurement s = smoothed(step, Smoothing{1});
        // The smoothed curve has points of its own, so the one nearest to 1000 Hz is looked up
        // instead of relying on an index.
        const auto at = std::min_element(s.freq.begin(), s.freq.end(), [](double a, double b) {
            return std::fabs(a - 1000.0) < std::fabs(b - 1000.0);
        });
        const double got = s.db[size_t(at - s.freq.begin())];
        // One octave at 96 per octave is 48 points on each side plus the centre, 97 in all. 48 of
        // them have power 1 (0 dB) and 49 have power 10 (10 dB): 538 / 97 is 5.55, or 7.44 dB.
        // Averaging the decibels would give 5.05.
        QVERIFY(std::fabs(got - 10.0 * std::log10((48.0 + 49.0 * 10.0) / 97.0)) < 1e-9);
        // A flat curve stays flat whatever the width.
        for (int n : {1, 3, 48, Smoothing::kVariable}) {
            // This covers the ends too, where part of the window has no data. The mean has to be
            // taken over the points that exist, or the curve would sag there.
            const Measurement f = smoothed(parsed("20 3\n20000 3\n"), Smoothing{n});
            QVERIFY(std::all_of(f.db.begin(), f.db.end(),
                                [](double v) { return std::fabs(v - 3) < 1e-9; }));
        }
        // The variable width grows from 1/48 octave in the bass through 1/6 at 1 kHz to 1/3 in the
        // treble. 3162 Hz is halfway from 1 to 10 kHz on a log axis, so the width there is the
        // mean of the two, 1/4 octave.
        const Smoothing var{Smoothing::kVariable};
        QCOMPARE(var.widthOctaves(50), 1.0 / 48);
        QCOMPARE(var.widthOctaves(1000), 1.0 / 6);
        QVERIFY(std::fabs(var.widthOctaves(std::sqrt(10.0) * 1000) - (1.0 / 6 + 1.0 / 3) / 2) <
                1e-12);
        QCOMPARE(var.widthOctaves(15000), 1.0 / 3);
        Smoothing parsedWidth;
        // `n` is the denominator of the width. 1/5 is well formed but not one of the widths
        // offered, so it is refused instead of rounded to a neighbour.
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
        // The expected sum is built from the parts: each peak at the rate that belongs to its own
        // centre, plus the crossovers. The bands left at their defaults must add nothing.
        const double expected = magnitudeDb(peakingBiquad(40, 6, 2), 40, peakingRate(40)) +
                                magnitudeDb(peakingBiquad(2000, -4, 1), 40, peakingRate(2000)) +
                                crossoverResponseDb(c, 40);
        QVERIFY(std::fabs(channelResponseDb(c, 40) - expected) < 1e-9);
        // Bypass removes the EQ bands from the response and leaves the crossovers in it.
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
        // Drawing the logarithm of the frequency spreads the peaks evenly over the octaves; a
        // plain uniform draw would put most of them in the treble.
        std::uniform_real_distribution<double> lf(std::log(30.0), std::log(15000.0)), q(0.7, 4.0);
        std::uniform_real_distribution<double> cut(-5.5, 10.0); // dips no deeper than the boost
        std::vector<Peak> peaks;
        // Values inside braces are evaluated from left to right, so the three draws come in a
        // fixed order. As function arguments their order would be open, and with it the fixture of
        // a given seed.
        for (int i = 0; i < 8; ++i)
            peaks.push_back({std::exp(lf(rng)), cut(rng), q(rng)});
        const Measurement m = synthetic(peaks, unsigned(seed));
        Measurement t;
        QVERIFY(TargetCurve::builtIn(target, &t));
        // The range stays inside the measured 15 Hz to 22 kHz, so the match works on data
        // throughout, not on held end values.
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
        // Goes through all the bands, those the match left alone included, because the whole set
        // ends up in the channel.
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
        // Made to press on the limits: the dip at 300 Hz asks for 8 dB of boost where 3 are
        // allowed, and the peak at 60 Hz lies below the high-pass, where no band may go.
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
        // Comparing bytes allows no rounding: a protected band must be passed through, not
        // computed again.
        QVERIFY(std::memcmp(&r.bands[7], &c.filter[7], sizeof(paramfilter)) == 0);
        // Band 7 belongs to the user, and a band without gain does nothing, so its frequency may
        // stay below the high-pass. The limits apply to the remaining ones.
        for (int b = 0; b < kEqBands; ++b) {
            const paramfilter &f = r.bands[size_t(b)];
            if (b == 7 || f.G == 0)
                continue;
            QVERIFY2(f.freq >= 80, qPrintable(QString::number(f.freq)));
            QVERIFY(f.G <= 3.0f);
        }
        // The protected band and the boost limit from above remain set. Frequency and Q must now
        // match exactly, since they are copied and not fitted.
        o.graphic = true;
        const MatchResult g = EqMatch::match(m, flat, c, o);
        QVERIFY(g.ok);
        for (int b = 0; b < kEqBands; ++b) {
            QCOMPARE(g.bands[size_t(b)].freq, c.filter[b].freq);
            QCOMPARE(g.bands[size_t(b)].Q, c.filter[b].Q);
        }
        // With the EQ bypassed no band would have an effect, so the match refuses instead of
        // reporting an improvement that nobody hears.
        c.eq_bypass = 1;
        QVERIFY(!EqMatch::match(m, flat, c, o).ok);
    }

    void matchRules_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("target");
        // The fixture's name picks the shape, and for the speaker drivers also the crossover, in
        // matchRules(). A name not known there is treated as the woofer.
        QTest::newRow("in a car, flat") << "car"
                                        << "flat";
        QTest::newRow("in a car, bass rise") << "car"
                                             << "bass rise +6 dB below 80 Hz";
        QTest::newRow("in a car, target at an absolute level") << "car"
                                                               << "absolute";
        QTest::newRow("in a car, 1/3-octave points") << "sparse"
                                                     << "flat";
        QTest::newRow("bookshelf in a room") << "bookshelf"
                                             << "bass rise +6 dB below 80 Hz";
        QTest::newRow("tweeter behind a 3 kHz high-pass") << "tweeter"
                                                          << "flat";
        QTest::newRow("woofer behind an 80 Hz low-pass") << "woofer"
                                                         << "flat";
    }

    // On measurements that do what real ones do, the match keeps every rule an installer
    // relies on and still improves the response.
    void matchRules()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, target);
        gcsx_chn c = openChannel();
        Measurement m;
        // The arguments after the shape are seed, points per octave and ripple. "sparse" is the
        // same car at three points per octave and without noise.
        if (fixture == QLatin1String("car"))
            m = realistic(inCar, 3);
        else if (fixture == QLatin1String("sparse"))
            m = realistic(inCar, 3, 3, 0.0);
        else if (fixture == QLatin1String("bookshelf"))
            m = realistic(bookshelf, 4, 48, 0.5);
        else if (fixture == QLatin1String("tweeter"))
            m = realistic(tweeter, 5, 96, 0.7);
        else
            m = realistic(woofer, 6, 96, 0.7);
        if (fixture == QLatin1String("tweeter"))
            c.filter[kHpfIndex] = linkwitzRiley24(kHpfIndex, 3000);
        if (fixture == QLatin1String("woofer"))
            c.filter[kLpfIndex] = linkwitzRiley24(kLpfIndex, 80);
        Measurement t;
        if (target == QLatin1String("absolute"))
            t = parsed("20 95\n60 94\n200 88\n1000 86\n10000 83\n20000 82\n");
        else
            QVERIFY(TargetCurve::builtIn(target, &t));

        const MatchOptions o;
        const MatchResult r = EqMatch::match(m, t, c, o);
        QVERIFY2(r.ok, qPrintable(r.error));
        qInfo("%.0f-%.0f Hz, RMS %.2f -> %.2f dB, %d bands, %.0f ms; %s", r.lo, r.hi, r.rmsBefore,
              r.rmsDeviation, r.bandsUsed, r.milliseconds,
              qPrintable(r.dipNotes().join(QStringLiteral("; "))));
        // More than two octaves must remain after the match has chosen its own range, so it cannot
        // reach good figures by shrinking the range to a piece that already fits.
        QVERIFY2(std::log2(r.hi / r.lo) > 2, "the range did not collapse");

        // The bands' sum never boosts more than 6 dB, 1 dB beyond the crossover corners.
        std::vector<double> check;
        // The grid has 192 points per octave. The centres of the bands are added to it, because a
        // narrow band peaks there and its top could lie between two grid points.
        for (double f = 20; f <= 20000; f *= std::exp2(1.0 / 192))
            check.push_back(f);
        for (const paramfilter &b : r.bands)
            check.push_back(b.freq);
        // A crossover that is off becomes a corner at 0 or 1e9 Hz, so the comparisons in the loop
        // are never true and the 6 dB limit applies over the whole range.
        const float hp = c.filter[kHpfIndex].enable >= 1 ? c.filter[kHpfIndex].freq : 0;
        const float lp = c.filter[kLpfIndex].enable >= 1 ? c.filter[kLpfIndex].freq : 1e9f;
        for (double f : check) {
            // Past the corner the limit falls to 1 dB: below 2400 Hz for the high-pass at 3 kHz,
            // above 100 Hz for the low-pass at 80 Hz. Boosting there would only work against the
            // crossover.
            const double limit = (f < 0.8 * double(hp) || f > 1.25 * double(lp)) ? 1.0 : 6.0;
            QVERIFY2(bandSum(r.bands, f) <= limit + 0.01,
                     qPrintable(QStringLiteral("%1 dB at %2 Hz").arg(bandSum(r.bands, f)).arg(f)));
        }
        // Cancellations are named and not filled.
        if (fixture == QLatin1String("car")) {
            // These are the two notches of inCar(). 0.05 octave is about 3.5 percent, so the first
            // one has to be reported between 170 and 182 Hz. The sparse fixture is left out: at
            // three points per octave such narrow notches can fall between the points.
            for (double null : {176.0, 1300.0}) {
                QVERIFY2(
                    std::any_of(r.dips.begin(), r.dips.end(),
                                [&](double f) { return std::fabs(std::log2(f / null)) < 0.05; }),
                    qPrintable(r.dipNotes().join(QLatin1Char(','))));
                QVERIFY(bandSum(r.bands, null) <= EqMatch::kDipBoost + 0.01);
            }
            QVERIFY(r.dipNotes().first().contains(QStringLiteral("left alone: a cancellation")));
        }
        // Economy: no small bands, no two on one frequency.
        std::vector<double> active;
        for (const paramfilter &b : r.bands) {
            QVERIFY(b.freq >= 20 && b.freq <= 20000 && b.Q >= 0.1f && b.Q <= 8);
            QVERIFY(b.G >= -12 && b.G <= 6);
            // A band counts as used if it is enabled and has gain. bandsUsed has to follow the
            // same definition, which is compared after the loop.
            if (b.enable != 0 && b.G != 0) {
                QVERIFY2(std::fabs(b.G) >= 0.2f, qPrintable(QString::number(b.G)));
                active.push_back(b.freq);
            }
        }
        QCOMPARE(int(active.size()), r.bandsUsed);
        // The bands come in no promised order, so they are sorted before neighbours are compared.
        // The least distance is 1/12 octave, for example 1000 and 1059.5 Hz, with a little slack
        // for frequencies stored as float.
        std::sort(active.begin(), active.end());
        for (size_t i = 1; i < active.size(); ++i)
            QVERIFY2(std::log2(active[i] / active[i - 1]) >= 1.0 / 12 - 1e-3,
                     qPrintable(QStringLiteral("%1 and %2 Hz").arg(active[i - 1]).arg(active[i])));

        // Honest figures: the graph's prediction against the target on a dense grid.
        gcsx_chn after = c;
        // Takes over the EQ bands and keeps the crossovers of `c`, so `after` is the channel as it
        // would be once the match is applied.
        for (int b = 0; b < kEqBands; ++b)
            after.filter[b] = r.bands[size_t(b)];
        const Measurement shown = smoothed(m, o.smoothing);
        double mean = 0, sq = 0;
        int n = 0;
        // Finds the target's mean over the same log grid that is used below. Taking it away leaves
        // the shape, which r.level then puts at the height the match chose.
        for (double f = r.lo; f <= r.hi; f *= std::exp2(1.0 / 96), ++n)
            mean += t.dbAt(f);
        mean /= n;
        n = 0;
        for (double f = r.lo; f <= r.hi; f *= std::exp2(1.0 / 96), ++n) {
            // Smoothed measurement plus the new channel's response, minus target plus crossover.
            // The crossover is part of both sides and cancels out, so its intended slope does not
            // count as a deviation.
            const double d = shown.dbAt(f) + channelResponseDb(after, f) -
                             (t.dbAt(f) - mean + r.level + crossoverResponseDb(c, f));
            sq += d * d;
        }
        QVERIFY2(std::fabs(std::sqrt(sq / n) - r.rmsDeviation) < 0.05,
                 qPrintable(QStringLiteral("%1 %2").arg(std::sqrt(sq / n)).arg(r.rmsDeviation)));

        // The goal: 1/12-octave RMS down to 0.8 of what it was, or under 1 dB.
        const Measurement twelfth = smoothed(m, Smoothing{12});
        double before = 0, now = 0, worst = 0;
        // Both calls use the same curve, target and range and differ in the channel alone: `c`
        // gives the RMS before, `after` the RMS now. `worst` is written by both and not used.
        QVERIFY(EqMatch::deviation(twelfth, t, c, r.range, &worst, &before));
        QVERIFY(EqMatch::deviation(twelfth, t, after, r.range, &worst, &now));
        // From 4 dB the result must be 3.2 dB or less. The second condition is for responses that
        // were good to begin with: from 1.1 dB anything under 1 dB will do.
        QVERIFY2(now <= 0.8 * before || now < 1.0,
                 qPrintable(QStringLiteral("%1 -> %2 dB").arg(before).arg(now)));
    }

    // A target is taken by its shape; a range under an octave is refused with its figures; an
    // explicit range stops at the data; numbers that are no numbers refuse before any band.
    void matchRange()
    {
        const Measurement m = realistic(inCar, 7);
        // The second target is the first one raised by 88 dB at each point (7 and 95, -6 and 82).
        // The match takes a target by its shape, so range and remaining deviation have to agree.
        const Measurement relative = parsed("20 7\n60 6\n200 0\n1000 -2\n10000 -5\n20000 -6\n");
        const Measurement absolute = parsed("20 95\n60 94\n200 88\n1000 86\n10000 83\n20000 82\n");
        const gcsx_chn c = openChannel();
        const MatchResult a = EqMatch::match(m, relative, c, MatchOptions());
        const MatchResult b = EqMatch::match(m, absolute, c, MatchOptions());
        QVERIFY(a.ok && b.ok);
        QCOMPARE(a.lo, b.lo);
        QCOMPARE(a.hi, b.hi);
        QVERIFY(std::fabs(a.rmsDeviation - b.rmsDeviation) < 0.05);

        // 1000 to 1800 Hz is 0.85 of an octave, just short of the minimum.
        MatchOptions narrow;
        narrow.lo = 1000;
        narrow.hi = 1800;
        const MatchResult n = EqMatch::match(m, relative, c, narrow);
        QVERIFY(!n.ok);
        QCOMPARE(n.error, QStringLiteral("the match range 1000-1800 Hz is under one octave"));
        // A refused match returns the channel's own bands, so a caller that copies them without
        // looking at `ok` changes nothing.
        QVERIFY(std::memcmp(n.bands.data(), c.filter, sizeof(paramfilter) * kEqBands) == 0);

        Measurement part;
        for (size_t i = 0; i < m.freq.size(); ++i)
            if (m.freq[i] >= 100 && m.freq[i] <= 5000) {
                part.freq.push_back(m.freq[i]);
                part.db.push_back(m.db[i]);
            }
        MatchOptions wide;
        wide.lo = 20;
        wide.hi = 20000;
        const MatchResult w = EqMatch::match(part, relative, c, wide);
        QVERIFY(w.ok);
        // The range ends at the first and last measured points, compared exactly, and not at the
        // 20 and 20000 Hz asked for. Beyond them the curve would be held end values, not data.
        QCOMPARE(w.lo, part.freq.front());
        QCOMPARE(w.hi, part.freq.back());

        Measurement broken = part;
        // A single NaN in the middle would spread through every sum it enters, so it has to be
        // found before the fitting starts.
        broken.db[broken.db.size() / 2] = std::nan("");
        const MatchResult x = EqMatch::match(broken, relative, c, MatchOptions());
        QVERIFY(!x.ok);
        QVERIFY(std::memcmp(x.bands.data(), c.filter, sizeof(paramfilter) * kEqBands) == 0);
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
        // The HP line goes to the high-pass and not among the peaks, and "None" marks an empty
        // slot: it is neither a peak nor reported as skipped.
        QCOMPARE(int(set.peaks.size()), 2);
        QCOMPARE(set.peaks[0].filter.freq, 28.55f);
        QCOMPARE(set.peaks[0].filter.G, -4.3f);
        // An empty name selects the filters of a file that names no channels.
        FilterSet::Selection all = set.select(QString());
        QVERIFY(all.highPass && all.highPass->enable == 2.0f && all.highPass->freq == 80.0f);
        QVERIFY(all.skipped.isEmpty());

        const QByteArray apo =
            "Preamp: -6.5 dB\nChannel: L\n"
            "Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 1.41\n"
            "Filter: ON PEQ Fc 200 Hz Gain 2 dB BW Oct 0.5\n"
            "Channel: R\nPreamp: -2 dB\nFilter 3: ON PK Fc 300 Hz Gain 1 dB Q 2\n"
            "Filter 4: ON LS Fc 50 Hz Gain 3 dB\n"
            "Filter 5: ON PK Fc 400 Hz Gain 15 dB Q 2\n"
            "Filter 6: ON LPQ Fc 8000 Hz Q 0.5\n";
        QVERIFY(FilterText::parse(apo, QStringLiteral("apo.txt"), &set, &error));
        QCOMPARE(set.channels, (QStringList{QStringLiteral("L"), QStringLiteral("R")}));
        // Each channel sees its own lines, the skipped ones and the preamp included.
        const FilterSet::Selection left = set.select(QStringLiteral("L"));
        const FilterSet::Selection right = set.select(QStringLiteral("R"));
        // The preamp above the first Channel line applies to both channels. The one under R adds
        // to it in dB: -6.5 - 2 is -8.5 for R, while L keeps -6.5.
        QCOMPARE(*left.preamp, -6.5);
        QVERIFY(left.skipped.isEmpty());
        QCOMPARE(*right.preamp, -6.5 - 2.0);
        // Three of R's lines cannot be taken over: an unsupported type, a gain too high and a
        // low-pass with a Q that does not fit. Each is reported with its line number in the file,
        // and L does not hear of them.
        QVERIFY2(right.skipped.size() == 3, qPrintable(right.skipped.join(QLatin1Char('\n'))));
        QVERIFY(right.skipped[0].startsWith(QStringLiteral("line 8: filter type LS")));
        QVERIFY(right.skipped[1].startsWith(QStringLiteral("line 9: gain 15 dB")));
        QVERIFY(right.skipped[2].startsWith(QStringLiteral("line 10: LPQ with Q 0.5")));
        // Converts a bandwidth in octaves to Q: for half an octave r is 1.414, and sqrt(r) / (r -
        // 1) gives 1.189 / 0.414, about 2.87.
        const double r = std::exp2(0.5);
        QVERIFY(std::fabs(left.peaks[1].Q - std::sqrt(r) / (r - 1)) < 1e-4);
        gcsx_chn c = defaultChannel(0);
        QVERIFY(FilterText::apply(set, QStringLiteral("R"), &c, &error));
        QCOMPARE(c.filter[0].freq, 300.0f); // only what is under channel R
        QCOMPARE(c.filter[1].G, 0.0f);
        // A channel the file does not name changes nothing.
        for (const QString &missing : {QStringLiteral("C"), QStringLiteral("all")}) {
            // "all" is no wildcard here. The copy is compared byte by byte, so a refused apply
            // must not have touched a single field.
            const gcsx_chn kept = c;
            QVERIFY(!FilterText::apply(set, missing, &c, &error));
            QCOMPARE(error, QStringLiteral("the file has no filters for channel %1 (it names L, R)")
                                .arg(missing));
            QVERIFY(std::memcmp(&kept, &c, sizeof c) == 0);
        }

        // What REW writes in other places: Latin-1 with grouped thousands, and its filter table.
        const QByteArray latin1 = "Filter Settings file\nNotes:H\xF6rplatz\nEqualiser: Generic\n"
                                  "Filter  1: ON  PK       Fc 1\xA0"
                                  "275 Hz  Gain -3,50 dB  Q  4,914\n"
                                  "Filter  2: ON  PK       Fc 12 500 Hz  Gain 2,00 dB  Q 1,000\n"
                                  "Filter  3: ON  PK       Fc 2,250.5 Hz  Gain 1,5 dB  Q 2\n";
        QVERIFY2(FilterText::parse(latin1, QStringLiteral("de.txt"), &set, &error),
                 qPrintable(error));
        QCOMPARE(int(set.peaks.size()), 3);
        // The grouping character here is the Latin-1 byte A0, and the gain and Q on the same line
        // use decimal commas.
        QCOMPARE(set.peaks[0].filter.freq, 1275.0f);
        QCOMPARE(set.peaks[0].filter.Q, 4.914f);
        QCOMPARE(set.peaks[1].filter.freq, 12500.0f);
        // In 2,250.5 the comma groups thousands, while in 1,5 on the same line it is the decimal
        // mark, so each figure has to be judged by its own form.
        QCOMPARE(set.peaks[2].filter.freq, 2250.5f);
        QCOMPARE(set.peaks[2].filter.G, 1.5f);
        const QByteArray table = "Number\tEnabled\tControl\tType\tFrequency(Hz)\tGain(dB)\tQ\t"
                                 "Bandwidth\n"
                                 "1\tTrue\tAuto\tPK\t45.2\t-7.5\t5.1\t0.28\n"
                                 "2\tFalse\tManual\tPK\t1000\t2.0\t1.41\t1.0\n"
                                 "3\tTrue\tAuto\tNone\t\t\t\t\n"
                                 "4\tTrue\tManual\tLS\t60\t3\t0.7\t\n";
        QVERIFY2(FilterText::parse(table, QStringLiteral("table.txt"), &set, &error),
                 qPrintable(error));
        // A disabled filter is still read as a peak, with enable at 0, so its settings are not
        // lost. The empty row vanishes, and the LS row is the one reported as skipped.
        QCOMPARE(int(set.peaks.size()), 2);
        QCOMPARE(set.peaks[0].filter.freq, 45.2f);
        QCOMPARE(set.peaks[0].filter.Q, 5.1f);
        QCOMPARE(set.peaks[1].filter.enable, 0.0f);
        QCOMPARE(set.select(QString()).skipped.size(), 1);

        FilterSet many;
        QByteArray lots;
        // Reading 32 peaks is fine; it is apply() that refuses them for lack of bands. It does not
        // take the first few, because part of a correction is a different correction.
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
            // Gains run from -2.8 to 2.8 dB and Q from 0.3 to 2.8. Most of these are not exact in
            // binary, so the text needs enough digits to bring back the same float.
            c.filter[b].G = float((b % 9) - 4) * 0.7f;
            c.filter[b].Q = 0.3f + 0.25f * float(b % 11);
        }
        // A band that is switched off must keep its frequency, gain and Q through the file, not
        // just its state.
        c.filter[5].enable = 0;
        c.filter[kHpfIndex] = paramfilter{4, 63.5f, -3, crossoverQ(2), 3};
        c.filter[kLpfIndex] = paramfilter{2, 12000, -3, crossoverQ(0), 4};
        for (int format = 0; format < 2; ++format) {
            const QString text = format ? FilterText::toApo(c, 3) : FilterText::toRew(c, 3);
            FilterSet set;
            QString error;
            QVERIFY2(FilterText::parse(text.toUtf8(), QStringLiteral("x"), &set, &error),
                     qPrintable(error));
            QVERIFY(set.skippedLines.empty());
            // Starts from the same defaults as `c`, and the loop covers the crossover slots too.
            // Comparing bytes makes the smallest rounding in the text show up.
            gcsx_chn back = defaultChannel(2);
            QVERIFY(FilterText::apply(set, QString(), &back, &error));
            for (int f = 0; f < kFilters; ++f)
                QVERIFY2(std::memcmp(&back.filter[f], &c.filter[f], sizeof(paramfilter)) == 0,
                         qPrintable(QStringLiteral("format %1 filter %2").arg(format).arg(f)));
            // The check below is for the second format alone, the Equalizer APO text.
            if (!format)
                continue;
            // Preamp: minus the peak of the summed EQ, so Equalizer APO never clips.
            double peakDb = 0;
            // peakDb starts at 0, so a channel without boost expects a preamp of 0 and not a
            // positive one. The response includes the crossovers.
            for (double f = 20; f <= 20000; f *= std::exp2(1.0 / 384))
                peakDb = std::max(peakDb, channelResponseDb(c, f));
            const double preamp = *set.select(QString()).preamp;
            // With a peak of 4 dB the preamp must lie between -4.02 and -3.995. The window is
            // wider on the low side, because a little too much attenuation does no harm, while too
            // little would clip.
            QVERIFY2(preamp <= -peakDb + 0.005 && preamp >= -peakDb - 0.02,
                     qPrintable(QStringLiteral("%1 %2").arg(preamp).arg(peakDb)));
        }
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// after the class, since the class with its Q_OBJECT is declared in this source and not in a
// header.
QTEST_GUILESS_MAIN(tst_measure)
#include "tst_measure.moc"
