// Measuring through the virtual amplifier and the virtual car: each output plays alone, hearing
// the sweep's input alone, while its sweep plays (as the amplifier holds it, not as the program
// believes); every mute, input switch and level is given back exactly as it was, also when a
// take fails.
#include "DemoTuning.h"
#include "LiveRta.h"
#include "MeasureRun.h"
#include "OutputSolo.h"
#include "PairSum.h"
#include "ProductModel.h"
#include "Rta.h"
#include "ServiceBench.h"
#include "Smoothing.h"
#include "TakeAnalysis.h"
#include "VirtualAudio.h"

#include <QtTest>
#include <map>

namespace
{

// The virtual car's devices, watching what the amplifier holds while each take plays; the
// take numbered `failOn` (from 1) fails as a device would, those in `dropOn` drop out.
class WatchingAudio : public AudioBackend
{
public:
    WatchingAudio(VirtualAmp &amp, int failOn, const CarModel &car = CarModel::demo())
        : m_car(car, [&amp] { return amp.heldParam(); }), m_amp(amp), m_failOn(failOn)
    {
    }
    QString name() const override { return m_car.name(); }
    bool devices(std::vector<AudioDeviceInfo> *out, QString *error) override
    {
        return m_car.devices(out, error);
    }
    bool playAndRecord(const PlayRecord &r, std::vector<std::vector<float>> *recorded,
                       QString *error) override
    {
        heard.push_back(m_amp.heldParam());
        tails.push_back(r.tailSeconds);
        m_passing = false;
        if (int(heard.size()) == m_failOn) {
            *error = QStringLiteral("the recording device stopped delivering");
            return false;
        }
        if (dropOn.contains(int(heard.size()))) {
            *error = QStringLiteral("the recording dropped 12 ms at 1.6 s: the computer was too "
                                    "busy");
            m_passing = true;
            return false;
        }
        // A one-channel microphone has no loopback and records two channels for no one.
        if (micOnly && r.recordChannels > 1 && !r.fewerChannels) {
            *error = QStringLiteral("cannot record 2 channels");
            return false;
        }
        if (!m_car.playAndRecord(r, recorded, error))
            return false;
        if (micOnly)
            recorded->resize(1);
        if (clipOn.contains(int(heard.size())))
            for (float &v : recorded->front())
                v = std::clamp(v * 1000.0f, -1.0f, 1.0f);
        if (swapped && recorded->size() == 2)
            std::swap((*recorded)[0], (*recorded)[1]);
        if (mixed && recorded->size() == 2)
            (*recorded)[1] = (*recorded)[0];
        return true;
    }
    void cancel() override {}
    bool lastFailurePassing() const override { return m_passing; }

    QList<int> dropOn;    // takes (from 1) that drop out, as a busy computer's do
    QList<int> clipOn;    // takes (from 1) whose microphone clips
    bool swapped = false; // the microphone on the second recording channel, the loopback first
    bool micOnly = false; // a USB microphone: one recording channel and no loopback
    bool mixed = false;   // a sound server that gives the microphone on both channels

    std::vector<gcsx_param> heard; // what the amplifier held, per take
    std::vector<double> tails;     // how long each take recorded past its signal

private:
    VirtualAudio m_car;
    VirtualAmp &m_amp;
    int m_failOn;
    bool m_passing = false;
};

// Output `ci` (from 0) alone through the virtual car, swept once, the solo given back.
TakeResult sweptAlone(ServiceBench &bench, VirtualAudio &audio, int ci)
{
    OutputSolo solo(*bench.service, 12, 1);
    if (!solo.solo(ci))
        return TakeResult();
    const Sweep sweep = Sweep::make(SweepSettings());
    PlayRecord take;
    take.signal = sweep.signal;
    std::vector<std::vector<float>> recorded;
    QString error;
    TakeResult r;
    if (audio.playAndRecord(take, &recorded, &error))
        r = TakeAnalysis::analyse(sweep, recorded[0], recorded[1], 0, passBand(working().chn[ci]),
                                  ci + 1);
    else
        r.error = error;
    return solo.restore() ? r : TakeResult();
}

// A stream that plays a little, then its device goes away.
class BreakingStream : public AudioBackend
{
public:
    QString name() const override { return QStringLiteral("breaking"); }
    bool devices(std::vector<AudioDeviceInfo> *, QString *) override { return true; }
    bool playAndRecord(const PlayRecord &, std::vector<std::vector<float>> *, QString *) override
    {
        return false;
    }
    bool playAndListen(const PlayRecord &, const Heard &heard, QString *error) override
    {
        const std::vector<float> block(1024, 0.01f);
        for (int i = 0; i < 40; ++i)
            heard(block.data(), block.size(), false);
        *error = QStringLiteral("the recording device stopped delivering");
        return false;
    }
    void cancel() override {}
};

} // namespace

class tst_measuring : public QObject
{
    Q_OBJECT

private slots:
    void soloAndRestore_data()
    {
        QTest::addColumn<int>("failOn");
        QTest::newRow("every take done") << 0;
        QTest::newRow("the second take fails") << 2;
    }

    void soloAndRestore()
    {
        QFETCH(int, failOn);
        ServiceBench bench(false);
        gcsx_param &held = bench.amp().param();
        held.chn[2].enable = 0; // muted by the installer
        held.chn[4].enable = 0;
        held.chn[4].in[0].InEnables[1] = 1; // output 5 mixes inputs 1 (at -40 dB) and 2
        QVERIFY(bench.connectAndSync());
        const int outputs = 8;
        const gcsx_param before = held;

        WatchingAudio audio(bench.amp(), failOn);
        const Sweep sweep = Sweep::make(SweepSettings());
        {
            OutputSolo solo(*bench.service, outputs, 1);
            for (int ci : {0, 4, 6}) {
                QVERIFY(solo.solo(ci));
                PlayRecord request;
                request.signal = sweep.signal;
                std::vector<std::vector<float>> recorded;
                QString error;
                if (!audio.playAndRecord(request, &recorded, &error))
                    continue;
                const TakeResult r = TakeAnalysis::analyse(sweep, recorded[0], recorded[1], 0,
                                                           passBand(working().chn[ci]), ci + 1);
                QVERIFY2(r.ok, qPrintable(r.error));
            }
            // Leaving the scope gives everything back, whatever happened to the takes.
        }
        QCOMPARE(int(audio.heard.size()), 3);
        for (size_t take = 0; take < 3; ++take) {
            const int playing = std::vector<int>{0, 4, 6}[take];
            for (int ci = 0; ci < outputs; ++ci)
                QCOMPARE(audio.heard[take].chn[ci].enable, ci == playing ? 1.0f : 0.0f);
            const gcsx_insrc &in = audio.heard[take].chn[playing].in[0];
            for (int i = 0; i < kAnalogInputs; ++i)
                QCOMPARE(in.InEnables[i], i == 0 ? 1.0f : 0.0f);
            QCOMPARE(in.InLevels[0], 0.0f);
        }
        // Everything back as it was, on the amplifier and in the working copy.
        for (int ci = 0; ci < kChannels; ++ci) {
            for (const gcsx_chn *c : {&bench.amp().param().chn[ci], &working().chn[ci]}) {
                QCOMPARE(c->enable, before.chn[ci].enable);
                QVERIFY(std::memcmp(&c->in, &before.chn[ci].in, sizeof c->in) == 0);
            }
        }
    }

    // A take records past the sweep for as long as the sound needs to arrive and decay: the
    // first the whole response, the later ones what the run has seen of the devices' latency
    // and the farthest speaker, so a run of twelve takes no longer than its sweeps need, yet a
    // slow pair of devices still has its sound recorded and timed right.
    void tailFollowsTheLatency_data()
    {
        QTest::addColumn<double>("latencyLow");
        QTest::addColumn<double>("latencyHigh");
        QTest::newRow("the demo car's devices") << 5.0 << 60.0;
        QTest::newRow("slow devices") << 180.0 << 200.0;
        // Longer than a first take records past its sweep: played again as long as it needs.
        QTest::newRow("a 900 ms sound server") << 880.0 << 900.0;
    }
    void tailFollowsTheLatency()
    {
        QFETCH(double, latencyLow);
        QFETCH(double, latencyHigh);
        ServiceBench bench(false);
        QVERIFY(bench.connectAndSync());
        CarModel car = CarModel::demo();
        car.latencyMs[0] = latencyLow;
        car.latencyMs[1] = latencyHigh;
        // As a real device's, each take lasts as long as it plays, so the run has analysed its
        // first takes by the last one.
        WatchingAudio audio(bench.amp(), 0, car);
        MeasureRun run(*bench.service, 8);
        QList<double> arrivals;
        QObject::connect(&run, &MeasureRun::taken, [&](int, const TakeResult &r, double) {
            QVERIFY2(r.ok, qPrintable(r.error));
            arrivals << r.arrivalMs;
        });
        QSignalSpy finished(&run, &MeasureRun::finished);
        QString error;
        QVERIFY2(run.start({0, 1, 2, 3}, MeasureRunSettings(), audio, &error), qPrintable(error));
        QVERIFY(finished.wait(60000));
        QCOMPARE(arrivals.size(), 4);
        QCOMPARE(audio.tails.front(), MeasureRunSettings::kFirstTailSeconds);
        // Never shorter than the sound needs; the last as short as the latency allows.
        const double needs = std::min(latencyLow / 1000.0 + 0.25, 0.5);
        for (double tail : audio.tails)
            QVERIFY2(tail >= needs - 1e-9, qPrintable(QString::number(tail)));
        const double last = audio.tails.back(), near = (latencyHigh + 10.0) / 1000.0;
        QVERIFY2(last <= std::max(near + 0.25, MeasureRunSettings::kMinTailSeconds) + 1e-9,
                 qPrintable(QString::number(last)));
        // Timed right whatever the tail: each arrival as the car's own.
        const gcsx_param held = bench.amp().heldParam();
        for (int ci = 0; ci < 4; ++ci) {
            gcsx_param solo = held;
            for (int other = 0; other < kChannels; ++other)
                solo.chn[other].enable = other == ci ? 1.0f : 0.0f;
            solo.chn[ci].in[0].InEnables[0] = 1;
            solo.chn[ci].in[0].InLevels[0] = 0;
            VirtualCar model(car);
            QVERIFY2(std::fabs(arrivals[ci] - model.outputArrivalSeconds(solo, ci + 1) * 1000.0) <
                         0.05,
                     qPrintable(QStringLiteral("output %1: %2 ms").arg(ci + 1).arg(arrivals[ci])));
        }
    }

    // A take that dropped out is played again once, at the same level; a second dropout in a
    // row is refused with its reason. The solo is given back either way.
    void dropoutsPlayedAgainOnce_data()
    {
        QTest::addColumn<QList<int>>("dropOn");
        QTest::addColumn<QString>("error");
        QTest::newRow("one dropout") << QList<int>{1} << QString();
        QTest::newRow("two in a row")
            << QList<int>{1, 2}
            << QStringLiteral("the recording dropped 12 ms at 1.6 s: the computer was too busy");
    }

    void dropoutsPlayedAgainOnce()
    {
        QFETCH(QList<int>, dropOn);
        QFETCH(QString, error);
        ServiceBench bench(false);
        QVERIFY(bench.connectAndSync());
        const gcsx_param before = bench.amp().param();
        WatchingAudio audio(bench.amp(), 0);
        audio.dropOn = dropOn;
        MeasureRun run(*bench.service, 8);
        QList<TakeResult> results;
        QObject::connect(&run, &MeasureRun::taken,
                         [&](int, const TakeResult &r, double) { results << r; });
        QSignalSpy finished(&run, &MeasureRun::finished);
        QString why;
        QVERIFY2(run.start({2}, MeasureRunSettings(), audio, &why), qPrintable(why));
        QVERIFY(finished.wait(60000));
        QCOMPARE(results.size(), 1);
        QCOMPARE(int(audio.heard.size()), 2);
        QCOMPARE(results[0].ok, error.isEmpty());
        QCOMPARE(results[0].error, error);
        for (int ci = 0; ci < kChannels; ++ci)
            QCOMPARE(bench.amp().param().chn[ci].enable, before.chn[ci].enable);
    }

    // Told to find the loopback, the run takes whichever channel answers as a wire does, and
    // measures as it would with the channels the usual way round; told the wrong one, it
    // refuses with the one that does.
    void loopbackFound()
    {
        ServiceBench bench(false);
        QVERIFY(bench.connectAndSync());
        std::map<std::pair<bool, int>, TakeResult> found;
        for (const bool swapped : {false, true})
            for (const int told : {MeasureRunSettings::kFindLoopback, 2}) {
                WatchingAudio audio(bench.amp(), 0);
                audio.swapped = swapped;
                MeasureRun run(*bench.service, 8);
                QList<TakeResult> results;
                QObject::connect(&run, &MeasureRun::taken,
                                 [&](int, const TakeResult &r, double) { results << r; });
                QSignalSpy finished(&run, &MeasureRun::finished);
                MeasureRunSettings settings;
                settings.loopbackChannel = told;
                QString why;
                QVERIFY2(run.start({0, 4}, settings, audio, &why), qPrintable(why));
                QVERIFY(finished.wait(60000));
                QCOMPARE(results.size(), 2);
                found[{swapped, told}] = results[1];
            }
        const TakeResult usual = found[{false, 2}], auto1 = found[{true, 0}];
        const TakeResult usualFound = found[{false, 0}], wrong = found[{true, 2}];
        QVERIFY2(usual.ok && auto1.ok, qPrintable(auto1.error));
        QCOMPARE(usualFound.loopbackChannel, 2);
        QCOMPARE(auto1.loopbackChannel, 1);
        QVERIFY(std::fabs(auto1.arrivalMs - usual.arrivalMs) < 0.01);
        QCOMPARE(wrong.error,
                 QStringLiteral("recording channel 2 carries a microphone, not the loopback; "
                                "channel 1 does: time by the loopback on recording channel 1"));
    }

    // Nothing to time by at all (a one-channel microphone, no output that plays the speech
    // band): a run that may measure untimed gives each response as a timed run does, its
    // arrival unknown; the car tune's (not allowed to) refuses as before.
    void untimedWhenNothingTimes()
    {
        std::map<bool, TakeResult> got;
        for (const bool micOnly : {false, true}) {
            ServiceBench bench(false);
            applyDemoTuning(bench.amp());
            for (gcsx_chn &c : bench.amp().param().chn)
                c.name_type = 0;
            QVERIFY(bench.connectAndSync());
            WatchingAudio audio(bench.amp(), 0);
            audio.micOnly = micOnly;
            MeasureRun run(*bench.service, 8);
            QObject::connect(&run, &MeasureRun::taken,
                             [&](int, const TakeResult &r, double) { got[micOnly] = r; });
            QSignalSpy finished(&run, &MeasureRun::finished);
            MeasureRunSettings settings;
            settings.loopbackChannel = MeasureRunSettings::kFindLoopback;
            settings.untimedAllowed = true;
            QString why;
            QVERIFY2(run.start({4}, settings, audio, &why), qPrintable(why));
            QVERIFY(finished.wait(60000));
        }
        const TakeResult &timed = got[false], &untimed = got[true];
        QVERIFY2(timed.ok && !timed.arrivalUnknown, qPrintable(timed.error));
        QVERIFY2(untimed.ok && untimed.arrivalUnknown && std::isnan(untimed.arrivalMs),
                 qPrintable(untimed.error));
        const Measurement a = smoothed(timed.response, Smoothing{6}),
                          b = smoothed(untimed.response, Smoothing{6});
        for (double f : {100.0, 300.0, 1000.0})
            QVERIFY2(std::fabs(a.dbAt(f) - b.dbAt(f)) < 0.5,
                     qPrintable(QStringLiteral("%1 Hz: %2 dB timed, %3 dB untimed")
                                    .arg(f)
                                    .arg(a.dbAt(f))
                                    .arg(b.dbAt(f))));
    }

    // A sound server that mixes the recording channels into one: no loopback can be told
    // apart, and that is said, whether the run looks for one or is told where it is.
    void mixedRecordingChannelsSaid()
    {
        for (const int told : {MeasureRunSettings::kFindLoopback, 2}) {
            ServiceBench bench(false);
            applyDemoTuning(bench.amp());
            QVERIFY(bench.connectAndSync());
            WatchingAudio audio(bench.amp(), 0);
            audio.mixed = true;
            MeasureRun run(*bench.service, 8);
            QList<TakeResult> results;
            QString timedBy;
            QObject::connect(&run, &MeasureRun::taken,
                             [&](int, const TakeResult &r, double) { results << r; });
            QObject::connect(&run, &MeasureRun::timedBy,
                             [&](int) { timedBy = run.timedByText(QStringLiteral("output 3")); });
            QSignalSpy finished(&run, &MeasureRun::finished);
            MeasureRunSettings settings;
            settings.loopbackChannel = told;
            QString why;
            QVERIFY2(run.start({4}, settings, audio, &why), qPrintable(why));
            QVERIFY(finished.wait(60000));
            QCOMPARE(results.size(), 1);
            if (told == MeasureRunSettings::kFindLoopback) {
                QVERIFY2(results[0].ok, qPrintable(results[0].error));
                QVERIFY2(timedBy.endsWith(QStringLiteral(
                             "; the two recording channels carry the same sound (the recording "
                             "device or its sound server mixes them into one)")),
                         qPrintable(timedBy));
            } else {
                QVERIFY2(results[0].error.startsWith(
                             QStringLiteral("recording channels 1 and 2 carry the same sound")),
                         qPrintable(results[0].error));
            }
        }
    }

    // A one-channel microphone and no loopback: told to find one, the run times by a speaker
    // that plays the speech band instead, as if told to, and says which; with no such speaker
    // it says what to wire.
    void timedByASpeakerWithoutALoopback()
    {
        std::map<int, QList<TakeResult>> found;
        for (const int told : {MeasureRunSettings::kFindLoopback, -1, -2}) {
            ServiceBench bench(false);
            applyDemoTuning(bench.amp());
            if (told == -2)
                for (gcsx_chn &c : bench.amp().param().chn)
                    c.name_type = 0;
            const gcsx_param before = bench.amp().param();
            QVERIFY(bench.connectAndSync());
            WatchingAudio audio(bench.amp(), 0);
            audio.micOnly = true;
            MeasureRun run(*bench.service, 8);
            QList<TakeResult> results;
            QList<int> timedBy;
            QObject::connect(&run, &MeasureRun::taken,
                             [&](int, const TakeResult &r, double) { results << r; });
            QObject::connect(&run, &MeasureRun::timedBy, [&](int ci) { timedBy << ci; });
            QSignalSpy finished(&run, &MeasureRun::finished);
            MeasureRunSettings settings;
            settings.loopbackChannel = MeasureRunSettings::kFindLoopback;
            // Told: the speaker the run found, as the installer would choose it.
            if (told == -1)
                settings.reference = found[0].value(0).referenceOutput - 1;
            QString why;
            QVERIFY2(run.start({4, 6}, settings, audio, &why), qPrintable(why));
            QVERIFY(finished.wait(60000));
            QCOMPARE(results.size(), 2);
            found[told] = results;
            if (told == MeasureRunSettings::kFindLoopback) {
                QVERIFY2(results[0].ok, qPrintable(results[0].error));
                QCOMPARE(timedBy.size(), 1);
                QCOMPARE(results[0].referenceOutput, timedBy[0] + 1);
            }
            if (told == -2) {
                QVERIFY(timedBy.isEmpty());
                for (const TakeResult &r : results)
                    QVERIFY2(!r.ok && r.error.startsWith(QStringLiteral(
                                          "no recording channel carries a loopback, and no "
                                          "output here plays the speech band")),
                             qPrintable(r.error));
            }
            for (int ci = 0; ci < kChannels; ++ci)
                QCOMPARE(bench.amp().param().chn[ci].enable, before.chn[ci].enable);
        }
        for (int k = 0; k < 2; ++k) {
            const TakeResult &self = found[0][k], &told = found[-1][k];
            QVERIFY2(self.ok && told.ok, qPrintable(self.error + told.error));
            QCOMPARE(self.referenceOutput, told.referenceOutput);
            QVERIFY(std::fabs(self.arrivalMs - told.arrivalMs) < 0.01);
        }
    }

    // Two outputs taken alone against one timing reference and added as complex responses
    // read as the two taken playing together: within half a decibel (1/6 octave) where they
    // meet, the mid and the woofer of one side as a crossover sums them.
    void twoAloneSumAsTogether()
    {
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        QVERIFY(bench.connectAndSync());
        WatchingAudio audio(bench.amp(), 0);
        MeasureRun run(*bench.service, 12);
        std::map<int, TakeResult> takes;
        QObject::connect(&run, &MeasureRun::taken,
                         [&](int ci, const TakeResult &r, double) { takes[ci] = r; });
        QSignalSpy finished(&run, &MeasureRun::finished);
        MeasureRunSettings settings;
        settings.groups = {{2, 4}};
        QString why;
        QVERIFY2(run.start({2, 4, MeasureRun::group(0)}, settings, audio, &why), qPrintable(why));
        QVERIFY(finished.wait(60000));
        for (int ci : {2, 4, MeasureRun::group(0)})
            QVERIFY2(takes[ci].ok, qPrintable(takes[ci].error));
        auto response = [&](int ci) {
            return PairSum::fromMeasurement(takes[ci].response, takes[ci].arrivalMs,
                                            PairSum::grid());
        };
        const PairSum::Response a = response(2), b = response(4);
        const PairSum::Loss meet = PairSum::loss(a, b);
        QVERIFY(meet.ok && meet.hi > meet.lo * 1.2);
        Smoothing sixth;
        sixth.n = 6;
        const Measurement added = smoothed(PairSum::toMeasurement(PairSum::sum(a, b)), sixth);
        const Measurement together =
            smoothed(PairSum::toMeasurement(response(MeasureRun::group(0))), sixth);
        for (double f = meet.lo; f <= meet.hi; f *= std::exp2(1.0 / 24))
            QVERIFY2(std::fabs(added.dbAt(f) - together.dbAt(f)) < 0.5,
                     qPrintable(QStringLiteral("%1 Hz: %2 dB added, %3 dB together")
                                    .arg(f)
                                    .arg(added.dbAt(f))
                                    .arg(together.dbAt(f))));
    }

    // The analyser's pink noise, 10 s averaged, reads an output as its sweep does: the same
    // response in third-octave bands, within half a decibel from 100 Hz to 10 kHz.
    void rtaReadsAsTheSweep()
    {
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        QVERIFY(bench.connectAndSync());
        VirtualAudio audio(CarModel::demo(), [&bench] { return bench.amp().heldParam(); });
        audio.setRealTime(false);
        const TakeResult swept = sweptAlone(bench, audio, 8); // the rear left full-range speaker
        QVERIFY2(swept.ok, qPrintable(swept.error));
        OutputSolo solo(*bench.service, 12, 1);
        QVERIFY(solo.solo(8));
        std::vector<std::vector<float>> recorded;
        QString error;
        const PinkNoise noise = PinkNoise::make(48000, SweepSettings().levelDbfs);
        PlayRecord rta;
        rta.signal = noise.repeated(11.0);
        rta.recordChannels = 1;
        QVERIFY2(audio.playAndRecord(rta, &recorded, &error), qPrintable(error));
        RtaAverage average(noise, 3, RtaAverage::kInfinite);
        for (size_t at = 48000; at + PinkNoise::kPeriod <= recorded[0].size();
             at += PinkNoise::kPeriod)
            average.add(recorded[0].data() + at);
        QVERIFY(average.count() >= 29);
        const Measurement heard = average.spectrum();
        const Measurement third = smoothed(swept.response, Smoothing{3});
        for (size_t i = 0; i < heard.freq.size(); ++i) {
            const double f = heard.freq[i];
            if (f < 100.0 || f > 10000.0)
                continue;
            QVERIFY2(std::fabs(heard.db[i] - third.dbAt(f)) < 0.5,
                     qPrintable(QStringLiteral("%1 Hz: %2 dB, the sweep %3 dB")
                                    .arg(f)
                                    .arg(heard.db[i])
                                    .arg(third.dbAt(f))));
        }
        QVERIFY(solo.restore());
    }

    // The live analyser's stream reads as the sweep does, follows an edit made while it
    // plays (the average starting again), and gives the solo back; one whose device goes away
    // says why and gives it back too.
    void liveAnalyserFollowsTheAmplifier()
    {
        ServiceBench bench(false);
        applyDemoTuning(bench.amp());
        QVERIFY(bench.connectAndSync());
        const gcsx_param before = bench.amp().heldParam();
        VirtualAudio audio(CarModel::demo(), [&bench] { return bench.amp().heldParam(); });
        audio.setRealTime(false);
        const TakeResult r = sweptAlone(bench, audio, 8);
        QVERIFY2(r.ok, qPrintable(r.error));
        const Measurement swept = smoothed(r.response, Smoothing{3});
        // The stream as fast as it plays, as a device's.
        audio.setRealTime(true);
        LiveRta rta(*bench.service, 12);
        LiveRtaSettings settings;
        settings.outputs = {8};
        settings.levelDbfs = SweepSettings().levelDbfs;
        settings.fraction = 3;
        settings.averages = RtaAverage::kInfinite;
        QString why;
        QVERIFY2(rta.start(settings, audio, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(rta.periods() >= 12, 60000);
        const Measurement heard = rta.spectrum();
        auto near = [](const Measurement &a, const Measurement &b, double shift, double within) {
            for (size_t i = 0; i < a.freq.size(); ++i) {
                const double f = a.freq[i];
                if (f >= 100.0 && f <= 10000.0 && std::fabs(a.db[i] - b.dbAt(f) - shift) > within)
                    return QStringLiteral("%1 Hz: %2 dB against %3 dB")
                        .arg(f)
                        .arg(a.db[i])
                        .arg(b.dbAt(f) + shift);
            }
            return QString();
        };
        QVERIFY2(near(heard, swept, 0.0, 0.5).isEmpty(), qPrintable(near(heard, swept, 0.0, 0.5)));
        // Output 9 turned down 6 dB from the main window, as the stream plays.
        working().chn[8].volOut -= 6.0f;
        QVERIFY(bench.service->SenOutChnVol(8));
        QTRY_VERIFY_WITH_TIMEOUT(rta.periods() < 12, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(rta.periods() >= 8, 60000);
        const Measurement quieter = rta.spectrum();
        QVERIFY2(near(quieter, heard, -6.0, 0.5).isEmpty(),
                 qPrintable(near(quieter, heard, -6.0, 0.5)));
        QVERIFY(rta.stop());
        gcsx_param expected = before;
        expected.chn[8].volOut -= 6.0f;
        QVERIFY(std::memcmp(&bench.amp().param(), &expected, sizeof expected) == 0);

        BreakingStream breaking;
        QSignalSpy failed(&rta, &LiveRta::failed);
        QVERIFY2(rta.start(settings, breaking, &why), qPrintable(why));
        QVERIFY(failed.size() == 1 || failed.wait(10000));
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("the recording device stopped delivering"));
        QVERIFY(!rta.running());
        QVERIFY(std::memcmp(&bench.amp().param(), &expected, sizeof expected) == 0);
    }

    // A take the microphone clipped on is played again once, 6 dB quieter; clipped twice, it
    // is refused as clipped.
    void clippedPlayedAgainQuieter_data()
    {
        QTest::addColumn<QList<int>>("clipOn");
        QTest::addColumn<bool>("ok");
        QTest::newRow("clipped once") << QList<int>{1} << true;
        QTest::newRow("clipped twice") << QList<int>{1, 2} << false;
    }

    void clippedPlayedAgainQuieter()
    {
        QFETCH(QList<int>, clipOn);
        QFETCH(bool, ok);
        ServiceBench bench(false);
        QVERIFY(bench.connectAndSync());
        WatchingAudio audio(bench.amp(), 0);
        audio.clipOn = clipOn;
        MeasureRun run(*bench.service, 8);
        QList<TakeResult> results;
        QList<double> levels;
        QObject::connect(&run, &MeasureRun::taken, [&](int, const TakeResult &r, double level) {
            results << r;
            levels << level;
        });
        QSignalSpy finished(&run, &MeasureRun::finished);
        QString why;
        QVERIFY2(run.start({2}, MeasureRunSettings(), audio, &why), qPrintable(why));
        QVERIFY(finished.wait(60000));
        QCOMPARE(int(audio.heard.size()), 2);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].ok, ok);
        QCOMPARE(results[0].clipped, !ok);
        if (ok)
            QCOMPARE(levels[0], SweepSettings().levelDbfs - 6.0);
    }

    // The sweep goes into an input the unit has, not one its records merely have room for.
    void onlyTheUnitsInputs()
    {
        ServiceBench bench(false);
        QVERIFY(bench.connectAndSync());
        WatchingAudio audio(bench.amp(), 0);
        MeasureRun run(*bench.service, 8);
        MeasureRunSettings settings;
        settings.input = derivedInputCount() + 1;
        QString why;
        QVERIFY(!run.start({0}, settings, audio, &why));
        QCOMPARE(why, QStringLiteral("the amplifier's inputs are 1 to %1: play the sweep into one "
                                     "of them")
                          .arg(derivedInputCount()));
        QVERIFY(audio.heard.empty());
    }

    // A reply lost, or the amplifier unplugged in the middle of a take: what it did not get
    // back is owed, and given when it answers again.
    void restoreOwedUntilTheAmplifierAnswers_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::newRow("replies lost") << false;
        QTest::newRow("unplugged and back") << true;
    }

    void restoreOwedUntilTheAmplifierAnswers()
    {
        QFETCH(bool, unplug);
        ServiceBench bench(false);
        QVERIFY(bench.connectAndSync());
        bench.service->usb.setTimeouts(300, 300);
        const gcsx_param before = bench.amp().param();
        OutputSolo solo(*bench.service, 8, 1);
        QVERIFY(solo.solo(3));
        if (unplug) {
            bench.amp().config().unplugAfter = bench.amp().requestCount() + 1;
            bench.amp().config().replugMs = 300;
        } else {
            bench.amp().config().faults.push_back(
                {SimFault::NoReply, bench.amp().requestCount() + 1, ~uint64_t(0)});
        }
        QVERIFY(!solo.restore());
        QVERIFY(!solo.owed().isEmpty());
        if (unplug) {
            QTest::qWait(600);
            bench.amp().config().unplugAfter = 0;
            bench.service->usbcon(true);
            QVERIFY(bench.service->isOpen());
        } else {
            bench.amp().config().faults.clear();
        }
        QVERIFY(solo.restore());
        QVERIFY(solo.owed().isEmpty());
        for (int ci = 0; ci < kChannels; ++ci) {
            QCOMPARE(bench.amp().param().chn[ci].enable, before.chn[ci].enable);
            QVERIFY(std::memcmp(&bench.amp().param().chn[ci].in, &before.chn[ci].in,
                                sizeof before.chn[ci].in) == 0);
        }
    }
};

QTEST_GUILESS_MAIN(tst_measuring)
#include "tst_measuring.moc"
