// What differs between two tunes, in words: one planted difference of each kind of parameter
// gives exactly one line naming it, and equal tunes give none.
#include "ParamStore.h"
#include "TuneDiff.h"

#include <QtTest>
#include <cstring>
#include <functional>

// Lets the edit function travel through a test data column. The declaration has to stand outside
// any namespace.
Q_DECLARE_METATYPE(std::function<void(TuneState &)>)

namespace
{

// The common starting tune. Everything is zeroed before the defaults go in, so fields they do not
// cover, such as the link groups, have a known value in every test.
TuneState base()
{
    TuneState t;
    std::memset(&t, 0, sizeof t);
    t.param = defaultParam();
    t.subinfo = defaultSubinfo();
    t.subinfo.present = 1;
    return t;
}

} // namespace

// The rows edit one parameter in a copy of base(), and the test compares both tunes in both
// directions. The remaining tests cover scope, channel count, summary text and the byte form.
class tst_tunediff : public QObject
{
    Q_OBJECT

private slots:
    // Indexes in the code start at 0 and numbers in the text at 1, so chn[1] is "Ch 2" and
    // filter[6] is "band 7". An empty line means that the wording is not checked, only the count
    // and the kind of send.
    void oneLinePerDifference_data()
    {
        using Edit = std::function<void(TuneState &)>;
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("send");
        const QString arrow = QStringLiteral(" \u2192 ");
        // Taking the lambda as an Edit converts it to the column's exact type, which QTest
        // requires; the enum goes in as an int for the same reason.
        auto row = [&](const char *name, Edit e, const QString &line, TuneChange::Send send) {
            QTest::newRow(name) << e << line << int(send);
        };
        using S = TuneChange::Send;
        // Negative numbers are printed with the minus sign U+2212 and not with a hyphen, so the
        // expected texts spell it out.
        row(
            "master volume", [](TuneState &t) { t.param.vol_output = -12.5f; },
            QStringLiteral("Master volume: 0.0 dB") + arrow + QStringLiteral("\u221212.5 dB"),
            S::MainVolume);
        // The tune stores "on" and the text speaks of mute, so the value is inverted: on_output 0
        // reads as mute on. The same holds for a channel's enable.
        row(
            "master mute", [](TuneState &t) { t.param.on_output = 0; },
            QStringLiteral("Master mute: off") + arrow + QStringLiteral("on"), S::MainVolume);
        row(
            "source", [](TuneState &t) { t.param.in_source = 2; },
            QStringLiteral("Source: high level") + arrow + QStringLiteral("Bluetooth"), S::Source);
        row(
            "channel delay", [](TuneState &t) { t.param.chn[1].delay = 1.2f; },
            QStringLiteral("Ch 2 delay: 0.00 ms") + arrow + QStringLiteral("1.20 ms"),
            S::OutChnVol);
        row(
            "channel phase", [](TuneState &t) { t.param.chn[0].phase = 180; },
            QStringLiteral("Ch 1 phase: 0\u00b0") + arrow + QStringLiteral("180\u00b0"),
            S::OutChnVol);
        row(
            "channel mute", [](TuneState &t) { t.param.chn[11].enable = 0; },
            QStringLiteral("Ch 12 mute: off") + arrow + QStringLiteral("on"), S::OutChnVol);
        row(
            "input level", [](TuneState &t) { t.param.chn[2].in[1].InLevels[3] = -6; },
            QStringLiteral("Ch 3 low level input 4 level: \u221240.0 dB") + arrow +
                QStringLiteral("\u22126.0 dB"),
            S::InLevel);
        row(
            "digital input", [](TuneState &t) { t.param.chn[2].in2[0].enableR = 1; },
            QStringLiteral("Ch 3 Bluetooth R: off") + arrow + QStringLiteral("on"), S::InEnables);
        row(
            "speaker position", [](TuneState &t) { t.param.chn[4].name_type = 7; },
            QStringLiteral("Ch 5 speaker position: 0") + arrow + QStringLiteral("7"), S::NameId);
        // Two fields of the same band change here and must still give a single line.
        row(
            "band",
            [](TuneState &t) {
                paramfilter &f = t.param.chn[2].filter[6];
                f.freq = 1250;
                f.G = -1.5f;
            },
            QStringLiteral("Ch 3 band 7: 80 Hz +0.0 dB") + arrow +
                QStringLiteral("1250 Hz \u22121.5 dB"),
            S::Peq);
        // Q is named only when it differs: the row above leaves it out, while here both sides show
        // it.
        row(
            "band Q", [](TuneState &t) { t.param.chn[0].filter[0].Q = 4.0f; },
            QStringLiteral("Ch 1 band 1: 20 Hz +0.0 dB Q 3.30") + arrow +
                QStringLiteral("20 Hz +0.0 dB Q 4.00"),
            S::Peq);
        row(
            "high-pass",
            [](TuneState &t) {
                paramfilter &f = t.param.chn[0].filter[kHpfIndex];
                f.enable = 4;
                f.freq = 80;
                f.Q = crossoverQ(2);
            },
            QString(), S::Hpf);
        row(
            "sub gain", [](TuneState &t) { t.subinfo.sub_gain = 0.5f; }, QString(), S::SubRecord);
        row(
            "microphone band", [](TuneState &t) { t.subinfo.mic_eq[2].G = 3; }, QString(),
            S::MicEq);
        // A link group is reported as a change, but with S::None as its kind of send.
        row(
            "link group", [](TuneState &t) { t.linkEQ[3] = 2; },
            QStringLiteral("Ch 4 Link EQ group: none") + arrow + QStringLiteral("2"), S::None);
    }

    // Plants the edit and expects exactly one change with the right send kind. The edited tune
    // compared with itself must give none, so an edit cannot show up as a difference from an equal
    // value.
    void oneLinePerDifference()
    {
        QFETCH(std::function<void(TuneState &)>, edit);
        QFETCH(QString, line);
        QFETCH(int, send);
        const TuneState a = base();
        TuneState b = a;
        edit(b);
        const std::vector<TuneChange> changes = tuneChanges(a, b);
        QCOMPARE(int(changes.size()), 1);
        if (!line.isEmpty())
            QCOMPARE(changes.front().line(), line);
        QCOMPARE(int(changes.front().send), send);
        QVERIFY(tuneChanges(b, b).empty());
        // The other direction names the same parameter with the values swapped.
        const std::vector<TuneChange> back = tuneChanges(b, a);
        QCOMPARE(int(back.size()), 1);
        QCOMPARE(back.front().before, changes.front().after);
    }

    void scopeAndOutputs()
    {
        const TuneState a = base();
        TuneState b = a;
        b.param.vol_output = -3;
        b.param.chn[9].delay = 2;
        b.subinfo.mic_vol = 5;
        // The three edits lie in different places: master volume, channel 10 and the microphone
        // volume.
        QCOMPARE(int(tuneChanges(a, b).size()), 3);
        // Within the scene scope only the delay of channel 10 remains. With eight outputs, as
        // below, that channel is left out too and nothing is left.
        QCOMPARE(int(tuneChanges(a, b, TuneScope::Scene).size()), 1);
        // Channels the amplifier does not have are not compared.
        QCOMPARE(int(tuneChanges(a, b, TuneScope::Scene, 8).size()), 0);
        // A NaN is a value like any other: it differs from a number and from nothing else.
        TuneState c = a;
        c.param.chn[0].delay = std::nanf("");
        // A NaN is shown as a question mark with the unit kept.
        QCOMPARE(tuneChanges(a, c).front().after, QStringLiteral("? ms"));
        QVERIFY(tuneChanges(c, c).empty());
    }

    void stepText()
    {
        const TuneState a = base();
        TuneState b = a;
        b.param.chn[0].filter[3].G = 2;
        b.param.chn[1].filter[3].G = 2;
        const QString text = tuneStepText(tuneChanges(a, b));
        // The summary gives the number of changes and then starts with the first of them in
        // channel order.
        QVERIFY2(text.startsWith(QStringLiteral("2 changes: Ch 1 band 4:")), qPrintable(text));
        QCOMPARE(tuneStepText({}), QStringLiteral("No change"));
    }

    void bytesRoundTrip()
    {
        TuneState a = base();
        // A value that differs from the base tune, so the comparison also covers a link group that
        // is not zero.
        a.linkX[2] = 5;
        TuneState b;
        QVERIFY(TuneState::fromBytes(a.toBytes(), &b));
        QVERIFY(a == b);
        // Data cut to 100 bytes must be refused and not read as a partial tune.
        QVERIFY(!TuneState::fromBytes(a.toBytes().left(100), &b));
    }
};

QTEST_GUILESS_MAIN(tst_tunediff)
#include "tst_tunediff.moc"
