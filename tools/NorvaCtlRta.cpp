// norva-ctl rta: periodic pink noise through the chosen outputs, the microphone's spectrum in
// fractional-octave bands averaged over the periods heard, written for scripts.
#include "AudioBackend.h"
#include "CtlText.h"
#include "Interrupts.h"
#include "MeasureRun.h"
#include "NorvaCtl.h"
#include "OutputSolo.h"
#include "ParamStore.h"
#include "Rta.h"
#include "TakeAnalysis.h"
#include "dspctrlservice.h"

#include <QFileInfo>
#include <cmath>

// Checks all it can without the amplifier first: options, outputs, the measuring setup and the
// output file. Only then does it connect, solo the chosen outputs, play the noise while recording,
// and give the outputs back before it looks at the recording. The take is refused if silent or
// clipped, averaged one noise period at a time, corrected for the microphone and written as text.
// One PinkNoise object both makes the signal and sets up the average, so the two agree on the
// period, and settings.sweep gives the sample rate and the level.
int NorvaCtl::cmdRta(const QStringList &a)
{
    CtlMeasure o;
    QString outFile = QStringLiteral("rta.txt");
    double seconds = 10;
    int fraction = 6;
    QStringList pos;
    for (int i = 0; i < a.size(); ++i) {
        const QString &k = a[i];
        // An option that needs a value but stands last falls past its own branch and reaches
        // unknownOption, which is told that the value was missing.
        const bool value = i + 1 < a.size();
        if (k == QLatin1String("--out") && value) {
            outFile = a[++i];
        } else if (k == QLatin1String("--seconds") && value) {
            if (!parseNumber(a[++i], 1, 600, &seconds))
                return fail(UsageError, QStringLiteral("--seconds: 1 to 600"));
        } else if (k == QLatin1String("--resolution") && value) {
            const QString v = a[++i];
            const QStringList known{QStringLiteral("1/3"), QStringLiteral("1/6"),
                                    QStringLiteral("1/12"), QStringLiteral("1/24")};
            if (!known.contains(v))
                return fail(UsageError, QStringLiteral("--resolution: 1/3, 1/6, 1/12 or 1/24"));
            // Drops the "1/" and keeps the number, so "1/12" gives 12. The list above lets through
            // only texts where this works.
            fraction = v.mid(2).toInt();
        } else if (const int r = parseMeasureOption(a, i, &o)) {
            // Negative ends the command, positive means the option was taken, and zero lets the
            // chain go on to the tests below.
            if (r < 0)
                return UsageError;
        } else if (k.startsWith(QLatin1String("--"))) {
            return fail(UsageError, unknownOption(k, !value, QStringLiteral("rta")));
        } else {
            pos << k;
        }
    }
    if (const int r = outputsFrom(pos, &o.outputs))
        return r;
    MeasureRunSettings settings;
    std::unique_ptr<AudioBackend> audio;
    if (const int r = prepareMeasure(o, &settings, &audio))
        return r;
    sayMicrophone(settings.microphone);
    // Tried before connecting and playing, so that a bad path does not cost a whole take.
    if (!canWrite(outFile))
        return UsageError;
    if (const int r = connectAndSync())
        return r;
    if (const int r = checkMeasurable(o.outputs))
        return r;
    QList<int> outputs;
    // Outputs are counted from 1 on the command line and from 0 in the calls below: output 3
    // becomes 2. o.outputs keeps the numbers the user typed, for the messages.
    for (int ch : o.outputs)
        outputs << ch - 1;
    // The same protection as a sweep's: a tweeter plays noise only behind its high-pass.
    if (const QString why = MeasureRun::unsafe(
            working(), shownOutputs(),
            outputs.isEmpty() ? QList<int>{MeasureRun::kAllOutputs} : outputs, -1);
        !why.isEmpty())
        return fail(UsageError, why);
    // Its peak at the sweep's starting level: never louder than a sweep would play.
    const PinkNoise noise = PinkNoise::make(settings.sweep.sampleRate, settings.sweep.levelDbfs);
    PlayRecord request;
    request.playback = settings.playback;
    request.record = settings.record;
    request.sampleRate = settings.sweep.sampleRate;
    request.recordChannels = 1;
    request.fewerChannels = true;
    // A second more than asked for: the devices' latency and the room's settling.
    constexpr double kSettleSeconds = 1.0;
    // With the default of 10 seconds, 11 are requested. The averaging below skips the first one.
    request.signal = noise.repeated(seconds + kSettleSeconds);
    request.tailSeconds = 0.1;
    QStringList named;
    for (int ch : o.outputs)
        named << QString::number(ch);
    out(QStringLiteral("rta: pink noise at %1 dBFS peak through %2, %3 s, 1/%4 octave\n")
            .arg(settings.sweep.levelDbfs, 0, 'f', 1)
            .arg(named.isEmpty()
                     ? QStringLiteral("every output as it is")
                     : QString::fromLatin1(named.size() == 1 ? "output %1" : "outputs %1")
                           .arg(named.join(QStringLiteral(", "))))
            .arg(seconds)
            .arg(fraction));
    std::vector<std::vector<float>> recorded;
    QString error;
    bool played = false;
    {
        // Given back however the take ends.
        OutputSolo solo(*m_service, shownOutputs(), o.input);
        // With no outputs chosen nothing is soloed and this counts as success, so the noise goes
        // through the amplifier as it is set.
        const bool soloed = outputs.isEmpty() || (outputs.size() == 1 ? solo.solo(outputs.first())
                                                                      : solo.together(outputs));
        if (soloed) {
            // An interrupt cancels the audio, so control comes back here and the outputs can still
            // be restored. The handler refers to the local audio pointer and must be cleared
            // before that goes out of scope.
            interrupts::setHandler([&audio](int) { audio->cancel(); });
            played = audio->playAndRecord(request, &recorded, &error);
            interrupts::clearHandler();
        } else {
            error = QStringLiteral("the amplifier did not take the solo");
        }
        // Called by hand because its result matters: a failure here is reported ahead of an
        // interrupt or a playback error.
        if (!solo.restore())
            return fail(DeviceError, QStringLiteral("the amplifier did not take the mutes back: "
                                                    "norva-ctl recover gives them back"));
    }
    // 128 plus the signal number is the shell's convention: SIGINT, 2, gives 130. This has to
    // follow the restore, since the message says that the outputs were given back.
    if (const int signal = interrupts::received())
        return fail(128 + signal, QStringLiteral("interrupted: every output was given back"));
    if (!played || recorded.empty())
        return fail(DeviceError, error);
    const std::vector<float> &mic = recorded.front();
    double peak = 0;
    for (float v : mic)
        peak = std::max(peak, double(std::fabs(v)));
    // The limit is in dBFS and the samples are linear, hence the power of ten: -60 dBFS would be
    // 0.001. An empty recording leaves the peak at 0 and is reported as silence too.
    if (peak <= std::pow(10.0, TakeAnalysis::kSilenceDbfs / 20.0))
        return fail(DeviceError, QStringLiteral("the microphone recorded silence: check that it "
                                                "is connected, chosen and not muted"));
    if (peak >= TakeAnalysis::kClip)
        return fail(DeviceError, QStringLiteral("the microphone clipped: lower --level"));
    RtaAverage average(noise, fraction, RtaAverage::kInfinite);
    const size_t start = size_t(kSettleSeconds * request.sampleRate);
    // Only whole periods are added and a shorter rest at the end is dropped, which keeps each
    // block inside the recording. The start need not fall on a period's edge: any stretch one
    // period long of a repeating signal has the same magnitude spectrum.
    for (size_t at = start; at + PinkNoise::kPeriod <= mic.size(); at += PinkNoise::kPeriod)
        average.add(mic.data() + at);
    Measurement spectrum = average.spectrum();
    // The microphone's own response taken out, and its sensitivity put in, as from a sweep's.
    const Microphone &microphone = settings.microphone;
    for (size_t i = 0; i < spectrum.freq.size(); ++i) {
        // Both are in dB, so a microphone that reads 2 dB too high at a frequency has 2 dB taken
        // off there.
        if (!microphone.calibration.empty())
            spectrum.db[i] -= microphone.calibration.dbAt(spectrum.freq[i]);
        // A level equal to the sensitivity comes out as 94. With a sensitivity of -30 dBFS, 124 is
        // added, and a band at -50 dBFS becomes 74. Without a finite sensitivity the levels stay
        // relative to full scale.
        if (std::isfinite(microphone.sensitivityDbfs))
            spectrum.db[i] += 94.0 - microphone.sensitivityDbfs;
    }
    const QString note = QStringLiteral("pink noise through the amplifier, %1 periods averaged, "
                                        "1/%2 octave")
                             .arg(average.count())
                             .arg(fraction);
    if (!writeFile(outFile, MeasurementReader::toText(spectrum, note)))
        return UsageError;
    out(QStringLiteral("rta: %1 periods averaged, written %2\n")
            .arg(average.count())
            .arg(QFileInfo(outFile).fileName()));
    return Ok;
}
