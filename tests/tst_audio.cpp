// The measuring math on systems whose answer is known: a sweep through a peaking filter and a
// distorting stage gives back the filter, a loopback reference takes the devices' random
// latency out of the arrival time, a channel's crossovers give its pass band.
#include "CarModel.h"
#include "EqMatch.h"
#include "Fft.h"
#include "ImpulseAnalysis.h"
#include "ParamLimits.h"
#include "Smoothing.h"
#include "StreamClock.h"
#include "Sweep.h"
#include "TakeAnalysis.h"
#include "VirtualCar.h"

#include <QtTest>
#include <cmath>
#include <complex>
#include <random>

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// The cookbook peaking filter at 48 kHz, run in double precision, and its own magnitude.
struct Peaking {
    double b0, b1, b2, a1, a2;
    Peaking(double f, double db, double q)
    {
        const double A = std::pow(10.0, db / 40.0), w = 2 * kPi * f / kRate;
        const double alpha = std::sin(w) / (2 * q), a0 = 1 + alpha / A;
        b0 = (1 + alpha * A) / a0;
        b1 = -2 * std::cos(w) / a0;
        b2 = (1 - alpha * A) / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha / A) / a0;
    }
    std::vector<float> run(const std::vector<float> &x) const
    {
        std::vector<float> y(x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            const double v = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x[n], y2 = y1, y1 = v;
            y[n] = float(v);
        }
        return y;
    }
    double db(double f) const
    {
        const std::complex<double> z = std::polar(1.0, -2 * kPi * f / kRate);
        return 20 * std::log10(std::abs((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z)));
    }
};

// x delayed by `seconds` (any fraction of a sample), in a buffer `length` long.
std::vector<float> delayed(const std::vector<float> &x, double seconds, size_t length)
{
    const RealFft fft(RealFft::fastSize(int(length)));
    std::vector<std::complex<float>> bins = fft.forward(x);
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] *= std::complex<float>(
            std::polar(1.0, -2 * kPi * double(k) / fft.size() * seconds * kRate));
    std::vector<float> y = fft.inverse(bins);
    y.resize(length);
    return y;
}

void addNoise(std::vector<float> &x, double dbfs, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, std::pow(10.0, dbfs / 20.0));
    for (float &v : x)
        v += float(n(rng));
}

// The amplifier as a measurement finds it: every output hears analog input 1, and only
// `solo` plays.
gcsx_param soloed(gcsx_param p, int solo)
{
    for (int ci = 0; ci < kChannels; ++ci) {
        p.chn[ci].in[0].InEnables[0] = 1;
        p.chn[ci].in[0].InLevels[0] = 0;
        p.chn[ci].enable = ci + 1 == solo ? 1.0f : 0.0f;
    }
    return p;
}

// A tune on the demo car's amplifier: crossovers, EQ, a delay, an inverted output.
gcsx_param tuned()
{
    gcsx_param p = defaultParam();
    p.chn[0].filter[kHpfIndex] = paramfilter{4, 3000, -3, crossoverQ(2), 3};
    p.chn[0].filter[12] = paramfilter{1, 6000, -4, 2, 0};
    p.chn[2].filter[kHpfIndex] = paramfilter{4, 300, -3, crossoverQ(2), 3};
    p.chn[2].filter[kLpfIndex] = paramfilter{4, 3000, -3, crossoverQ(2), 4};
    p.chn[2].delay = 1.25f;
    p.chn[4].filter[kHpfIndex] = paramfilter{2, 50, -3, crossoverQ(0), 3};
    p.chn[4].filter[kLpfIndex] = paramfilter{4, 300, -3, crossoverQ(2), 4};
    p.chn[4].phase = 180;
    p.chn[6].filter[kLpfIndex] = paramfilter{4, 80, -3, crossoverQ(2), 4};
    p.chn[6].volOut = -6;
    // A subwoofer crossed high, as the demo car's: its upper octaves arrive long before the
    // peak of its envelope.
    p.chn[7].filter[kLpfIndex] = paramfilter{4, 150, -3, crossoverQ(2), 4};
    return p;
}

} // namespace

class tst_audio : public QObject
{
    Q_OBJECT

private slots:
    // Buffers of 512 frames at 48 kHz for 3 s, arriving as a device or a sound server hands
    // them over: only time lost for good is a gap.
    void lostTime_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("lostMs");
        QTest::addColumn<double>("atSeconds");
        QTest::newRow("steady") << "steady" << 0.0 << 0.0;
        QTest::newRow("a buffer 30 ms late, caught up") << "late" << 0.0 << 0.0;
        QTest::newRow("a server's buffer handed over at once") << "burst" << 0.0 << 0.0;
        QTest::newRow("clocks 1000 ppm apart") << "drift" << 0.0 << 0.0;
        QTest::newRow("50 ms lost at 1.5 s") << "lost" << 50.0 << 1.5;
        QTest::newRow("30 ms lost over three buffers") << "spread" << 30.0 << 1.5;
        QTest::newRow("the last buffer late") << "end" << 0.0 << 0.0;
    }

    void lostTime()
    {
        QFETCH(QString, how);
        QFETCH(double, lostMs);
        QFETCH(double, atSeconds);
        const double rate = 48000, buffer = 512;
        std::vector<StreamArrival> arrivals;
        double behind = 0;
        const size_t count = size_t(3 * rate / buffer);
        for (size_t k = 0; k < count; ++k) {
            const double t = double(k) * buffer / rate;
            double clock = 10.0 + t + 0.005;
            if (how == QLatin1String("late") && k == 100)
                clock += 0.03;
            if (how == QLatin1String("burst"))
                clock += std::max(0.0, 0.3 - t); // the first 0.3 s arrive at once
            if (how == QLatin1String("drift"))
                clock += t * 1e-3;
            if ((how == QLatin1String("lost") && std::abs(t - 1.5) < 0.5 * buffer / rate) ||
                (how == QLatin1String("spread") && t >= 1.5 && t < 1.5 + 3 * buffer / rate))
                behind += how == QLatin1String("lost") ? 0.05 : 0.01;
            if (how == QLatin1String("end") && k + 1 == count)
                clock += 0.04;
            arrivals.push_back({clock + behind, size_t(k * buffer)});
        }
        const StreamGap gap = largestGap(arrivals, rate);
        QVERIFY2(std::abs(gap.seconds * 1000 - lostMs) < 0.5,
                 qPrintable(QString::number(gap.seconds)));
        if (lostMs > 0)
            QVERIFY(std::abs(double(gap.frame) / rate - atSeconds) < 0.05);
    }

    // A sweep through a peaking filter and a stage that adds 10% third harmonic: the response
    // is the filter's, the distortion falls before the impulse and is cut away.
    void sweepRecoversAFilter()
    {
        SweepSettings settings;
        settings.levelDbfs = -6;
        QCOMPARE(QString::fromLatin1(settings.problem()), QString());
        const Sweep sweep = Sweep::make(settings);
        const Peaking filter(1000, 6, 2);
        std::vector<float> played = sweep.signal;
        played.resize(played.size() + size_t(kRate)); // a second of tail to record
        std::vector<float> heard = filter.run(played);
        for (float &v : heard)
            v = v + 0.1f * v * v * v;
        const int latency = 1234;
        std::vector<float> recording(size_t(latency), 0.0f);
        recording.insert(recording.end(), heard.begin(), heard.end());
        addNoise(recording, -100, 1);

        const std::vector<float> ir = impulseResponse(sweep, recording, int(kRate / 2));
        const double arrival = ImpulseAnalysis::arrivalSeconds(ir, kRate, PassBand{});
        QVERIFY2(std::fabs(arrival * kRate - latency) < 2.0, qPrintable(QString::number(arrival)));
        const Measurement m = ImpulseAnalysis::response(ir, kRate, arrival * kRate, 30, 16000, 12);
        QVERIFY(m.freq.size() > 100);
        // The cubic stage also compresses the fundamental: a sine of amplitude A comes out at
        // A (1 + 3/4 k A^2).
        const double a = std::pow(10.0, settings.levelDbfs / 20);
        for (size_t i = 0; i < m.freq.size(); ++i) {
            const double h = std::pow(10.0, filter.db(m.freq[i]) / 20);
            const double expected =
                filter.db(m.freq[i]) + 20 * std::log10(1 + 0.75 * 0.1 * a * a * h * h);
            QVERIFY2(std::fabs(m.db[i] - expected) < 0.2,
                     qPrintable(QStringLiteral("%1 Hz: %2 dB, expected %3 dB")
                                    .arg(m.freq[i])
                                    .arg(m.db[i])
                                    .arg(expected)));
        }
        QVERIFY(ImpulseAnalysis::snrDb(ir, kRate, arrival * kRate) > 60);
    }

    void arrivalAcrossLatencies_data()
    {
        QTest::addColumn<double>("latencyMs");
        QTest::addColumn<double>("pathMs");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::newRow("tweeter, 12.3 ms apart") << 12.3037 << 3.8521 << 2500.0 << 20000.0;
        QTest::newRow("mid, 47.9 ms apart") << 47.9112 << 4.2003 << 300.0 << 4000.0;
        QTest::newRow("full range, 31 ms apart") << 31.0 << 2.5 << 20.0 << 20000.0;
    }

    // The two devices start a different time apart every sweep; the loopback channel records
    // the same latency, so the difference of the two arrivals is the acoustic path alone.
    void arrivalAcrossLatencies()
    {
        QFETCH(double, latencyMs);
        QFETCH(double, pathMs);
        QFETCH(double, lo);
        QFETCH(double, hi);
        const Sweep sweep = Sweep::make(SweepSettings());
        const size_t length = sweep.signal.size() + size_t(kRate);
        std::vector<float> loopback = delayed(sweep.signal, latencyMs / 1000, length);
        std::vector<float> mic = delayed(sweep.signal, (latencyMs + pathMs) / 1000, length);
        addNoise(mic, -90, 2);
        const PassBand band{lo, hi};
        const double tLoop = ImpulseAnalysis::arrivalSeconds(
            impulseResponse(sweep, loopback, int(kRate / 4)), kRate, PassBand{});
        const double tMic = ImpulseAnalysis::arrivalSeconds(
            impulseResponse(sweep, mic, int(kRate / 4)), kRate, band);
        QVERIFY2(std::fabs((tMic - tLoop) * 1000 - pathMs) < 0.01,
                 qPrintable(QString::number((tMic - tLoop) * 1000, 'f', 4)));
    }

    // Where the crossovers pass within 6 dB of their peak.
    // The energy-time curve of a decaying 1 kHz ring: it never passes under the ring and does
    // not ripple with its periods; it peaks where the ring starts.
    void energyTimeCurve()
    {
        std::vector<float> ring(4800, 0.0f);
        for (size_t i = 1000; i < ring.size(); ++i)
            ring[i] = static_cast<float>(std::exp(-double(i - 1000) / 400.0) *
                                         std::sin(2.0 * ::kPi * 1000.0 * double(i - 1000) / kRate));
        const std::vector<float> env = ImpulseAnalysis::envelope(ring);
        QCOMPARE(env.size(), ring.size());
        const size_t peak = size_t(std::max_element(env.begin(), env.end()) - env.begin());
        QVERIFY2(peak >= 1000 && peak < 1030, qPrintable(QString::number(peak)));
        for (size_t i = 1100; i < 3000; ++i) {
            QVERIFY(env[i] >= std::fabs(ring[i]) - 1e-3f);
            const double expected = std::exp(-double(i - 1000) / 400.0);
            QVERIFY2(
                std::fabs(env[i] - expected) < 0.03, // of the peak: no dip at each zero crossing
                qPrintable(QStringLiteral("%1: %2, the ring %3").arg(i).arg(env[i]).arg(expected)));
        }
    }

    void passBandOfAChannel()
    {
        gcsx_chn c = defaultChannel(0);
        c.filter[kHpfIndex] = paramfilter{4, 80, -3, crossoverQ(2), 3};
        c.filter[kLpfIndex] = paramfilter{4, 5000, -3, crossoverQ(2), 4};
        const PassBand b = passBand(c);
        QVERIFY2(std::fabs(std::log2(b.lo / 80)) < 0.03 && std::fabs(std::log2(b.hi / 5000)) < 0.03,
                 qPrintable(QStringLiteral("%1-%2").arg(b.lo).arg(b.hi)));
        c.filter[kHpfIndex].enable = 0;
        c.filter[kLpfIndex].enable = 0;
        QCOMPARE(passBand(c).lo, 20.0);
    }

    // Measured on the virtual car through a tuned amplifier, each output's response is the
    // model's own (1/6 octave, within 0.5 dB wherever it is within 20 dB of its peak), two takes
    // agree, and the arrivals differ between outputs as the model's do, whatever latency each
    // take started with; also when the recording's clock runs apart from the playback's, which
    // the take tells and undoes.
    void virtualCarTruth_data()
    {
        QTest::addColumn<double>("clockPpm");
        QTest::addColumn<double>("sweepSeconds");
        QTest::newRow("one clock, a 2 s sweep") << 0.0 << 2.0;
        QTest::newRow("clocks 100 ppm apart, an 8 s sweep") << 100.0 << 8.0;
    }

    void virtualCarTruth()
    {
        QFETCH(double, clockPpm);
        QFETCH(double, sweepSeconds);
        CarModel model = CarModel::demo();
        model.clockPpm = clockPpm;
        VirtualCar car(model);
        const gcsx_param p = tuned();
        SweepSettings settings;
        settings.seconds = sweepSeconds;
        const Sweep sweep = Sweep::make(settings);
        struct Found {
            int output;
            double arrivalMs, modelMs;
        };
        std::vector<Found> found;
        for (int output : {1, 3, 5, 7, 8}) {
            const gcsx_param solo = soloed(p, output);
            TakeResult takes[2];
            for (TakeResult &t : takes) {
                const VirtualCar::Take take = car.record(sweep.signal, solo);
                t = TakeAnalysis::analyse(sweep, take.microphone, take.loopback, 0,
                                          passBand(solo.chn[output - 1]), output);
                QVERIFY2(t.ok, qPrintable(t.error));
                QVERIFY2(std::fabs(t.clockPpm - clockPpm) < 5,
                         qPrintable(QStringLiteral("%1 ppm").arg(t.clockPpm)));
            }
            const Measurement truth = smoothed(car.outputMeasurement(solo, output), Smoothing{6});
            const Measurement a = smoothed(takes[0].response, Smoothing{6});
            const Measurement b = smoothed(takes[1].response, Smoothing{6});
            const double peak = *std::max_element(truth.db.begin(), truth.db.end());
            for (double f = 30; f <= 16000; f *= std::exp2(1.0 / 24)) {
                if (truth.dbAt(f) < peak - 20)
                    continue; // under the noise, or nearly
                QVERIFY2(
                    std::fabs(a.dbAt(f) - b.dbAt(f)) < 0.1,
                    qPrintable(QStringLiteral("output %1, %2 Hz: two takes").arg(output).arg(f)));
                QVERIFY2(std::fabs(a.dbAt(f) - truth.dbAt(f)) < 0.5,
                         qPrintable(QStringLiteral("output %1, %2 Hz: %3 dB, the model %4 dB")
                                        .arg(output)
                                        .arg(f)
                                        .arg(a.dbAt(f))
                                        .arg(truth.dbAt(f))));
            }
            // Two clocks: what the estimate of their drift leaves scatters a little more, most
            // for a subwoofer, heard at the sweep's one end.
            const double agree = clockPpm == 0 ? 0.01 : output >= 7 ? 0.3 : 0.02;
            QVERIFY2(std::fabs(takes[0].arrivalMs - takes[1].arrivalMs) < agree,
                     qPrintable(QStringLiteral("%1 and %2 ms")
                                    .arg(takes[0].arrivalMs)
                                    .arg(takes[1].arrivalMs)));
            found.push_back(
                {output, takes[0].arrivalMs, car.outputArrivalSeconds(solo, output) * 1000});
            qInfo("output %d: arrival %.3f ms (model %.3f), snr %.1f dB", output,
                  takes[0].arrivalMs, found.back().modelMs, takes[0].snrDb);
        }
        for (const Found &x : found)
            for (const Found &y : found) {
                const bool sub = x.output >= 7 || y.output >= 7;
                const double tolerance = sub ? 0.3 : 0.02;
                QVERIFY2(
                    std::fabs((x.arrivalMs - y.arrivalMs) - (x.modelMs - y.modelMs)) < tolerance,
                    qPrintable(QStringLiteral("outputs %1 and %2").arg(x.output).arg(y.output)));
            }
    }

    // Each take knows its own noise floor. A take of nothing but noise reads as its floor (an
    // octave's mean within 5 dB: one take of noise, and the floor read from a short stretch,
    // each scatter by a few dB); the tweeter below its high-pass is noise, which the match does not
    // fit, also once its processing is taken out and the noise lifted with it.
    void noiseFloor()
    {
        VirtualCar car;
        const Sweep sweep = Sweep::make(SweepSettings());
        gcsx_param silent = tuned();
        for (gcsx_chn &c : silent.chn)
            c.enable = 0.0f;
        const VirtualCar::Take quiet = car.record(sweep.signal, silent);
        // As far as the recording holds the whole sweep after each lag, as a take's is.
        const std::vector<float> ir = impulseResponse(
            sweep, quiet.microphone, int(quiet.microphone.size() - sweep.signal.size()));
        const long from = long(0.3 * kRate);
        const Measurement noise = smoothed(
            ImpulseAnalysis::response(ir, kRate, 0.1 * kRate, 30, 16000, 24, 15.0, 0.0, from),
            Smoothing{1});
        for (size_t i = 0; i < noise.freq.size(); ++i)
            QVERIFY2(std::fabs(noise.db[i] - noise.noise[i]) < 5.0,
                     qPrintable(QStringLiteral("%1 Hz: %2 dB, floor %3 dB")
                                    .arg(noise.freq[i])
                                    .arg(noise.db[i])
                                    .arg(noise.noise[i])));

        // A noisy car, where the lifted noise comes up to the target's line.
        CarModel noisy = CarModel::demo();
        noisy.noiseDbfs = -55;
        VirtualCar loud(noisy);
        const gcsx_param solo = soloed(tuned(), 1);
        const VirtualCar::Take take = loud.record(sweep.signal, solo);
        const TakeResult t = TakeAnalysis::analyse(sweep, take.microphone, take.loopback, 0,
                                                   passBand(solo.chn[0]), 1);
        QVERIFY2(t.ok, qPrintable(t.error));
        const Measurement tweeter = smoothed(t.response, Smoothing{6});
        QVERIFY(!tweeter.heard(200) && tweeter.heard(8000));
        // Matched as a speaker alone (no crossovers of the channel to stop at): the range ends
        // where the noise begins.
        gcsx_chn open = solo.chn[0];
        open.filter[kHpfIndex].enable = 0;
        MatchRange range;
        QVERIFY(EqMatch::range(tweeter, Measurement(), open, MatchOptions(), &range));
        QVERIFY2(tweeter.heard(range.lo), qPrintable(QString::number(range.lo)));
    }

    // An acoustic timing reference: the reference output plays a short sweep, the solo switches
    // in the gap, the measured output plays the sweep; its arrival is then relative to the
    // reference speaker's, as the model's are.
    void acousticReference()
    {
        VirtualCar car;
        const gcsx_param p = tuned();
        const Sweep sweep = Sweep::make(SweepSettings());
        const AcousticPlan plan = AcousticPlan::make(sweep);
        const int reference = 1;
        const double referenceMs = car.outputArrivalSeconds(soloed(p, reference), reference) * 1000;
        for (int output : {3, 5}) {
            const VirtualCar::Take take =
                car.record(plan.signal, {{0.0, soloed(p, reference)},
                                         {AcousticPlan::kSwitchSeconds, soloed(p, output)}});
            const TakeResult r = TakeAnalysis::analyseAcoustic(
                sweep, plan, take.microphone, passBand(p.chn[output - 1]),
                passBand(p.chn[reference - 1]), output);
            QVERIFY2(r.ok, qPrintable(r.error));
            const double expected =
                car.outputArrivalSeconds(soloed(p, output), output) * 1000 - referenceMs;
            QVERIFY2(std::fabs(r.arrivalMs - expected) < (output == 5 ? 0.1 : 0.02),
                     qPrintable(QStringLiteral("output %1: %2 ms, the model %3 ms")
                                    .arg(output)
                                    .arg(r.arrivalMs)
                                    .arg(expected)));
        }
    }

    // What the virtual car cannot use is refused with the field's name; nothing else.
    void carFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{speakers")
                                  << QStringLiteral("car.json: not JSON");
        QTest::newRow("unknown field") << QByteArray(R"({"speakers": [], "wheels": 4})")
                                       << QStringLiteral("car.json: unknown field \"wheels\"");
        QTest::newRow("unknown speaker field")
            << QByteArray(R"({"speakers": [{"output": 1, "distance_m": 1, "colour": "red"}]})")
            << QStringLiteral("car.json: speakers[0]: unknown field \"colour\"");
        QTest::newRow("no distance") << QByteArray(R"({"speakers": [{"output": 1}]})")
                                     << QStringLiteral("car.json: speakers[0].distance_m: missing");
        QTest::newRow("output 13")
            << QByteArray(R"({"speakers": [{"output": 13, "distance_m": 1}]})")
            << QStringLiteral("car.json: speakers[0].output: a number from 1 to 12");
        QTest::newRow("two on one output")
            << QByteArray(
                   R"({"speakers": [{"output": 2, "distance_m": 1}, {"output": 2, "distance_m": 2}]})")
            << QStringLiteral("car.json: speakers[1].output: output 2 has a speaker already");
        QTest::newRow("order 9")
            << QByteArray(
                   R"({"speakers": [{"output": 1, "distance_m": 1, "highpass": {"hz": 100, "order": 9}}]})")
            << QStringLiteral("car.json: speakers[0].highpass.order: a number from 1 to 8");
        QTest::newRow("latency backwards")
            << QByteArray(R"({"latency_ms": [60, 5], "speakers": []})")
            << QStringLiteral("car.json: latency_ms: [LOW, HIGH], 0 to 1000 ms");
        QTest::newRow("clocks too far apart")
            << QByteArray(R"({"clock_ppm": 5000, "speakers": []})")
            << QStringLiteral("car.json: clock_ppm: a number from -1000 to 1000");
        QTest::newRow("no microphone file")
            << QByteArray(R"({"microphone": "nowhere.txt", "speakers": []})")
            << QStringLiteral("car.json: microphone: nowhere.txt: ");
        const QByteArray one = R"("speakers": [{"output": 1, "distance_m": 1}])";
        QTest::newRow("a position's unknown field")
            << QByteArray("{" + one + R"(, "positions": [{"name": "centre", "height": 1}]})")
            << QStringLiteral("car.json: positions[0]: unknown field \"height\"");
        QTest::newRow("the first position moved")
            << QByteArray("{" + one +
                          R"(, "positions": [{"speakers": [{"output": 1, "distance_m": 2}]}]})")
            << QStringLiteral("car.json: positions[0].speakers: the first position is the car as "
                              "its speakers say");
        QTest::newRow("a position's speaker on no output")
            << QByteArray("{" + one +
                          R"(, "positions": [{}, {"speakers": [{"output": 2, "distance_m": 2}]}]})")
            << QStringLiteral("car.json: positions[1].speakers[0].output: output 2 has no "
                              "speaker, or is here twice");
        QTest::newRow("a position's reflection too strong")
            << QByteArray("{" + one +
                          R"(, "positions": [{}, {"speakers": [{"output": 1, "reflections": )"
                          R"([{"delay_ms": 1, "db": 3}]}]}]})")
            << QStringLiteral("car.json: positions[1].speakers[0].reflections[0].db: a number "
                              "from -60 to 0");
        QTest::newRow("seventeen positions")
            << QByteArray("{" + one + R"(, "positions": [)" + QByteArray("{},").repeated(16) +
                          "{}]}")
            << QStringLiteral("car.json: positions: a list of 1 to 16 positions");
        QTest::newRow("the demo car") << CarModel::demoJson() << QString();
    }

    void carFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        CarModel car;
        QString got;
        const bool ok =
            CarModel::parse(json, QStringLiteral("car.json"), QDir::tempPath(), &car, &got);
        QCOMPARE(ok, error.isEmpty());
        QVERIFY2(got.startsWith(error), qPrintable(got));
        if (ok)
            QCOMPARE(int(car.speakers.size()), 10);
    }

    // A take the installer cannot use says why: the microphone clipped, or nothing was heard
    // above the noise.
    void takesRefused()
    {
        const Sweep sweep = Sweep::make(SweepSettings());
        std::vector<float> loopback = sweep.signal;
        loopback.resize(loopback.size() + size_t(kRate / 2));
        std::vector<float> silent(loopback.size(), 0.0f);
        addNoise(silent, -80, 3);
        TakeResult r = TakeAnalysis::analyse(sweep, silent, loopback, 0, PassBand{}, 5);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral(
                     "output 5 was not heard: is a speaker connected? (signal-to-noise ")),
                 qPrintable(r.error));
        std::vector<float> loud = loopback;
        for (float &v : loud)
            v *= 40.0f; // -30 dBFS made +2 dBFS
        for (float &v : loud)
            v = std::clamp(v, -1.0f, 1.0f);
        r = TakeAnalysis::analyse(sweep, loud, loopback, 0, PassBand{}, 3);
        QCOMPARE(r.error,
                 QStringLiteral("the microphone clipped on output 3: lower the sweep level"));
    }

    // What is no measurement however clean it looks is refused with what to fix: a silent
    // microphone or loopback, the two channels swapped, no loopback at all, a reference later
    // than the sound it timed, an acoustic reference nobody heard.
    void takesThatAreNoMeasurement_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("muted microphone")
            << "muted"
            << "the microphone recorded silence: check that it is connected, chosen "
               "and not muted";
        QTest::newRow("muted recording device")
            << "all muted"
            << "the microphone recorded silence: check that it is connected, chosen "
               "and not muted";
        QTest::newRow("silent loopback")
            << "no wire"
            << "recording channel 2, the loopback, is silent: wire the playback "
               "back to it";
        QTest::newRow("channels swapped")
            << "swapped"
            << "recording channel 2 carries a microphone, not the loopback; "
               "channel 1 does: time by the loopback on recording channel 1";
        QTest::newRow("two microphones")
            << "two mics"
            << "recording channel 2 carries no loopback (not the clean, flat answer "
               "of a wire): wire the playback back to it, or time by an acoustic "
               "reference";
        QTest::newRow("reference after the sound")
            << "late wire"
            << "output 3's sound arrived -16.94 ms after the timing reference, "
               "which no car allows: check the timing reference";
        QTest::newRow("acoustic reference not heard")
            << "unheard"
            << "the acoustic timing reference was not heard clearly (signal-to-noise "
               "0.0 dB): choose a speaker that plays it, or raise the sweep level";
    }

    void takesThatAreNoMeasurement()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        VirtualCar car;
        const gcsx_param p = tuned();
        const Sweep sweep = Sweep::make(SweepSettings());
        const PassBand band = passBand(p.chn[2]);
        QString why;
        if (fault == QLatin1String("unheard")) {
            // The reference's output is muted: only the measured one plays, after the switch.
            const AcousticPlan plan = AcousticPlan::make(sweep);
            const VirtualCar::Take take = car.record(
                plan.signal, {{0.0, soloed(p, 0)}, {AcousticPlan::kSwitchSeconds, soloed(p, 3)}});
            why = TakeAnalysis::analyseAcoustic(sweep, plan, take.microphone, band, band, 3).error;
        } else {
            VirtualCar::Take take = car.record(sweep.signal, soloed(p, 3));
            std::vector<float> mic = take.microphone, wire = take.loopback;
            if (fault == QLatin1String("muted"))
                std::fill(mic.begin(), mic.end(), 0.0f);
            if (fault == QLatin1String("all muted"))
                std::fill(mic.begin(), mic.end(), 0.0f), std::fill(wire.begin(), wire.end(), 0.0f);
            if (fault == QLatin1String("no wire"))
                std::fill(wire.begin(), wire.end(), 0.0f);
            if (fault == QLatin1String("swapped"))
                std::swap(mic, wire);
            if (fault == QLatin1String("two mics"))
                wire = car.record(sweep.signal, soloed(p, 5)).microphone;
            if (fault == QLatin1String("late wire"))
                wire.insert(wire.begin(), size_t(0.02 * kRate), 0.0f), wire.resize(mic.size());
            why = TakeAnalysis::loopbackProblem(sweep, mic, wire, 2, 1);
            if (why.isEmpty())
                why = TakeAnalysis::analyse(sweep, mic, wire, 0, band, 3).error;
        }
        // The figures in the texts vary with the car's random latency and noise: compare the
        // texts' shape, and that a late reference reads as a negative arrival.
        const QRegularExpression figure(QStringLiteral("-?\\d+\\.\\d+ (ms|dB)"));
        QCOMPARE(QString(why).replace(figure, QStringLiteral("N \\1")),
                 QString(error).replace(figure, QStringLiteral("N \\1")));
        if (fault == QLatin1String("late wire"))
            QVERIFY2(why.contains(QStringLiteral("arrived -")), qPrintable(why));
    }

    // The signal-to-noise ratio is the one in the output's own band: a subwoofer heard clearly
    // reads clear, however much hiss lies above it, while the hiss still counts against an
    // output that plays where it is.
    void snrInTheOutputsBand()
    {
        CarModel model = CarModel::demo();
        model.noiseDbfs = -60;
        VirtualCar car(model);
        const gcsx_param p = tuned();
        const Sweep sweep = Sweep::make(SweepSettings());
        const int length = int(kRate / 2);
        double snr[2][2]; // [sub, tweeter][in its band, across the whole range]
        int row = 0;
        for (int output : {7, 1}) {
            const gcsx_param solo = soloed(p, output);
            const VirtualCar::Take take = car.record(sweep.signal, solo);
            const PassBand band = passBand(solo.chn[output - 1]);
            const std::vector<float> ir = impulseResponse(sweep, take.microphone, length);
            const double at = ImpulseAnalysis::arrivalSeconds(ir, kRate, band) * kRate;
            snr[row][0] = ImpulseAnalysis::snrDb(ir, kRate, at, band);
            snr[row][1] = ImpulseAnalysis::snrDb(ir, kRate, at);
            ++row;
        }
        QVERIFY2(snr[0][0] > snr[0][1] + 10, qPrintable(QString::number(snr[0][0])));
        QVERIFY2(std::fabs(snr[1][0] - snr[1][1]) < 3, qPrintable(QString::number(snr[1][0])));
    }

    void sweepSpecsRefused()
    {
        for (const SweepSettings &s :
             {SweepSettings{20, 20000, 0.5, 48000, -30}, SweepSettings{20, 20000, 2, 48000, 3},
              SweepSettings{20, 30000, 2, 48000, -30},
              SweepSettings{20, 20000, 2, std::nan(""), -30}})
            QVERIFY(*s.problem() != '\0');
    }
};

QTEST_GUILESS_MAIN(tst_audio)
#include "tst_audio.moc"
