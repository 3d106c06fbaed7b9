// The audio path through a real sound server that the test starts itself, reached as a desktop
// reaches it (PortAudio, ALSA's PulseAudio plug-in): PulseAudio with a null sink whose monitor
// records what was played (a sound card wired back to itself), LADSPA filters of known formulas
// in front of it. Skipped where PulseAudio is not installed.
#include "AudioBackend.h"
#include "Fft.h"
#include "ImpulseAnalysis.h"
#include "Measurement.h"
#include "Rta.h"
#include "Sweep.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <complex>
#include <csignal>
#include <mutex>

namespace
{

constexpr double kRate = 44100.0;
// The filters in front of the null sink, as the server is told to build them.
constexpr double kPeakDb = 6.0, kPeakHz = 1000.0, kPeakOctaves = 1.0;
constexpr double kHighPassHz = 100.0, kHighPassResonance = 1.4;

// The peaking filter's own formula (a biquad with the bandwidth in octaves, as the plug-in
// computes its coefficients), in dB at f.
double peakDb(double f)
{
    const double w0 = 2 * M_PI * kPeakHz / kRate, A = std::pow(10.0, kPeakDb / 40.0);
    const double alpha =
        std::sin(w0) * std::sinh(std::log(2.0) / 2 * kPeakOctaves * w0 / std::sin(w0));
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * f / kRate);
    const std::complex<double> num =
        (1 + alpha * A) - 2 * std::cos(w0) * z + (1 - alpha * A) * z * z;
    const std::complex<double> den =
        (1 + alpha / A) - 2 * std::cos(w0) * z + (1 - alpha / A) * z * z;
    return 20 * std::log10(std::abs(num / den));
}

// The Butterworth high-pass's: the analog prototype s^2 / (s^2 + r s + 1) through the bilinear
// transform, its cut-off pre-warped.
double highPassDb(double f)
{
    const double w = std::tan(M_PI * f / kRate) / std::tan(M_PI * kHighPassHz / kRate);
    const double power =
        std::pow(w, 4) / (std::pow(1 - w * w, 2) + kHighPassResonance * kHighPassResonance * w * w);
    return 10 * std::log10(power);
}

class SoundServer
{
public:
    ~SoundServer() { stop(); }

    // "" once the server answers, else why it did not start.
    QString start()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulseaudio.isEmpty())
            return QStringLiteral("PulseAudio is not installed");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        write(QStringLiteral("client.conf"), "autospawn = no\n");
        write(QStringLiteral("server.pa"),
              QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                             "load-module module-null-sink sink_name=room format=float32le rate=%2 "
                             "channels=2\n"
                             "load-module module-ladspa-sink sink_name=peak sink_master=room "
                             "plugin=single_para_1203 label=singlePara control=%3,%4,%5\n"
                             "load-module module-ladspa-sink sink_name=high sink_master=peak "
                             "plugin=butterworth_1902 label=butthigh_iir control=%6,%7\n"
                             "set-default-source room.monitor\n")
                  .arg(socket)
                  .arg(kRate)
                  .arg(kPeakDb)
                  .arg(kPeakHz)
                  .arg(kPeakOctaves)
                  .arg(kHighPassHz)
                  .arg(kHighPassResonance)
                  .toUtf8());
        // Every client of this process (and the programs it starts) reaches this server only.
        qputenv("PULSE_SERVER", QStringLiteral("unix:%1").arg(socket).toUtf8());
        qputenv("PULSE_CLIENTCONFIG", m_dir.filePath(QStringLiteral("client.conf")).toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("LADSPA_PATH"), QStringLiteral("/usr/lib/ladspa"));
        m_server.setProcessEnvironment(env);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        // Its warnings (run as root, no session bus) are no test's business.
        m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
        m_server.start(pulseaudio,
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("-F"), m_dir.filePath(QStringLiteral("server.pa"))});
        if (!m_server.waitForStarted())
            return QStringLiteral("pulseaudio did not start");
        for (int i = 0; i < 100; ++i) {
            if (pactl({QStringLiteral("info")}))
                return QString();
            if (m_server.state() != QProcess::Running)
                break;
            QThread::msleep(100);
        }
        QFile log(m_dir.filePath(QStringLiteral("server.log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("pulseaudio did not answer: ") + QString::fromUtf8(log.readAll());
    }

    bool pactl(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    // The server stops for `seconds`, as one held up by a busy computer.
    void freeze(double seconds)
    {
        const auto pid = pid_t(m_server.processId());
        ::kill(pid, SIGSTOP);
        QThread::msleep(unsigned(seconds * 1000));
        ::kill(pid, SIGCONT);
    }

    void stop()
    {
        if (m_server.state() == QProcess::Running) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

private:
    void write(const QString &name, const QByteArray &text)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

    QTemporaryDir m_dir;
    QProcess m_server;
};

// The largest distance (dB) of a recording's response from the filters' own, 30 Hz to 19 kHz,
// or "" and a reason.
double distanceFromFormulas(const Sweep &sweep, const std::vector<float> &recording, QString *why)
{
    const std::vector<float> ir = impulseResponse(sweep, recording, int(kRate));
    const double arrival = ImpulseAnalysis::arrivalSeconds(ir, kRate, PassBand());
    const Measurement m = ImpulseAnalysis::response(ir, kRate, arrival * kRate, 30.0, 19000.0, 12);
    double worst = 0;
    for (size_t i = 0; i < m.freq.size(); ++i) {
        const double d = m.db[i] - peakDb(m.freq[i]) - highPassDb(m.freq[i]);
        if (std::abs(d) > std::abs(worst)) {
            worst = d;
            *why = QStringLiteral("%1 dB off at %2 Hz").arg(d, 0, 'f', 2).arg(m.freq[i], 0, 'f', 0);
        }
    }
    return std::abs(worst);
}

} // namespace

class TestSoundServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString why = m_server.start();
        if (why == QLatin1String("PulseAudio is not installed"))
            QSKIP("PulseAudio is not installed");
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // What the machine's devices record is the filters' response from the bass to the top
    // octave: the sweep's first and last milliseconds are in the recording. A server that
    // stops for a moment in a take costs a retake or a refusal, never a wrong curve.
    void filtersAsTheirFormulas_data()
    {
        QTest::addColumn<double>("freezeSeconds");
        QTest::newRow("a quiet machine") << 0.0;
        QTest::newRow("the server stops 0.3 s mid-sweep") << 0.3;
    }

    void filtersAsTheirFormulas()
    {
        QFETCH(double, freezeSeconds);
        qputenv("PULSE_SINK", "high");
        SweepSettings settings;
        settings.sampleRate = kRate;
        settings.levelDbfs = -20.0;
        const Sweep sweep = Sweep::make(settings);
        PlayRecord request;
        request.playback = request.record = QStringLiteral("pulse");
        request.sampleRate = kRate;
        request.signal = sweep.signal;
        request.tailSeconds = 1.0;
        const std::unique_ptr<AudioBackend> backend = createPortAudioBackend();
        int kept = 0;
        for (int take = 0; take < 3; ++take) {
            std::vector<std::vector<float>> recorded;
            QString error;
            bool ok = false;
            {
                std::unique_ptr<QThread> freezer;
                if (freezeSeconds > 0) {
                    freezer.reset(QThread::create([this, freezeSeconds] {
                        QThread::msleep(1000);
                        m_server.freeze(freezeSeconds);
                    }));
                    freezer->start();
                }
                ok = backend->playAndRecord(request, &recorded, &error);
                if (freezer)
                    freezer->wait();
            }
            if (!ok) {
                // Refused: only for a moment the machine or the server stood still, and saying
                // so (a busy machine may have one without being asked).
                QVERIFY2(backend->lastFailurePassing(), qPrintable(error));
                continue;
            }
            ++kept;
            QString where;
            const double off = distanceFromFormulas(sweep, recorded.front(), &where);
            QVERIFY2(off < 0.5, qPrintable(QStringLiteral("take %1: %2").arg(take + 1).arg(where)));
        }
        QVERIFY(kept > 0);
    }

    // The live analyser's stream through the machine's devices: the noise loops for as long as
    // it is listened to, arrives whole, and its spectrum is the filters' own, band by band;
    // a cancel ends it at once.
    void streamsThroughTheServer()
    {
        qputenv("PULSE_SINK", "high");
        const PinkNoise noise = PinkNoise::make(kRate, -20.0);
        PlayRecord request;
        request.playback = request.record = QStringLiteral("pulse");
        request.sampleRate = kRate;
        request.signal = noise.period;
        request.recordChannels = 1;
        request.fewerChannels = true;
        const std::unique_ptr<AudioBackend> backend = createPortAudioBackend();
        std::mutex lock;
        std::vector<float> heard;
        bool ok = false;
        QString error;
        std::unique_ptr<QThread> stream(QThread::create([&] {
            ok = backend->playAndListen(
                request,
                [&](const float *frames, size_t count, bool afterGap) {
                    std::lock_guard<std::mutex> hold(lock);
                    // A gap starts the recording again: only whole stretches are analysed.
                    if (afterGap)
                        heard.clear();
                    heard.insert(heard.end(), frames, frames + count);
                },
                &error);
        }));
        stream->start();
        // Far longer than the noise's period: it loops.
        const size_t wanted = size_t(4.0 * kRate);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard<std::mutex> hold(lock);
                return heard.size() >= wanted;
            }(),
            20000);
        backend->cancel();
        QVERIFY(stream->wait(10000));
        QVERIFY2(ok, qPrintable(error));
        // The filters' magnitude on the noise, as the analyser would hear a perfect path.
        const RealFft fft(PinkNoise::kPeriod);
        std::vector<std::complex<float>> bins = fft.forward(noise.period);
        for (size_t k = 0; k < bins.size(); ++k) {
            const double f = double(k) * kRate / PinkNoise::kPeriod;
            if (f > 0)
                bins[k] *= float(std::pow(10.0, (peakDb(f) + highPassDb(f)) / 20.0));
        }
        const std::vector<float> ideal = fft.inverse(bins);
        RtaAverage expected(noise, 3, 1), got(noise, 3, RtaAverage::kInfinite);
        expected.add(ideal.data());
        // After the first second: the devices' start and the filters' settling.
        for (size_t at = size_t(kRate); at + PinkNoise::kPeriod <= heard.size();
             at += PinkNoise::kPeriod)
            got.add(heard.data() + at);
        QVERIFY(got.count() >= 6);
        const Measurement a = got.spectrum(), b = expected.spectrum();
        for (size_t i = 0; i < a.freq.size(); ++i)
            if (a.freq[i] >= 50.0 && a.freq[i] <= 16000.0)
                QVERIFY2(std::fabs(a.db[i] - b.dbAt(a.freq[i])) < 0.5,
                         qPrintable(QStringLiteral("%1 Hz: %2 dB, the filters %3 dB")
                                        .arg(a.freq[i])
                                        .arg(a.db[i])
                                        .arg(b.dbAt(a.freq[i]))));
    }

    // norva-ctl measuring through the server with the loopback on the second recording channel:
    // an arrival of nothing, a flat response; a muted recording source is refused, never a
    // measurement.
    void measureThroughTheServer()
    {
        qputenv("PULSE_SINK", "room");
        QTemporaryDir out;
        const QStringList args = {QStringLiteral("--device"),   QStringLiteral("demo"),
                                  QStringLiteral("measure"),    QStringLiteral("1"),
                                  QStringLiteral("--audio"),    QStringLiteral("real"),
                                  QStringLiteral("--playback"), QStringLiteral("pulse"),
                                  QStringLiteral("--record"),   QStringLiteral("pulse"),
                                  QStringLiteral("--timing"),   QStringLiteral("loopback:2"),
                                  QStringLiteral("--rate"),     QStringLiteral("44100"),
                                  QStringLiteral("--out"),      out.path()};
        auto run = [&args](QString *said) {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral(NORVA_CTL_PATH), args);
            p.waitForFinished(60000);
            *said = QString::fromUtf8(p.readAll());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString said;
        QCOMPARE(run(&said), 0);
        const QRegularExpressionMatch arrival =
            QRegularExpression(QStringLiteral("output 1: arrival (-?[0-9.]+) ms")).match(said);
        QVERIFY2(arrival.hasMatch(), qPrintable(said));
        QVERIFY2(std::abs(arrival.captured(1).toDouble()) <= 0.03, qPrintable(said));
        Measurement m;
        QString error;
        QVERIFY2(
            MeasurementReader::readFile(out.filePath(QStringLiteral("output-1.txt")), &m, &error),
            qPrintable(error));
        for (size_t i = 0; i < m.freq.size(); ++i)
            if (m.freq[i] >= 30.0 && m.freq[i] <= 19000.0)
                QVERIFY2(std::abs(m.db[i] - m.dbAt(1000.0)) < 0.5,
                         qPrintable(QStringLiteral("%1 Hz").arg(m.freq[i])));

        QVERIFY(m_server.pactl({QStringLiteral("set-source-mute"), QStringLiteral("room.monitor"),
                                QStringLiteral("1")}));
        const int muted = run(&said);
        m_server.pactl({QStringLiteral("set-source-mute"), QStringLiteral("room.monitor"),
                        QStringLiteral("0")});
        QVERIFY2(muted != 0 && said.contains(QStringLiteral("recorded silence")), qPrintable(said));
    }

private:
    SoundServer m_server;
};

QTEST_GUILESS_MAIN(TestSoundServer)
#include "tst_soundserver.moc"
