// The machine's audio devices through PortAudio (ALSA, PulseAudio and PipeWire through their
// ALSA plug-ins on Linux; the native APIs elsewhere). Two streams, one per device, each driven
// by its own callback: the recording starts first and runs until the playback has ended and
// the tail is in.
#include "AudioBackend.h"
#include "LanguageManager.h"

#include <QtGlobal>
#include <portaudio.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{

// PortAudio is initialised for as long as a backend lives. Starting it probes every sound
// system there is (ALSA's cards, a JACK server), and those print their misses on stderr: the
// probe's chatter is silenced, and what matters is said in our own words.
struct Library {
    // Pa_Terminate() may follow only a successful Pa_Initialize(), so the result is kept for the
    // destructor.
    bool ok = false;
    Library()
    {
#ifdef Q_OS_UNIX
        // The redirection holds for the whole process, so other threads' stderr output is lost
        // meanwhile too. A copy of the descriptor is kept to put it back; if either descriptor
        // cannot be had, the probe simply runs unsilenced.
        const int saved = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        ok = Pa_Initialize() == paNoError;
        if (saved >= 0 && null >= 0)
            ::dup2(saved, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
        if (saved >= 0)
            ::close(saved);
#else
        ok = Pa_Initialize() == paNoError;
#endif
    }
    ~Library()
    {
        if (ok)
            Pa_Terminate();
    }
};

// The host API is put in front, as in "ALSA: name", because one device can appear under several of
// them. find() matches this same text; an index PortAudio does not know gives an empty string.
QString deviceName(PaDeviceIndex i)
{
    const PaDeviceInfo *d = Pa_GetDeviceInfo(i);
    if (!d)
        return QString();
    const PaHostApiInfo *api = Pa_GetHostApiInfo(d->hostApi);
    return api ? QStringLiteral("%1: %2").arg(QString::fromUtf8(api->name),
                                              QString::fromUtf8(d->name))
               : QString::fromUtf8(d->name);
}

// An empty name picks the default device, the only case where `input` matters. Otherwise the full
// or the bare name matches, and the first hit wins when several devices share a bare name. Whether
// the device has the channels needed is left to the caller.
PaDeviceIndex find(const QString &name, bool input)
{
    if (name.isEmpty())
        return input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i)
        if (deviceName(i) == name || QString::fromUtf8(Pa_GetDeviceInfo(i)->name) == name)
            return i;
    return paNoDevice;
}

// State shared with the playback callback, which PortAudio runs on its own thread. `channel`
// counts from 0, and `at` is the next frame to play.
struct Playback {
    const std::vector<float> *signal;
    int channels, channel;
    std::atomic<size_t> at{0};
    static int callback(const void *, void *out, unsigned long frames,
                        const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user)
    {
        auto *p = static_cast<Playback *>(user);
        auto *o = static_cast<float *>(out);
        size_t at = p->at.load();
        // Samples are interleaved: with two channels and `channel` 1, the signal goes to samples
        // 1, 3, 5 and the rest are silent. Past the signal's end the buffer is filled with zeros.
        for (unsigned long f = 0; f < frames; ++f, ++at)
            for (int c = 0; c < p->channels; ++c)
                o[f * size_t(p->channels) + size_t(c)] =
                    c == p->channel && at < p->signal->size() ? (*p->signal)[at] : 0.0f;
        p->at.store(at);
        // paComplete lets the buffers already handed over play out before the stream becomes
        // inactive, so the signal's end is not cut.
        return at >= p->signal->size() ? paComplete : paContinue;
    }
};

// The vectors must be sized before the stream starts: the callback takes its length from the first
// channel, writes in place and allocates nothing.
struct Recording {
    std::vector<std::vector<float>> *channels;
    int deviceChannels;
    std::atomic<size_t> at{0};
    static int callback(const void *in, void *, unsigned long frames,
                        const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *user)
    {
        auto *r = static_cast<Recording *>(user);
        const auto *i = static_cast<const float *>(in);
        size_t at = r->at.load();
        const size_t length = r->channels->front().size();
        // Turns interleaved frames into one vector per channel, and drops the frames beyond the
        // length. A null input buffer is stored as silence.
        for (unsigned long f = 0; f < frames && at < length; ++f, ++at)
            for (size_t c = 0; c < r->channels->size(); ++c)
                (*r->channels)[c][at] = i ? i[f * size_t(r->deviceChannels) + c] : 0.0f;
        r->at.store(at);
        return at >= length ? paComplete : paContinue;
    }
};

class PortAudioBackend : public AudioBackend
{
public:
    QString name() const override { return QStringLiteral("PortAudio"); }

    // Refills the list from scratch, and reports an empty one as a failure with its own message.
    bool devices(std::vector<AudioDeviceInfo> *out, QString *error) override
    {
        out->clear();
        if (!m_library.ok) {
            *error = sharedText("norva.audio.noSystem");
            return false;
        }
        const PaDeviceIndex in = Pa_GetDefaultInputDevice(), outDev = Pa_GetDefaultOutputDevice();
        for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo *d = Pa_GetDeviceInfo(i);
            if (!d)
                continue;
            out->push_back({deviceName(i), d->maxInputChannels, d->maxOutputChannels,
                            d->defaultSampleRate, i == in, i == outDev});
        }
        if (out->empty()) {
            *error = sharedText("norva.audio.noDevice");
            return false;
        }
        return true;
    }

    // Blocks the calling thread for the whole take. Devices and channels are checked before any
    // stream is opened, and each failure sets `error` and returns false.
    bool playAndRecord(const PlayRecord &r, std::vector<std::vector<float>> *recorded,
                       QString *error) override
    {
        // A cancel left from an earlier take would otherwise end this one at once.
        m_cancel = false;
        if (!m_library.ok) {
            *error = sharedText("norva.audio.noSystem");
            return false;
        }
        const PaDeviceIndex play = find(r.playback, false), rec = find(r.record, true);
        // When both devices are missing, the message names the playback, or says there is no
        // device at all if the playback was left to the default.
        if (play == paNoDevice || rec == paNoDevice) {
            *error = play == paNoDevice && r.playback.isEmpty() && rec == paNoDevice
                         ? sharedText("norva.audio.noDevice")
                         : sharedText("norva.audio.noSuchDevice")
                               .arg(play == paNoDevice ? r.playback : r.record);
            return false;
        }
        const PaDeviceInfo *pi = Pa_GetDeviceInfo(play), *ri = Pa_GetDeviceInfo(rec);
        if (r.playChannel < 1 || r.playChannel > pi->maxOutputChannels) {
            *error = sharedText("norva.audio.noChannel").arg(deviceName(play)).arg(r.playChannel);
            return false;
        }
        if (r.recordChannels < 1 || r.recordChannels > ri->maxInputChannels) {
            *error =
                sharedText("norva.audio.cannotRecord").arg(deviceName(rec)).arg(r.recordChannels);
            return false;
        }
        // In frames: a 10 s signal at 48000 Hz with a 0.3 s tail gives 480000 + 14400 = 494400.
        const size_t length = r.signal.size() + size_t(r.tailSeconds * r.sampleRate);
        recorded->assign(size_t(r.recordChannels), std::vector<float>(length, 0.0f));
        // Opens just enough channels to reach the wanted one: playing on channel 2 opens two and
        // writes to index 1.
        Playback p{&r.signal, r.playChannel, r.playChannel - 1};
        Recording c{recorded, r.recordChannels};
        const PaStreamParameters outParams{play, r.playChannel, paFloat32,
                                           pi->defaultLowOutputLatency, nullptr};
        const PaStreamParameters inParams{rec, r.recordChannels, paFloat32,
                                          ri->defaultLowInputLatency, nullptr};
        PaStream *in = nullptr, *out = nullptr;
        // Closes whichever streams were opened; both pointers start null so that it can be used
        // after any step.
        auto fail = [&](PaError e) {
            *error = sharedText("norva.audio.refused").arg(QString::fromUtf8(Pa_GetErrorText(e)));
            if (out)
                Pa_CloseStream(out);
            if (in)
                Pa_CloseStream(in);
            return false;
        };
        PaError e =
            Pa_OpenStream(&in, &inParams, nullptr, r.sampleRate, paFramesPerBufferUnspecified,
                          paClipOff, &Recording::callback, &c);
        if (e != paNoError)
            return fail(e);
        e = Pa_OpenStream(&out, nullptr, &outParams, r.sampleRate, paFramesPerBufferUnspecified,
                          paClipOff, &Playback::callback, &p);
        if (e != paNoError)
            return fail(e);
        // Recording first, so that the start of the signal is not missed. If it fails, the
        // playback is not started.
        if ((e = Pa_StartStream(in)) != paNoError || (e = Pa_StartStream(out)) != paNoError)
            return fail(e);
        // Generous: a device that stops delivering must not hang the program.
        const auto deadline =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(int(2000 + 2000.0 * double(length) / r.sampleRate));
        // Pa_IsStreamActive() gives a negative code on error, so comparing with 1 ends the wait
        // then as well. The 10 ms sleep bounds how late a cancel is noticed.
        while ((Pa_IsStreamActive(in) == 1 || Pa_IsStreamActive(out) == 1) && !m_cancel &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Judged by the frames recorded, not by why the wait ended, so a timeout and a device that
        // stopped early both count as incomplete.
        const bool complete = c.at.load() >= length;
        // Abort drops pending buffers rather than waiting for them. Both streams must be closed
        // before returning, because their callbacks use `p` and `c` on this stack frame.
        Pa_AbortStream(out);
        Pa_AbortStream(in);
        Pa_CloseStream(out);
        Pa_CloseStream(in);
        // Tested before completeness, so a cancelled take fails even if all its frames are in.
        if (m_cancel) {
            *error = QStringLiteral("cancelled");
            return false;
        }
        if (!complete) {
            *error = sharedText("norva.audio.stopped");
            return false;
        }
        return true;
    }

    // Only sets an atomic flag, so another thread can call it while playAndRecord() blocks; that
    // call closes the streams itself.
    void cancel() override { m_cancel = true; }

private:
    Library m_library;
    std::atomic<bool> m_cancel{false};
};

} // namespace

// Gives a backend even when PortAudio could not be initialised; devices() and playAndRecord() then
// report it.
std::unique_ptr<AudioBackend> createPortAudioBackend()
{
    return std::make_unique<PortAudioBackend>();
}
