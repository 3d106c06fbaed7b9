// norva-ctl's measuring commands: audio devices, measure.
#include "AudioBackend.h"
#include "BackendFactory.h"
#include "CarTune.h"
#include "CtlText.h"
#include "Interrupts.h"
#include "LanguageManager.h"
#include "MeasureRun.h"
#include "MeasuredThrough.h"
#include "NorvaCtl.h"
#include "OutputSolo.h"
#include "ParamStore.h"
#include "Smoothing.h"
#include "TakeAnalysis.h"
#include "VirtualAudio.h"
#include "dspctrlservice.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <cstring>
#include <unistd.h>

// The audio backend the options ask for: the virtual car (with the demo amplifier, whose held
// settings it renders) or the machine's devices.
std::unique_ptr<AudioBackend> NorvaCtl::audioBackend(AudioChoice choice, const QString &carPath,
                                                     QString *error)
{
    return audioBackendFor(BackendFactory::defaultDevice(), choice, carPath, error);
}

// A word that is not understood, an option without its value and an --audio value other than
// virtual or real all land in `pos`. The single comparison with "devices" below then refuses every
// one of them with the usage line.
int NorvaCtl::cmdAudio(const QStringList &a)
{
    AudioChoice choice = AudioChoice::ByAmplifier;
    QString car;
    QStringList pos;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] == QLatin1String("--audio") && i + 1 < a.size() &&
            (a[i + 1] == QLatin1String("virtual") || a[i + 1] == QLatin1String("real"))) {
            choice = a[++i] == QLatin1String("virtual") ? AudioChoice::Virtual : AudioChoice::Real;
        } else if (a[i] == QLatin1String("--car") && i + 1 < a.size()) {
            car = a[++i];
        } else {
            pos << a[i];
        }
    }
    if (pos != QStringList{QStringLiteral("devices")})
        return fail(UsageError,
                    QStringLiteral("usage: norva-ctl audio devices [--audio virtual|real]"));
    QString error;
    // No backend means the options asked for something that cannot be had, a usage error. A
    // backend that cannot list its devices is a device error, so a script can tell the two apart
    // by the exit code.
    const std::unique_ptr<AudioBackend> backend = audioBackend(choice, car, &error);
    if (!backend)
        return fail(UsageError, error);
    std::vector<AudioDeviceInfo> devices;
    if (!backend->devices(&devices, &error))
        return fail(DeviceError, error);
    QString text;
    for (const AudioDeviceInfo &d : devices) {
        // A device that names no rates of its own shows "-" in their place, while the default rate
        // is printed either way.
        QStringList rates;
        for (double r : d.rates)
            rates << QString::number(r, 'f', 0);
        text += QStringLiteral("%1 (%2 in, %3 out, %4 Hz; runs at %5 Hz)%6\n")
                    .arg(d.name)
                    .arg(d.inputs)
                    .arg(d.outputs)
                    .arg(d.defaultRate, 0, 'f', 0)
                    .arg(rates.isEmpty() ? QStringLiteral("-") : rates.join(QLatin1Char('/')))
                    .arg(d.defaultInput && d.defaultOutput ? QStringLiteral(", default")
                         : d.defaultInput                  ? QStringLiteral(", default input")
                         : d.defaultOutput                 ? QStringLiteral(", default output")
                                                           : QString());
    }
    out(text);
    return Ok;
}

// On 1, `i` rests on the option's value, so the caller's ++i goes to the next word. An option that
// stands last without a value matches no branch and gives 0, as an unknown one does; the caller
// tells the two apart for its message.
int NorvaCtl::parseMeasureOption(const QStringList &a, int &i, CtlMeasure *out)
{
    CtlMeasure &o = *out;
    const QString &k = a[i];
    const bool value = i + 1 < a.size();
    // Says the message here and gives -1 whatever fail() returns, so callers only have to return
    // UsageError and must not print again.
    auto bad = [this](const QString &message) {
        fail(UsageError, message);
        return -1;
    };
    if (k == QLatin1String("--sweep-seconds") && value) {
        if (!parseNumber(a[++i], SweepSettings::kMinSeconds, SweepSettings::kMaxSeconds,
                         &o.sweep.seconds))
            return bad(QStringLiteral("--sweep-seconds: 1 to 8"));
    } else if (k == QLatin1String("--level") && value) {
        if (!parseNumber(a[++i], -90, SweepSettings::kMaxLevelDbfs, &o.sweep.levelDbfs))
            return bad(QStringLiteral("--level: -90 to 0 dBFS"));
    } else if (k == QLatin1String("--max-level") && value) {
        if (!parseNumber(a[++i], -90, SweepSettings::kMaxLevelDbfs, &o.ceiling))
            return bad(QStringLiteral("--max-level: -90 to 0 dBFS"));
    } else if (k == QLatin1String("--playback") && value) {
        o.playback = a[++i];
    } else if (k == QLatin1String("--record") && value) {
        o.record = a[++i];
    } else if (k == QLatin1String("--cal") && value) {
        o.calibration = a[++i];
    } else if (k == QLatin1String("--mic-sensitivity") && value) {
        if (!parseNumber(a[++i], -80, 0, &o.sensitivity))
            return bad(QStringLiteral("--mic-sensitivity: dBFS at 94 dB SPL, -80 to 0"));
    } else if (k == QLatin1String("--car") && value) {
        o.car = a[++i];
    } else if (k == QLatin1String("--audio") && value) {
        const QString v = a[++i];
        if (v != QLatin1String("virtual") && v != QLatin1String("real"))
            return bad(QStringLiteral("--audio: virtual or real"));
        o.audio = v == QLatin1String("virtual") ? AudioChoice::Virtual : AudioChoice::Real;
    } else if (k == QLatin1String("--rate") && value) {
        // Parsed into a local first: o.rate stays 0, the recording device's own rate, unless the
        // number is exactly one of kSampleRates. 50000 is within the parsed range and still
        // refused.
        double rate = 0;
        if (!parseNumber(a[++i], 8000, 384000, &rate) ||
            std::find(std::begin(kSampleRates), std::end(kSampleRates), rate) ==
                std::end(kSampleRates))
            return bad(QStringLiteral("--rate: 44100, 48000, 88200 or 96000"));
        o.rate = rate;
    } else if (k == QLatin1String("--input") && value) {
        if (!parseInt(a[++i], 1, kAnalogInputs, &o.input))
            return bad(QStringLiteral("--input: 1 to %1").arg(kAnalogInputs));
    } else if (k == QLatin1String("--timing") && value) {
        const QString v = a[++i];
        int n = 0;
        // Auto and a named loopback both clear the reference, so a later --timing replaces an
        // acoustic one given before it.
        if (v == QLatin1String("auto")) {
            o.loopbackChannel = MeasureRunSettings::kFindLoopback;
            o.reference = 0;
        } else if (v.startsWith(QLatin1String("loopback:")) && parseInt(v.mid(9), 1, 2, &n)) {
            o.loopbackChannel = n;
            o.reference = 0;
        } else if (v.startsWith(QLatin1String("acoustic:")) &&
                   parseInt(v.mid(9), 1, kChannels, &n)) {
            o.reference = n;
        } else {
            return bad(
                QStringLiteral("--timing: auto (the loopback found, else a speaker), loopback:1 or "
                               "loopback:2 (the recording channel wired to the "
                               "playback), or acoustic:CH (an output that plays a "
                               "reference first)"));
        }
    } else {
        return 0;
    }
    return 1;
}

// The calibration file's own figure is said, not taken for the sensitivity: what it is
// measured against differs from maker to maker. (The tune's report names it in its header.)
void NorvaCtl::sayMicrophone(const Microphone &m)
{
    if (!std::isfinite(m.header.sensFactorDb))
        return;
    out(QStringLiteral("microphone: %1%2 says Sens Factor %3 dB%4\n")
            .arg(m.calibrationName)
            .arg(m.header.serial.isEmpty() ? QString()
                                           : QStringLiteral(" (serial %1)").arg(m.header.serial))
            .arg(m.header.sensFactorDb, 0, 'f', 2)
            .arg(std::isfinite(m.sensitivityDbfs)
                     ? QString()
                     : QStringLiteral(" (--mic-sensitivity sets the dBFS at 94 dB SPL the levels "
                                      "read by)")));
}

// Settles every option that depends on another or on the audio device, changing `o` as it goes:
// the ceiling, the input and the sweep's rate are final only afterwards. `settings` and `audioOut`
// are written at the very end, so a refusal leaves both as they were.
int NorvaCtl::prepareMeasure(CtlMeasure &o, MeasureRunSettings *settings,
                             std::unique_ptr<AudioBackend> *audioOut)
{
    Microphone microphone;
    microphone.sensitivityDbfs = o.sensitivity;
    QString error;
    QByteArray text;
    // Without a calibration file nothing is read, and the name and header below are then made from
    // empty texts. The raw text is asked for as well because the header is parsed from it
    // separately.
    if (!o.calibration.isEmpty() &&
        !MeasurementReader::readFile(o.calibration, &microphone.calibration, &error, nullptr,
                                     &text))
        return fail(UsageError, error);
    microphone.calibrationName = QFileInfo(o.calibration).fileName();
    microphone.header = MeasurementReader::calibrationHeader(text);
    std::unique_ptr<AudioBackend> audio = audioBackend(o.audio, o.car, &error);
    if (!audio)
        return fail(UsageError, error);
    // The virtual car has one sample rate and one input. A differing value that was asked for is
    // refused rather than quietly replaced; one left at 0 takes the car's.
    if (auto *v = dynamic_cast<VirtualAudio *>(audio.get())) {
        if (o.rate > 0 && o.rate != v->car().model().sampleRate)
            return fail(
                UsageError,
                QStringLiteral("the virtual car runs at %1 Hz").arg(v->car().model().sampleRate));
        o.sweep.sampleRate = v->car().model().sampleRate;
        if (o.input && o.input != v->car().model().input)
            return fail(
                UsageError,
                QStringLiteral("the virtual car plays into input %1").arg(v->car().model().input));
        o.input = v->car().model().input;
    }
    // Comes after the virtual car, whose own input would otherwise be compared with this default
    // instead of with what the user asked for.
    if (!o.input)
        o.input = 1;
    // problem() gives a C string that is empty when the sweep is usable, so its first character is
    // the test. Checking here, before the rate is taken from a device, means that a problem found
    // further down can only come from that rate.
    if (*o.sweep.problem())
        return fail(UsageError,
                    QStringLiteral("the sweep needs %1").arg(QLatin1String(o.sweep.problem())));
    // A start level above the default ceiling lifts the ceiling to itself, so the check below can
    // only refuse when --max-level was given: --level -10 with --max-level -20 is refused, --level
    // -10 alone is not.
    if (std::isnan(o.ceiling))
        o.ceiling = std::max(MeasureRunSettings::kDefaultCeilingDbfs, o.sweep.levelDbfs);
    if (o.sweep.levelDbfs > o.ceiling)
        return fail(UsageError, QStringLiteral("--level %1 lies above --max-level %2")
                                    .arg(o.sweep.levelDbfs)
                                    .arg(o.ceiling));
    if (!dynamic_cast<VirtualAudio *>(audio.get())) {
        // The machine's devices run at their own rate: the recording device's sets the sweep's.
        std::vector<AudioDeviceInfo> devices;
        QString ignored;
        // A failed listing is no error here: the sweep keeps the rate it had. With --record the
        // name must match exactly; without it the default input counts. A name that matches no
        // device also leaves the rate alone.
        if (audio->devices(&devices, &ignored))
            for (const AudioDeviceInfo &d : devices)
                if (d.inputs > 0 && d.defaultRate > 0 &&
                    (o.record.isEmpty() ? d.defaultInput : d.name == o.record))
                    o.sweep.sampleRate = d.defaultRate;
        // Only the rate has changed since the sweep was last checked, so a problem now means the
        // device's default rate does not suit a sweep, and 48000 Hz stands in for it.
        if (*o.sweep.problem())
            o.sweep.sampleRate = 48000.0;
        // A rate asked for is one both devices run at, or refused naming the one that does not.
        if (o.rate > 0) {
            // Overrides the device's default rate found above. The probe carries both device
            // names, since playback and recording have to run at the same rate.
            o.sweep.sampleRate = o.rate;
            PlayRecord probe;
            probe.playback = o.playback;
            probe.record = o.record;
            probe.sampleRate = o.rate;
            if (const QString why = audio->rateProblem(probe); !why.isEmpty())
                return fail(UsageError, why);
        }
    }
    // From here on the run reads only `settings`; a later change to `o` would reach the printed
    // texts but not the measurement.
    settings->sweep = o.sweep;
    settings->ceilingDbfs = o.ceiling;
    settings->playback = o.playback;
    settings->record = o.record;
    settings->loopbackChannel = o.loopbackChannel;
    // The option counts outputs from 1 and the run from 0, so acoustic:3 becomes 2, and 0, no
    // reference, becomes -1.
    settings->reference = o.reference - 1;
    settings->input = o.input;
    settings->microphone = microphone;
    *audioOut = std::move(audio);
    return Ok;
}

// Keeps the order given and drops repeats: "5 3 5" measures 5, then 3. The limit is kChannels
// because the amplifier has not been read yet; checkMeasurable applies the smaller number this
// amplifier may have.
int NorvaCtl::outputsFrom(const QStringList &words, QList<int> *outputs)
{
    for (const QString &w : words) {
        int ch = 0;
        if (!parseInt(w, 1, kChannels, &ch))
            return fail(UsageError, QStringLiteral("CH: 1 to %1").arg(kChannels));
        if (!outputs->contains(ch))
            *outputs << ch;
    }
    return Ok;
}

// Needs the parameters that connectAndSync read, both for the number of outputs and for the
// source. A sweep is played into an analog input, so with a digital source selected it would never
// reach the outputs.
int NorvaCtl::checkMeasurable(const QList<int> &outputs)
{
    for (int ch : outputs)
        if (ch > shownOutputs())
            return fail(UsageError,
                        QStringLiteral("CH: 1 to %1 on this amplifier").arg(shownOutputs()));
    if (!OutputSolo::analogSource(working()))
        return fail(UsageError, QStringLiteral("the amplifier plays a digital source: choose the "
                                               "high or low level input to measure"));
    return Ok;
}

// All that can be refused without the amplifier is checked first, then the amplifier is read, then
// the outputs are swept once per microphone position. The takes arrive through the signal handlers
// while the event loop runs; sums and averages are worked out after the last position.
int NorvaCtl::cmdMeasure(const QStringList &a)
{
    const QString usageText =
        QStringLiteral("usage: norva-ctl measure CH... [OPTIONS] (see norva-ctl measure --help)");
    CtlMeasure o;
    QStringList pos;
    int positions = 1;
    double positionsWait = -1; // s; -1: Enter moves on
    QList<SumAsked> sums;
    double sumDelay = std::nan("");
    bool sumInvert = false;
    for (int i = 0; i < a.size(); ++i) {
        const QString &k = a[i];
        const bool value = i + 1 < a.size();
        if (k == QLatin1String("--out") && value) {
            o.outDir = a[++i];
        } else if (const int r = parseSumOption(a, i, &sums, &sumDelay, &sumInvert)) {
            if (r < 0)
                return UsageError;
        } else if (const int r = parsePositionsOption(a, i, &positions, &positionsWait)) {
            if (r < 0)
                return UsageError;
        } else if (const int r = parseMeasureOption(a, i, &o)) {
            if (r < 0)
                return UsageError;
        } else if (k.startsWith(QLatin1String("--"))) {
            // Reached by unknown options and by known ones that stand last without a value;
            // `!value` lets the message tell which it may be.
            return fail(UsageError, unknownOption(k, !value, QStringLiteral("measure")));
        } else {
            pos << k;
        }
    }
    if (const int r = outputsFrom(pos, &o.outputs))
        return r;
    if (o.outputs.isEmpty())
        return fail(UsageError, usageText);
    // A sum is worked out from the takes of this very run, so both of its outputs have to be among
    // those measured.
    for (const SumAsked &sum : sums)
        if (!o.outputs.contains(sum.a) || !o.outputs.contains(sum.b))
            return fail(
                UsageError,
                QStringLiteral("--sum %1,%2: both outputs must be measured").arg(sum.a).arg(sum.b));
    if ((!std::isnan(sumDelay) || sumInvert) && sums.isEmpty())
        return fail(UsageError, QStringLiteral("--sum-delay and --sum-invert try a --sum"));
    MeasureRunSettings settings;
    std::unique_ptr<AudioBackend> audio;
    if (const int r = prepareMeasure(o, &settings, &audio))
        return r;
    sayMicrophone(settings.microphone);
    if (!QDir().mkpath(o.outDir))
        return fail(UsageError, QStringLiteral("%1: cannot make this folder").arg(o.outDir));
    // Tried before the amplifier is touched, so that a folder that cannot be written is found
    // before any sweep is played and not after it.
    for (int ch : o.outputs)
        if (!canWrite(QDir(o.outDir).filePath(QStringLiteral("output-%1.txt").arg(ch))))
            return UsageError;
    if (const int r = connectAndSync())
        return r;
    if (const int r = checkMeasurable(o.outputs))
        return r;
    out(QStringLiteral("timing: %1; sweep %2 s from %3 dBFS (at most %4) into input %5\n")
            .arg(o.reference ? QStringLiteral("acoustic reference on output %1").arg(o.reference)
                 : o.loopbackChannel
                     ? QStringLiteral("loopback on recording channel %1").arg(o.loopbackChannel)
                     : QStringLiteral("the loopback, on either recording channel"))
            .arg(o.sweep.seconds)
            .arg(o.sweep.levelDbfs)
            .arg(o.ceiling)
            .arg(o.input));
    // The options, file names and messages count outputs from 1; the run, the queue and the `ci`
    // of its signals count from 0.
    QList<int> queue;
    for (int ch : o.outputs)
        queue << ch - 1;
    // `measured` counts takes whose file was written. `position` lives outside the loop because
    // the handler below names files by it and the checks after the loop read how far it got.
    int measured = 0, position = 0;
    QHash<int, std::vector<Measurement>> taken; // per output, a response per position
    QHash<int, TakeResult> first;               // per output, its take at the first position
    bool loopbackSaid = false, untimedSaid = false;
    // A response alone is worth having when nothing can time it.
    settings.untimedAllowed = true;
    // Declared after `audio`, so it is destroyed before the backend it measures through.
    MeasureRun run(*m_service, shownOutputs());
    QEventLoop loop;
    // Called once per take while the loop below runs. It captures the locals by reference, so
    // `position` is the one being measured at that moment.
    QObject::connect(
        &run, &MeasureRun::taken, &run, [&](int ci, const TakeResult &r, double levelDbfs) {
            const int ch = ci + 1;
            // A failed take is reported but adds nothing to `taken` or `measured`. The exit code
            // therefore becomes DeviceError, and at several positions this output gets no mean.
            if (!r.ok) {
                // Said once: a reason that names its output already needs no prefix.
                const QString own = QStringLiteral("output %1 ").arg(ch);
                err(r.error.startsWith(own)
                        ? r.error + QLatin1Char('\n')
                        : QStringLiteral("output %1: %2\n").arg(ch).arg(r.error));
                return;
            }
            if (r.loopbackChannel && !loopbackSaid) {
                loopbackSaid = true;
                // Worth saying only when the channel was searched for. There are two recording
                // channels, so the microphone is on 3 minus the loopback's: 1 gives 2, and 2 gives
                // 1.
                if (!o.loopbackChannel)
                    out(QStringLiteral("timing: the loopback is on recording channel %1, the "
                                       "microphone on %2\n")
                            .arg(r.loopbackChannel)
                            .arg(3 - r.loopbackChannel));
            }
            // At several positions each has a file of its own, and output-N.txt their mean.
            const QString file = QDir(o.outDir).filePath(
                positions > 1
                    ? QStringLiteral("output-%1-position-%2.txt").arg(ch).arg(position + 1)
                    : QStringLiteral("output-%1.txt").arg(ch));
            QString note = QStringLiteral("output %1 through the amplifier, sweep at %2 dBFS")
                               .arg(ch)
                               .arg(levelDbfs, 0, 'f', 1);
            // Which place around the head it was heard at.
            if (positions > 1)
                note += QStringLiteral(", the microphone at %1")
                            .arg(audio->positionName(position).isEmpty()
                                     ? sharedText("norva.tune.position").arg(position + 1)
                                     : sharedText("norva.tune.positionNamed")
                                           .arg(position + 1)
                                           .arg(audio->positionName(position)));
            // Kept in the order of the positions and before the file is written, so the mean rests
            // on the takes themselves and not on the files.
            taken[ch].push_back(r.response);
            // The sums use the first position alone: two outputs can only be added in phase when
            // both were heard from the same place.
            if (position == 0)
                first.insert(ch, r);
            // The response through the output as it is: the file says so, with the output's
            // processing, so a reader can take it out again.
            if (!writeFile(file,
                           MeasurementReader::toText(
                               r.response, note, MeasuredThrough::header(ci, working().chn[ci]))))
                return;
            // Two devices' clocks apart say how far, once it mattered.
            const QString clocks =
                std::abs(r.clockPpm) >= TakeAnalysis::kDriftPpm
                    ? QStringLiteral(", clocks %1 ppm apart").arg(r.clockPpm, 0, 'f', 0)
                    : QString();
            // Said once for the whole run; the lines of the outputs it concerns still read
            // "arrival unknown".
            if (r.arrivalUnknown && !untimedSaid) {
                untimedSaid = true;
                out(QStringLiteral("timing: %1%2\n")
                        .arg(sharedText("norva.run.untimed"))
                        .arg(r.channelsMixed ? sharedText("norva.run.channelsMixed") : QString()));
            }
            out(QStringLiteral("output %1: %2arrival %3, snr %4 dB%5\n")
                    .arg(ch)
                    .arg(positions > 1 ? QStringLiteral("position %1, ").arg(position + 1)
                                       : QString())
                    .arg(r.arrivalUnknown ? QStringLiteral("unknown")
                                          : QStringLiteral("%1 ms").arg(r.arrivalMs, 0, 'f', 3))
                    .arg(r.snrDb, 0, 'f', 1)
                    .arg(clocks));
            ++measured;
        });
    // When the run itself settles on an output as the timing reference, this also prints the
    // option that would ask for the same one again, counted from 1.
    QObject::connect(&run, &MeasureRun::timedBy, &run, [this, &run](int reference) {
        out(QStringLiteral("timing: %1 (as --timing acoustic:%2)\n")
                .arg(run.timedByText(QStringLiteral("output %1").arg(reference + 1)))
                .arg(reference + 1));
    });
    QObject::connect(&run, &MeasureRun::finished, &loop, &QEventLoop::quit);
    // `position` only reaches `positions` when no round broke off, which the checks after the loop
    // rely on. The same run object serves every round and the whole queue is measured again at
    // each place.
    for (; position < positions && !interrupts::received(); ++position) {
        if (position > 0) {
            // False stands for a closed input as well as for a signal; which of the two it was is
            // sorted out after the loop.
            if (!waitForMove(sharedText("norva.tune.moveTo")
                                 .arg(audio->positionName(position).isEmpty()
                                          ? sharedText("norva.tune.position").arg(position + 1)
                                          : sharedText("norva.tune.positionNamed")
                                                .arg(position + 1)
                                                .arg(audio->positionName(position)))
                                 .arg(positions),
                             positionsWait))
                break;
            // Told after the wait and before the next start, so that a backend that renders the
            // microphone's place plays the coming sweeps at the new one.
            audio->microphoneMoved(position);
        }
        QString error;
        if (!run.start(queue, settings, *audio, &error))
            return fail(UsageError, error);
        // Ctrl+C, a closed terminal or a kill: the run stops and gives every output back first.
        interrupts::setHandler([&run](int) { run.cancel(); });
        // Also after a cancel the loop is left only by the run's finished signal, not by the
        // signal handler. The handler holds a reference to `run` and is cleared as soon as the
        // loop returns.
        loop.exec();
        interrupts::clearHandler();
        // With mutes still owed, another round would measure an amplifier that is not in its own
        // state.
        if (!run.owed().isEmpty())
            break;
    }
    // Comes before the check for a signal, because the message there says that every output was
    // given back, which is only true once nothing is owed.
    if (!run.owed().isEmpty()) {
        QStringList owed;
        for (int ci : run.owed())
            owed << QString::number(ci + 1);
        // The outputs are listed for the message before the run forgets them.
        run.forget();
        return fail(DeviceError, QStringLiteral("the amplifier did not take the mutes back: "
                                                "outputs %1 may still be muted (norva-ctl "
                                                "recover gives them back)")
                                     .arg(owed.join(QStringLiteral(", "))));
    }
    // The shell's convention for an end by signal: Ctrl+C is signal 2 and gives 130.
    if (const int signal = interrupts::received())
        return fail(128 + signal, QStringLiteral("interrupted: every output was given back"));
    // Owed mutes and signals have returned above, so a loop that ended early can only mean that
    // waitForMove found no Enter to come.
    if (position < positions)
        return fail(DeviceError, QStringLiteral("no Enter to come (the input is closed): use "
                                                "--positions-wait"));
    // An error here ends the command before the means are written; the files of the single takes
    // are already in the folder.
    if (const int r = reportSums(sums, first, sumDelay, sumInvert, o.outDir))
        return r;
    // Each output's positions as one, with how far they differ over its band.
    for (int ch : o.outputs) {
        const std::vector<Measurement> &all = taken.value(ch);
        // With one position output-N.txt is already the take itself. An output that missed a take
        // gets no mean: with 2 good takes out of 3 positions only its position files remain.
        if (positions < 2 || int(all.size()) < positions)
            continue;
        const int ci = ch - 1;
        const PassBand band = passBand(working().chn[ci]);
        const QString note =
            QStringLiteral("output %1 through the amplifier, the power mean of %2 microphone "
                           "positions")
                .arg(ch)
                .arg(positions);
        if (!writeFile(QDir(o.outDir).filePath(QStringLiteral("output-%1.txt").arg(ch)),
                       MeasurementReader::toText(powerAverage(all), note,
                                                 MeasuredThrough::header(ci, working().chn[ci]))))
            return UsageError;
        // The band is narrowed to 30 to 16000 for the comparison: a pass band of 20 to 20000 is
        // compared from 30 to 16000, one of 80 to 2500 as it stands.
        out(QStringLiteral("output %1: %2 positions, which differ by up to %3 dB over its band\n")
                .arg(ch)
                .arg(positions)
                .arg(spreadDb(all, std::max(band.lo, 30.0), std::min(band.hi, 16000.0)), 0, 'f',
                     1));
    }
    // Said, as the folder may be the current one.
    if (measured > 0)
        out(QStringLiteral("written to %1\n").arg(QDir(o.outDir).absolutePath()));
    // Two outputs at three positions need six written takes for Ok; a single one short gives
    // DeviceError, although the files that were written stay.
    return measured == o.outputs.size() * positions ? Ok : DeviceError;
}

// The result and the handling of `i` are those of parseMeasureOption. The check for a following
// word comes first, so either option without its value gives 0 and the caller reports it.
int NorvaCtl::parsePositionsOption(const QStringList &a, int &i, int *positions, double *wait)
{
    auto bad = [this](const QString &why) {
        fail(UsageError, why);
        return -1;
    };
    if (i + 1 >= a.size())
        return 0;
    if (a[i] == QLatin1String("--positions")) {
        if (!parseInt(a[++i], 1, CarTuneOptions::kMaxPositions, positions))
            return bad(QStringLiteral("--positions: 1 to %1 microphone positions")
                           .arg(CarTuneOptions::kMaxPositions));
        return 1;
    }
    if (a[i] == QLatin1String("--positions-wait")) {
        if (!parseNumber(a[++i], 0, 600, wait))
            return bad(QStringLiteral("--positions-wait: 0 to 600 s"));
        return 1;
    }
    return 0;
}

// Runs an event loop of its own until Enter, the timer or a signal ends it. `moved` becomes true
// only through the first two, so a loop ended by a signal gives false. The prompt goes to the
// error stream, apart from the results.
bool NorvaCtl::waitForMove(const QString &text, double seconds)
{
    QEventLoop wait;
    QTimer timer;
    QSocketNotifier enter(STDIN_FILENO, QSocketNotifier::Read);
    bool moved = false;
    if (seconds >= 0) {
        err(QStringLiteral("%1 (in %2 s)\n").arg(text).arg(seconds));
        // In a timed wait standard input is neither watched nor read, so it works in a script
        // whose input is closed.
        enter.setEnabled(false);
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &wait, [&] {
            moved = true;
            wait.quit();
        });
        // Zero seconds still goes through the loop: the timer fires on its first turn and the move
        // counts as made.
        timer.start(int(seconds * 1000));
    } else {
        err(QStringLiteral("%1 Press Enter.\n").arg(text));
        // The notifier reports only that there is something to read, and also fires at the end of
        // the input. Whatever was typed has to be read here or it would fire again at once.
        QObject::connect(&enter, &QSocketNotifier::activated, &wait, [&] {
            char line[256];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
            // 0 is the end of the input and a negative count a failed read: both end the wait with
            // `moved` false, and testing them first keeps a negative size from memchr. Text
            // without a newline, such as the first 256 bytes of a longer line, is consumed and the
            // wait goes on.
            if (n <= 0 || std::memchr(line, '\n', size_t(n))) {
                moved = n > 0;
                wait.quit();
            }
        });
    }
    // Ctrl+C while the microphone is moved: nothing plays, the run ends here.
    interrupts::setHandler([&wait](int) { wait.quit(); });
    wait.exec();
    // The handler refers to `wait`, which ends with this function, so it must not stay set past
    // the return.
    interrupts::clearHandler();
    // Asked again because a signal may arrive in the same turn as Enter or the timer; the signal
    // wins.
    return moved && !interrupts::received();
}
