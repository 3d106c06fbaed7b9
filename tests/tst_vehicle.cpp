// The vehicle file: what a car tune's report holds comes back whole from the folder, unknown
// figures as unknown; a damaged or foreign folder is refused with where and why, and nothing
// of it is taken.
#include "SceneFiles.h"
#include "VehicleFile.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace
{

// Builds ten points by doubling from 20 Hz to 10240 Hz; the next, 20480, is past the limit. The
// damaged-curve row below counts on 40 Hz being the second point.
Measurement curve(double level)
{
    Measurement m;
    for (double f = 20.0; f <= 20000.0; f *= 2.0) {
        m.freq.push_back(f);
        // One dB more per octave, crossing the level at 1 kHz: at 20 Hz log2(0.02) is about -5.64,
        // so a level of -20 gives -25.64 dB. Such values have no exact decimal form, hence the
        // tolerance when they are compared.
        m.db.push_back(level + std::log2(f / 1000.0));
        m.noise.push_back(level - 50.0);
    }
    return m;
}

// Fills one report that the tests here share. What is left unset matters too: rmsAfter, the pair's
// playedA and the before image must come back as unknown or empty.
Vehicle sample()
{
    Vehicle v;
    CarTuneReport &r = v.report;
    r.ok = true;
    r.header.amplifier = QStringLiteral("Brisa-3");
    r.header.serial = QStringLiteral("SIM-0001");
    r.header.when = QDateTime(QDate(2027, 1, 3), QTime(11, 20));
    r.header.microphone = QStringLiteral("calibration mic.txt, -18.0 dBFS at 94 dB SPL");
    r.header.timing = QStringLiteral("loopback on recording channel 2");
    r.header.sweep = QStringLiteral("2.0 s at 48000 Hz, from -30.0 dBFS, at most -10.0 dBFS");
    r.targetName = QStringLiteral("harman");
    r.equalised = false;
    // Counted from 0, so the file calls them outputs 3 and 4, which the replaced texts in the rows
    // below rely on.
    for (int ci : {2, 3}) {
        OutputTune o;
        o.ci = ci;
        o.position = ci == 2 ? QStringLiteral("FL MR") : QStringLiteral("FR MR");
        o.measured = true;
        o.arrivalBefore = 3.25 + ci;
        o.arrivalAfter = 4.5;
        o.delaySet = 1.25;
        o.volumeSet = -2.5;
        // The phase and the miswired flag differ between the two outputs, so values that landed on
        // the wrong one would show.
        o.phaseSet = ci == 3 ? 180.0f : 0.0f;
        o.miswired = ci == 3;
        o.rmsBefore = 3.1;
        o.limits.push_back({1500.0, 1700.0, 1600.0, -4.5});
        o.dips = {176.0};
        // Quotes and letters outside ASCII need escaping or encoding in the file, so a note that
        // lost either would not compare equal.
        o.notes << QStringLiteral("a note with \"quotes\" and ünïcode");
        o.response = curve(-20.0);
        o.after = curve(-22.0);
        o.speaker = curve(-10.0);
        r.outputs.push_back(o);
    }
    PairTune p;
    p.a = 2;
    p.b = 3;
    p.hz = 500;
    p.lo = 350;
    p.hi = 700;
    p.worstBefore = 4.5;
    p.meanBefore = 2.0;
    p.sum = curve(-16.0);
    r.pairs.push_back(p);
    r.system = curve(-12.0);
    r.notes << QStringLiteral("with every output playing, a dip at 5831 Hz");
    v.notes = QStringLiteral("Golf VII, customer's own subwoofer");
    // One delay moved off the defaults makes the scene differ from a blank one.
    gcsx_param tune = defaultParam();
    tune.chn[2].delay = 1.25f;
    v.after = ampImage(&tune);
    return v;
}

} // namespace

// Qt Test runs the private slots in turn and feeds damagedFilesRefused one row at a time from the
// _data slot of the same name.
class tst_vehicle : public QObject
{
    Q_OBJECT
private slots:
    // Saved and opened: the same report to the character, the unknown figures unknown, the
    // notes, the curves with their noise floors, and the tune as a scene.
    void savedAndOpenedWhole()
    {
        // The golf folder does not exist yet, so save has to make it.
        QTemporaryDir dir;
        const Vehicle v = sample();
        QString why;
        QVERIFY2(vehiclefile::save(dir.filePath(QStringLiteral("golf")), v, &why), qPrintable(why));
        Vehicle back;
        QVERIFY2(vehiclefile::open(dir.filePath(QStringLiteral("golf/vehicle.json")), &back, &why),
                 qPrintable(why));
        // The rendered text compares many fields in one go; the checks after it look at values
        // directly, since rounding in the text could hide a difference.
        QCOMPARE(back.report.toMarkdown(), v.report.toMarkdown());
        QCOMPARE(back.notes, v.notes);
        QCOMPARE(back.after, v.after);
        QVERIFY(back.before.isEmpty());
        // A NaN is unequal even to itself, so it is asked for by isnan.
        QVERIFY(std::isnan(back.report.outputs[1].rmsAfter));
        QCOMPARE(back.report.outputs[1].phaseSet, 180.0f);
        const Measurement &speaker = back.report.outputs[0].speaker;
        QCOMPARE(speaker.freq, v.report.outputs[0].speaker.freq);
        for (size_t i = 0; i < speaker.db.size(); ++i)
            QVERIFY(std::fabs(speaker.db[i] - v.report.outputs[0].speaker.db[i]) < 0.001);
        QCOMPARE(speaker.noise.size(), speaker.freq.size());
        QCOMPARE(back.report.header.when, v.report.header.when);
        QVERIFY(back.report.pairs[0].playedA.empty());
        // Channel index 2 is output 3 in the file names.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("golf/output-3-before.txt"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("golf/tune.amp"))));
    }

    // What a damaged, foreign or newer file gives: a refusal naming the field, never a part.
    void damagedFilesRefused_data()
    {
        // Each row is a text to find in the saved JSON, what replaces it, and how the refusal must
        // begin.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{") << QByteArray("[[") << "not JSON";
        QTest::newRow("another format")
            << QByteArray("NORVA vehicle") << QByteArray("REW") << "not a vehicle file";
        QTest::newRow("newer") << QByteArray("\"version\": 1") << QByteArray("\"version\": 7")
                               << "written by a newer NORVA (version 7)";
        QTest::newRow("no such output")
            << QByteArray("\"output\": 3") << QByteArray("\"output\": 13")
            << "report.outputs[0].output: not a whole number from 1 to 12";
        QTest::newRow("an output twice")
            << QByteArray("\"output\": 4") << QByteArray("\"output\": 3")
            << "report.outputs[1].output: output 3 is there twice";
        QTest::newRow("a figure as text")
            << QByteArray("\"delay_set_ms\": 1.25") << QByteArray("\"delay_set_ms\": \"1.25\"")
            << "report.outputs[0].delay_set_ms: not a figure a report holds";
        // 1e300 is a valid JSON number and a finite double, so only a range check can refuse it.
        QTest::newRow("a figure beyond any car")
            << QByteArray("\"delay_set_ms\": 1.25") << QByteArray("\"delay_set_ms\": 1e300")
            << "report.outputs[0].delay_set_ms: not a figure a report holds";
        QTest::newRow("a flag as a number")
            << QByteArray("\"miswired\": false") << QByteArray("\"miswired\": 0")
            << "report.outputs[0].miswired: not true or false";
        // The backslash and n are two characters here: the curve sits in a JSON string with its
        // line breaks escaped. 40 Hz becomes 10 Hz, which falls below the 20 Hz before it.
        QTest::newRow("a curve out of order")
            << QByteArray("\\n40.000000") << QByteArray("\\n10.000000")
            << "report.outputs[0].after";
        QTest::newRow("the report missing")
            << QByteArray("\"report\"") << QByteArray("\"repor_\"") << "report: not an object";
    }
    void damagedFilesRefused()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, error);
        QByteArray json = vehiclefile::toJson(sample());
        // Just the first match is replaced, which is why most rows expect outputs[0] in the
        // message.
        const int at = json.indexOf(from);
        // Without this, a row whose text is no longer in the file would test undamaged JSON.
        QVERIFY2(at >= 0, from.constData());
        json.replace(at, from.size(), to);
        // The target starts filled and marked, so a refusal that had already overwritten its notes
        // is caught at the end.
        Vehicle out = sample();
        out.notes = QStringLiteral("kept");
        QString why;
        QVERIFY(!vehiclefile::fromJson(json, &out, &why));
        // Only the start is compared, so a row may name just the field, as the curve row does.
        QVERIFY2(why.startsWith(error), qPrintable(why));
        QCOMPARE(out.notes, QStringLiteral("kept"));
    }

    // The scenes beside it are read as any scene file: a short one, or one whose values no
    // editor could set, refuses the folder; so does a folder with no vehicle.json at all.
    void damagedScenesRefused()
    {
        QTemporaryDir dir;
        QString why;
        Vehicle out;
        QVERIFY(!vehiclefile::open(dir.path(), &out, &why));
        QVERIFY2(why.contains(QStringLiteral("vehicle.json")), qPrintable(why));
        QVERIFY(vehiclefile::save(dir.path(), sample(), &why));
        QFile tune(dir.filePath(QStringLiteral("tune.amp")));
        // WriteOnly empties the file first, so 100 bytes replace the whole scene while
        // vehicle.json stays intact.
        QVERIFY(tune.open(QIODevice::WriteOnly));
        tune.write(QByteArray(100, 'x'));
        // Closing writes out the buffered bytes before open reads the folder again.
        tune.close();
        QVERIFY(!vehiclefile::open(dir.path(), &out, &why));
        QVERIFY2(why.contains(QStringLiteral("tune.amp")), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(tst_vehicle)
#include "tst_vehicle.moc"
