// The car tune: delays from distances against figures worked by hand, and whole runs on two
// virtual cars against the virtual amplifier, judged by what the car itself renders from what
// the amplifier then holds; the refusals before anything plays, and a cancel that leaves the
// amplifier exactly as it was.
#include "Alignment.h"
#include "CarTuneGoals.h"
#include "DemoTuning.h"
#include "ParamStore.h"
#include "ServiceBench.h"
#include "SixPositions.h"
#include "VirtualAudio.h"
#include "VirtualCar.h"

#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <map>
#include <numeric>

namespace
{

// The demo car's virtual audio, rendered at once (no need to wait out each sweep), counting
// its takes.
class CarAudio : public AudioBackend
{
public:
    CarAudio(VirtualAmp &amp, CarModel car)
        : m_car(std::move(car), [&amp] { return amp.heldParam(); })
    {
        m_car.setRealTime(false);
    }
    QString name() const override { return m_car.name(); }
    bool devices(std::vector<AudioDeviceInfo> *out, QString *error) override
    {
        return m_car.devices(out, error);
    }
    bool playAndRecord(const PlayRecord &r, std::vector<std::vector<float>> *recorded,
                       QString *error) override
    {
        ++takes;
        return m_car.playAndRecord(r, recorded, error);
    }
    void cancel() override {}
    void microphoneMoved(int position) override
    {
        moves << position;
        m_car.microphoneMoved(position);
    }
    QString positionName(int position) const override { return m_car.positionName(position); }
    const VirtualCar &car() const { return m_car.car(); }

    QList<int> moves; // where the microphone was told it stands, in turn

    std::atomic<int> takes{0};

private:
    VirtualAudio m_car;
};

// The cars the tune is tried on: the demo car (its right woofer, output 6, wired the wrong way
// round); one whose two woofers are both wired the wrong way round, with a door reflection deep
// enough to cut a notch into its neighbour's response; and one whose right mid is wired the
// wrong way round instead, with the subwoofers 2.6 m behind the listener, so far that aligning
// envelope peaks would ask more than the amplifier's 10 ms of delay.
enum class Car { Demo, Awkward, FarSubs };

CarModel carModel(Car which)
{
    CarModel car = CarModel::demo();
    for (CarModel::Speaker &s : car.speakers) {
        if (which == Car::Awkward && s.output == 5)
            s.inverted = true;
        if (which == Car::Awkward && s.output == 3)
            s.reflections = {{0.25, -2.0}};
        if (which == Car::FarSubs) {
            s.inverted = s.output == 4;
            if (s.output == 7 || s.output == 8)
                s.distanceM = 2.6 + (s.output - 7) * 0.1;
        }
    }
    return car;
}

bool runTune(CarTune &tune, AudioBackend &audio, const CarTuneOptions &options, QString *error)
{
    // Hands-free between microphone positions.
    QObject::connect(&tune, &CarTune::moveMicrophone, &tune,
                     [&tune] { QTimer::singleShot(0, &tune, &CarTune::microphoneMoved); });
    QSignalSpy done(&tune, &CarTune::finished);
    if (!tune.start(options, audio, error))
        return false;
    return done.wait(240000);
}

} // namespace

class tst_cartune : public QObject
{
    Q_OBJECT

private slots:
    void delaysFromDistances_data()
    {
        QTest::addColumn<QList<double>>("metres"); // per output, -1: none given
        QTest::addColumn<double>("celsius");
        QTest::addColumn<QList<double>>("delays"); // -1: keeps its delay
        QTest::addColumn<QString>("error");
        // (2.00 - 1.00) / 343.21 m/s = 2.914 ms; (2.00 - 1.45) / 343.21 = 1.603 ms
        QTest::newRow("20 C") << QList<double>{1.00, 2.00, 1.45} << 20.0
                              << QList<double>{2.91, 0.00, 1.60} << QString();
        // c = 331.3 m/s at 0 C: 1 m takes 3.018 ms
        QTest::newRow("0 C") << QList<double>{1.00, 2.00} << 0.0 << QList<double>{3.02, 0.00}
                             << QString();
        // c = 349.0 m/s at 30 C: 0.5 m takes 1.433 ms; output 2 keeps its delay
        QTest::newRow("no distance")
            << QList<double>{1.50, -1, 1.00} << 30.0 << QList<double>{0.00, -1, 1.43} << QString();
        QTest::newRow("all alike")
            << QList<double>{1.2, 1.2} << 20.0 << QList<double>{0, 0} << QString();
        // 3.5 m at 343.21 m/s: 10.20 ms, more than the amplifier delays
        QTest::newRow("too far apart")
            << QList<double>{1.0, 4.5} << 20.0 << QList<double>{}
            << QStringLiteral("the speakers' distances are 10.20 ms apart, more than the 10 ms "
                              "the amplifier can delay");
        QTest::newRow("negative") << QList<double>{1.0, -2.0} << 20.0 << QList<double>{}
                                  << QStringLiteral("output 2: a distance from 0 to 20 m");
        QTest::newRow("too cold") << QList<double>{1.0} << -50.0 << QList<double>{}
                                  << QStringLiteral("the temperature must lie between -40 and "
                                                    "60 °C");
    }

    void delaysFromDistances()
    {
        QFETCH(QList<double>, metres);
        QFETCH(double, celsius);
        QFETCH(QList<double>, delays);
        QFETCH(QString, error);
        std::vector<double> m;
        for (double x : metres)
            m.push_back(x == -1 ? std::nan("") : x);
        const Alignment::Delays d = Alignment::fromDistances(m, celsius);
        QCOMPARE(d.error, error);
        QCOMPARE(d.ok, error.isEmpty());
        for (int i = 0; i < delays.size(); ++i) {
            if (delays[i] == -1)
                QVERIFY(std::isnan(d.ms[size_t(i)]));
            else
                QCOMPARE(d.ms[size_t(i)], delays[i]);
        }
        QCOMPARE(Alignment::speedOfSound(20.0), 331.3 * std::sqrt(1 + 20 / 273.15));
    }

    // The whole run on three cars: every crossover and left/right pair sums close to its ideal
    // as the car itself renders it, each speaker wired the wrong way round is named and set
    // right, every output stands at one level, and the amplifier holds what the report says;
    // crossovers, the master volume and every mute are as before.
    void tuneTheCar_data()
    {
        QTest::addColumn<int>("car");
        QTest::addColumn<float>("routerDb");      // output 2's router level
        QTest::addColumn<QList<int>>("inverted"); // the outputs named wired inverted
        QTest::newRow("demo car") << int(Car::Demo) << 0.0f << QList<int>{6};
        QTest::newRow("both woofers inverted and a deep notch")
            << int(Car::Awkward) << 0.0f << QList<int>{5, 6};
        QTest::newRow("an inverted mid, subwoofers 2.6 m behind")
            << int(Car::FarSubs) << 0.0f << QList<int>{4};
        QTest::newRow("output 2's router at -2 dB") << int(Car::Demo) << -2.0f << QList<int>{6};
    }

    void tuneTheCar()
    {
        QFETCH(int, car);
        QFETCH(float, routerDb);
        QFETCH(QList<int>, inverted);
        const bool awkward = car == int(Car::Awkward);
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        for (float &level : bench.amp().param().chn[1].in[0].InLevels)
            if (level > -40.0f)
                level = routerDb;
        QVERIFY(bench.connectAndSync());
        const gcsx_param before = bench.amp().param();
        CarAudio audio(bench.amp(), carModel(Car(car)));
        // The awkward car's rear speakers share their bands (Link EQ): they get one fit.
        if (awkward)
            paramStore().linkEQ[8] = paramStore().linkEQ[9] = 1;
        CarTune tune(*bench.service, 12);
        QString error;
        const bool ran = runTune(tune, audio, CarTuneOptions(), &error);
        paramStore().linkEQ[8] = paramStore().linkEQ[9] = 0;
        QVERIFY2(ran, qPrintable(error));
        const CarTuneReport &r = tune.report();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(int(r.outputs.size()), 10); // outputs 11 and 12 are not used
        const gcsx_param held = bench.amp().param();
        QCOMPARE(held.vol_output, before.vol_output);
        QCOMPARE(held.on_output, before.on_output);
        for (int ci = 0; ci < kChannels; ++ci) {
            QCOMPARE(held.chn[ci].enable, before.chn[ci].enable);
            QVERIFY(std::memcmp(&held.chn[ci].in, &before.chn[ci].in, sizeof held.chn[ci].in) == 0);
            for (int f : {kHpfIndex, kLpfIndex})
                QVERIFY(std::memcmp(&held.chn[ci].filter[f], &before.chn[ci].filter[f],
                                    sizeof(paramfilter)) == 0);
        }
        for (const OutputTune &o : r.outputs) {
            QCOMPARE(held.chn[o.ci].delay, float(o.delaySet));
            QCOMPARE(held.chn[o.ci].volOut, float(o.volumeSet));
            QVERIFY(o.volumeSet <= 0.0);
        }
        const CarTuneGoals g = CarTuneGoals::judge(audio.car(), held, r);
        // No output plays louder than before, its new EQ included, as the car renders it.
        const CarTuneGoals was = CarTuneGoals::judge(audio.car(), before, r);
        for (size_t i = 0; i < g.outputs.size(); ++i)
            QVERIFY2(g.outputs[i].level <= was.outputs[i].level + 0.15,
                     qPrintable(QStringLiteral("output %1: %2 dB, was %3 dB")
                                    .arg(g.outputs[i].output)
                                    .arg(g.outputs[i].level)
                                    .arg(was.outputs[i].level)));
        // Every pair sums within 1.5 dB (worst) and 1 dB (mean) of its ideal, as the car hears
        // it; the report's figures after the tune are the measured ones.
        QVERIFY(g.sums.size() >= 10);
        for (size_t k = 0; k < g.sums.size(); ++k) {
            const CarTuneGoals::Sum &x = g.sums[k];
            const QString where = QStringLiteral("outputs %1 + %2: %3 dB at %4 Hz, mean %5 dB")
                                      .arg(x.a)
                                      .arg(x.b)
                                      .arg(x.worst)
                                      .arg(x.worstHz)
                                      .arg(x.mean);
            QVERIFY2(x.worst < 1.5 && x.mean < 1.0, qPrintable(where));
            QVERIFY2(
                std::fabs(r.pairs[k].worstAfter - x.worst) < 0.6,
                qPrintable(where + QStringLiteral(", measured %1").arg(r.pairs[k].worstAfter)));
        }
        QStringList named;
        for (const QString &n : r.notes)
            if (n.contains(QStringLiteral("wired inverted")))
                named << n.section(QLatin1Char(' '), 1, 1);
        QStringList expected;
        for (int o : inverted)
            expected << QString::number(o);
        QVERIFY2(named == expected, qPrintable(r.notes.join(QLatin1Char(10))));
        // The report opens with its verdict: what was done, how close, and what needs the
        // installer's hands: here exactly the speakers wired inverted.
        const QString verdict = r.verdict();
        const QString report = r.toMarkdown();
        QVERIFY(report.indexOf(QStringLiteral("## Verdict")) > 0 &&
                report.indexOf(QStringLiteral("## Verdict")) <
                    report.indexOf(QStringLiteral("| Output |")));
        QVERIFY2(verdict.contains(QStringLiteral("- **How close:** the outputs now lie ")),
                 qPrintable(verdict));
        QVERIFY2(verdict.contains(QStringLiteral("of %1 sum within 1.5 dB").arg(r.pairs.size())),
                 qPrintable(verdict));
        QCOMPARE(verdict.count(QStringLiteral("is wired inverted: check its wiring")),
                 int(inverted.size()));
        for (int o : inverted)
            QVERIFY2(verdict.contains(QStringLiteral("  - output %1 (").arg(o)),
                     qPrintable(verdict));
        // A stretch is not named as a range from a frequency to itself ("1569-1569 Hz").
        const QRegularExpression sameEnds(QStringLiteral("\\b(\\d+)-\\1 Hz"));
        QVERIFY2(!sameEnds.match(report).hasMatch(), qPrintable(sameEnds.match(report).captured()));
        for (const OutputTune &o : r.outputs) {
            if (audio.car().model().speaker(o.ci + 1)->inverted)
                QCOMPARE(held.chn[o.ci].phase, 180.0f);
            // Measured after the tune, as the amplifier then held it.
            gcsx_param solo = held;
            for (gcsx_chn &c : solo.chn)
                for (int i = 0; i < kAnalogInputs; ++i) {
                    c.in[solo.in_source].InEnables[i] = i == 0 ? 1.0f : 0.0f;
                    c.in[solo.in_source].InLevels[i] = 0.0f;
                }
            QVERIFY2(std::fabs(o.arrivalAfter -
                               audio.car().outputArrivalSeconds(solo, o.ci + 1) * 1000.0) < 0.05,
                     qPrintable(QString::number(o.arrivalAfter)));
            QCOMPARE(held.chn[o.ci].phase, o.phaseSet);
        }
        QVERIFY2(g.pairLevel < 0.5, qPrintable(QString::number(g.pairLevel)));
        QVERIFY2(g.levelSpread < 1.0, qPrintable(QString::number(g.levelSpread)));
        // Outside what the report names, each output within 1.5 dB of its target.
        QVERIFY2(g.response < 1.5, qPrintable(QStringLiteral("%1 dB, output %2 at %3 Hz")
                                                  .arg(g.response)
                                                  .arg(g.responseOutput)
                                                  .arg(g.responseHz)));
        // One sweep per output before and after, one per pair and one of the whole system,
        // more only for a take heard too little.
        QVERIFY(audio.takes.load() >= 2 * 10 + int(r.pairs.size()) + 1);
        QVERIFY(!r.system.empty());
        // The whole system plays, though each output listens to an input of its own: its bass
        // (the woofers and subwoofers) stands with its treble (the tweeters).
        auto mean = [&r](double lo, double hi) {
            double sum = 0;
            int n = 0;
            for (double f = lo; f <= hi; f *= std::exp2(1.0 / 12), ++n)
                sum += r.system.dbAt(f);
            return sum / n;
        };
        QVERIFY2(
            std::fabs(mean(60, 200) - mean(5000, 10000)) < 12.0,
            qPrintable(
                QStringLiteral("%1 dB against %2 dB").arg(mean(60, 200)).arg(mean(5000, 10000))));
        const QString md = r.toMarkdown();
        QVERIFY(md.contains(QStringLiteral("| 1 FL TW | ")));
        QCOMPARE(r.stepText(), QStringLiteral("Car tune: 10 outputs"));
        if (awkward) {
            // The notch the door cuts is named, not boosted into.
            const OutputTune &mid = r.outputs[2];
            QVERIFY2(!mid.dips.empty(), qPrintable(mid.notes.join(QLatin1Char('\n'))));
            // With how deep it is, as the installer weighs it.
            const QRegularExpression depth(QStringLiteral("\\b\\d+ Hz \\((\\d+\\.\\d) dB deep\\)"));
            double deepest = 0;
            for (auto it = depth.globalMatch(mid.notes.join(QLatin1Char('\n'))); it.hasNext();)
                deepest = std::max(deepest, it.next().captured(1).toDouble());
            QVERIFY2(deepest >= 3.0, qPrintable(mid.notes.join(QLatin1Char('\n'))));
            for (int b = 0; b < kEqBands; ++b) {
                QCOMPARE(held.chn[9].filter[b].freq, held.chn[8].filter[b].freq);
                QCOMPARE(held.chn[9].filter[b].G, held.chn[8].filter[b].G);
                QCOMPARE(held.chn[9].filter[b].Q, held.chn[8].filter[b].Q);
            }
        }
        // The whole system's cancellations name who plays there.
        if (!r.systemDips.empty()) {
            const QRegularExpression who(QStringLiteral(
                "cancel each other at \\d+ Hz \\(\\d+\\.\\d dB deep; outputs [\\d, ]+ "
                "play there\\)"));
            QVERIFY2(who.match(r.notes.join(QLatin1Char('\n'))).hasMatch(),
                     qPrintable(r.notes.join(QLatin1Char('\n'))));
        }
    }

    // Six positions around the head: the tweeter's level and EQ follow them all, a notch that
    // only one position shows is not boosted, and the positions together are closer to the
    // target than after a tune at the first alone; arrivals stay the first position's, where
    // the microphone is back for the rest.
    void severalPositions()
    {
        const CarModel car = sixpositions::car();
        std::map<int, gcsx_param> held;
        std::map<int, CarTuneReport> reports;
        gcsx_param before{};
        for (const int positions : {1, 6}) {
            ServiceBench bench(false);
            applyDemoTuning(bench.amp());
            QVERIFY(bench.connectAndSync());
            before = bench.amp().param();
            CarAudio audio(bench.amp(), car);
            CarTune tune(*bench.service, 12);
            CarTuneOptions options;
            options.outputs = {0};
            options.align = options.levels = false;
            options.positions = positions;
            QSignalSpy asked(&tune, &CarTune::moveMicrophone);
            QString error;
            QVERIFY2(runTune(tune, audio, options, &error), qPrintable(error));
            QVERIFY2(tune.report().ok, qPrintable(tune.report().error));
            held[positions] = bench.amp().param();
            reports[positions] = tune.report();
            // The run starts at the first position, whatever a run before left.
            const QList<int> moved =
                positions == 6 ? QList<int>{0, 1, 2, 3, 4, 5, 0} : QList<int>{0};
            QCOMPARE(audio.moves, moved);
            QCOMPARE(asked.size(), audio.moves.size() - 1);
        }
        const CarTuneReport &r = reports[6];
        QVERIFY2(r.header.positions.startsWith(QStringLiteral("6 (centre, left 15 cm, ")),
                 qPrintable(r.header.positions));
        QCOMPARE(r.outputs[0].positions, 6);
        QVERIFY2(r.outputs[0].spreadDb > 1.0, qPrintable(QString::number(r.outputs[0].spreadDb)));
        // Arrivals as at the centre.
        QVERIFY(std::fabs(r.outputs[0].arrivalBefore - reports[1].outputs[0].arrivalBefore) < 0.02);
        // The EQ's boost at each notch only one position shows.
        const auto added = sixpositions::eqBoostDb;
        // At the centre the dip is broad enough that a tune there alone boosts it.
        QVERIFY2(added(held[1], 5000.0) > 1.0, qPrintable(QString::number(added(held[1], 5000.0))));
        for (const double ms : sixpositions::kReflectionMs) {
            const double f = 1.0 / (2.0 * ms * 1e-3);
            if (f <= 12000.0)
                QVERIFY2(
                    added(held[6], f) <= 1.0,
                    qPrintable(QStringLiteral("%1 dB at %2 Hz").arg(added(held[6], f)).arg(f)));
        }
        // Each position's tweeter against the target shaped by its crossovers, after each tune.
        auto rms = [&car](const gcsx_param &p, int position) {
            return sixpositions::rmsDb(car, p, position);
        };
        double one = 0, six = 0;
        for (int k = 0; k < car.positionCount(); ++k) {
            one += rms(held[1], k) / car.positionCount();
            six += rms(held[6], k) / car.positionCount();
        }
        QVERIFY2(six < one,
                 qPrintable(QStringLiteral("%1 dB RMS over the positions, %2 dB from the "
                                           "centre alone")
                                .arg(six)
                                .arg(one)));
    }

    // Refused before anything plays, naming the fault.
    void refusals_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("tweeter without a high-pass")
            << 0
            << QStringLiteral("output 1 is a tweeter without a high-pass filter: set one "
                              "before measuring");
        QTest::newRow("tweeter high-pass too low")
            << 1
            << QStringLiteral("output 2 is a tweeter without a high-pass filter: set one "
                              "before measuring");
        QTest::newRow("one position twice")
            << 2
            << QStringLiteral("outputs 3 and 4 are both FL MR: give each speaker its own "
                              "position");
        QTest::newRow("nothing assigned")
            << 3
            << QStringLiteral("no output has a speaker position: assign them in the router "
                              "first");
    }

    void refusals()
    {
        QFETCH(int, fault);
        QFETCH(QString, error);
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        gcsx_param &p = bench.amp().param();
        if (fault == 0)
            p.chn[0].filter[kHpfIndex].enable = 0;
        if (fault == 1)
            p.chn[1].filter[kHpfIndex].freq = 800;
        if (fault == 2)
            p.chn[3].name_type = p.chn[2].name_type;
        if (fault == 3)
            for (gcsx_chn &c : p.chn)
                c.name_type = 0;
        QVERIFY(bench.connectAndSync());
        const gcsx_param before = p;
        CarAudio audio(bench.amp(), CarModel::demo());
        CarTune tune(*bench.service, 12);
        QString why;
        QVERIFY(!tune.start(CarTuneOptions(), audio, &why));
        QCOMPARE(why, error);
        QCOMPARE(audio.takes.load(), 0);
        QVERIFY(std::memcmp(&bench.amp().param(), &before, sizeof before) == 0);
    }

    // Cancelled while the whole system plays, after the tune was sent: the amplifier holds
    // exactly what it held before, and the solo is lifted.
    void cancelGivesEverythingBack()
    {
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        QVERIFY(bench.connectAndSync());
        const gcsx_param before = bench.amp().param();
        CarAudio audio(bench.amp(), CarModel::demo());
        CarTune tune(*bench.service, 12);
        connect(&tune, &CarTune::progress, &tune, [&tune](const QString &text) {
            if (text.startsWith(QStringLiteral("Measuring every output together")))
                tune.cancel();
        });
        QString error;
        QVERIFY2(runTune(tune, audio, CarTuneOptions(), &error), qPrintable(error));
        QVERIFY(!tune.report().ok);
        QVERIFY(tune.report().cancelled);
        QVERIFY(std::memcmp(&bench.amp().param(), &before, sizeof before) == 0);
    }

    // The amplifier stops answering part way through the tune's send: everything sent goes
    // back once it answers again, the amplifier holds exactly what it held before, and the
    // report says so from reading it back rather than assuming it.
    void aSendThatFailsHalfWay_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("replies lost, commands carried out") << int(SimFault::NoReply);
        QTest::newRow("commands lost") << int(SimFault::Lost);
    }

    void aSendThatFailsHalfWay()
    {
        QFETCH(int, fault);
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        QVERIFY(bench.connectAndSync());
        bench.service->setTimeouts(150, 150);
        const gcsx_param before = bench.amp().param();
        CarAudio audio(bench.amp(), CarModel::demo());
        CarTune tune(*bench.service, 12);
        connect(&tune, &CarTune::progress, &tune, [&bench, fault](const QString &text) {
            if (text == QStringLiteral("Sending the tune...")) {
                const uint64_t n = bench.amp().requestCount();
                bench.amp().config().faults.push_back(
                    SimFault{SimFault::Kind(fault), n + 6, n + 30});
            }
        });
        QString error;
        QVERIFY2(runTune(tune, audio, CarTuneOptions(), &error), qPrintable(error));
        QVERIFY(!tune.report().ok);
        QVERIFY(bench.amp().faultCount() > 0);
        QVERIFY(std::memcmp(&bench.amp().param(), &before, sizeof before) == 0);
        QCOMPARE(tune.report().holds,
                 QStringLiteral("The amplifier holds what it had before the tune (read back)."));
        QVERIFY(tune.report().toMarkdown().contains(tune.report().holds));
    }
};

QTEST_MAIN(tst_cartune)
#include "tst_cartune.moc"
