// The machine's audio devices through PortAudio (ALSA, PulseAudio and PipeWire through their
// ALSA plug-ins on Linux; the native APIs elsewhere). Two streams, one per device, each driven
// by its own callback: the recording starts first and runs until the playback has ended and
// the tail is in.
#include "AudioBackend.h"
#include "LanguageManager.h"
#include "StreamClock.h"

#include <QtGlobal>
#include <portaudio.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

// Once a PortAudio call has not come back, PortAudio may hold its locks for ever: nothing calls
// it again, not even to shut it down at exit.
std::atomic<bool> g_wedged{false};

// PortAudio is initialised for as long as a backend lives. Starting it probes every sound
// system there is (ALSA's cards, a JACK server), and those print their misses on stderr: the
// probe's chatter is silenced, and what matters is said in our own words.
struct Library {
    bool ok = false;
    Library()
    {
#ifdef Q_OS_UNIX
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
        if (ok && !g_wedged)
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

// A dropout, as the streams report it: where in the recording (frames) and, where the device
// says how much time passed, how long (s).
struct Dropout {
    std::atomic<bool> seen{false};
    std::atomic<size_t> at{0};
    std::atomic<double> seconds{0.0};
    void note(size_t frame, double lost = 0.0)
    {
        if (!seen.exchange(true)) {
            at = frame;
            seconds = lost;
        }
    }
};

struct Playback {
    const std::vector<float> *signal;
    int channels, channel;
    size_t lead; // frames of silence first
    Dropout *dropout;
    bool loop = false; // the signal over and over, for a live stream
    std::atomic<size_t> at{0};
    // Plays the signal, then silence until it is stopped: a stream that ends with its signal
    // may drop what its buffers still held, which is the sweep's top octave.
    static int callback(const void *, void *out, unsigned long frames,
                        const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags flags, void *user)
    {
        auto *p = static_cast<Playback *>(user);
        auto *o = static_cast<float *>(out);
        size_t at = p->at.load();
        // Silence missed before the signal starts is no loss.
        if ((flags & paOutputUnderflow) && at > p->lead)
            p->dropout->note(at);
        for (unsigned long f = 0; f < frames; ++f, ++at) {
            size_t i = at - p->lead;
            if (p->loop && at >= p->lead)
                i %= p->signal->size();
            const float v = at >= p->lead && i < p->signal->size() ? (*p->signal)[i] : 0.0f;
            for (int c = 0; c < p->channels; ++c)
                o[f * size_t(p->channels) + size_t(c)] = c == p->channel ? v : 0.0f;
        }
        p->at.store(at);
        return paContinue;
    }
};

struct Recording {
    std::vector<std::vector<float>> *channels;
    int deviceChannels;
    Dropout *dropout;
    // When each buffer arrived, for the time lost between them (room for them all is made
    // before the stream starts: nothing is allocated here).
    std::vector<StreamArrival> *arrivals;
    bool ring = false; // a live stream: the channels are a ring, written round and round
    std::atomic<size_t> at{0};
    static int callback(const void *in, void *, unsigned long frames,
                        const PaStreamCallbackTimeInfo *time, PaStreamCallbackFlags flags,
                        void *user)
    {
        auto *r = static_cast<Recording *>(user);
        const auto *i = static_cast<const float *>(in);
        size_t at = r->at.load();
        if (time && time->currentTime > 0 && r->arrivals->size() < r->arrivals->capacity())
            r->arrivals->push_back({time->currentTime, at});
        if ((flags & (paInputOverflow | paInputUnderflow)) || !i)
            r->dropout->note(at);
        const size_t length = r->channels->front().size();
        for (unsigned long f = 0; f < frames && (r->ring || at < length); ++f, ++at)
            for (size_t c = 0; c < r->channels->size(); ++c)
                (*r->channels)[c][r->ring ? at % length : at] =
                    i ? i[f * size_t(r->deviceChannels) + c] : 0.0f;
        r->at.store(at);
        return !r->ring && at >= length ? paComplete : paContinue;
    }
};

// One take, shared by the caller and the thread that talks to PortAudio: a call that never
// returns keeps its thread, not the program.
struct Session {
    PlayRecord request;
    std::vector<std::vector<float>> recorded;
    QString error, device; // `device`: the one being talked to
    bool ok = false, passing = false;
    bool abandoned = false; // the caller gave up waiting: nothing of it may be called any more
    std::atomic<bool> cancel{false};
    // A live stream's listener; and whether a PortAudio call is under way, which only a stream
    // that has started is not (the watchdog times those calls, not the stream).
    AudioBackend::Heard heard;
    std::atomic<bool> calling{true};
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
};

// A live stream, once both streams run: what is recorded goes to the listener until the caller
// cancels; a device that stops delivering ends it with the reason.
void listen(const std::shared_ptr<Session> &s, Recording &c, Dropout &dropout, PaStream *in)
{
    const std::vector<float> &ring = s->recorded[size_t(s->request.listenChannel - 1)];
    const size_t length = ring.size();
    size_t read = 0;
    bool gap = false;
    auto heardLast = std::chrono::steady_clock::now();
    s->calling = false;
    while (!s->cancel) {
        {
            // Given up on while a call hung: its listener may be gone, and nothing plays on.
            std::lock_guard<std::mutex> hold(s->lock);
            if (s->abandoned)
                return;
        }
        if (Pa_IsStreamActive(in) != 1) {
            s->error = sharedText("norva.audio.stopped");
            return;
        }
        const size_t at = c.at.load();
        // Fallen a whole ring behind: what was overwritten is lost.
        if (at - read > length) {
            read = at - length;
            gap = true;
        }
        if (dropout.seen.exchange(false))
            gap = true;
        if (at != read)
            heardLast = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - heardLast > std::chrono::seconds(3)) {
            s->error = sharedText("norva.audio.stopped");
            return;
        }
        while (read < at) {
            const size_t i = read % length;
            const size_t n = std::min(at - read, length - i);
            s->heard(ring.data() + i, n, gap);
            gap = false;
            read += n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s->ok = true;
}

void run(const std::shared_ptr<Session> &s)
{
    const PlayRecord &r = s->request;
    auto setDevice = [&s](const QString &name) {
        std::lock_guard<std::mutex> hold(s->lock);
        s->device = name;
    };
    const PaDeviceIndex play = find(r.playback, false), rec = find(r.record, true);
    if (play == paNoDevice || rec == paNoDevice) {
        s->error = play == paNoDevice && r.playback.isEmpty() && rec == paNoDevice
                       ? sharedText("norva.audio.noDevice")
                       : sharedText("norva.audio.noSuchDevice")
                             .arg(play == paNoDevice ? r.playback : r.record);
        return;
    }
    const PaDeviceInfo *pi = Pa_GetDeviceInfo(play), *ri = Pa_GetDeviceInfo(rec);
    if (r.playChannel < 1 || r.playChannel > pi->maxOutputChannels) {
        s->error = sharedText("norva.audio.noChannel").arg(deviceName(play)).arg(r.playChannel);
        return;
    }
    const int channels =
        r.fewerChannels ? std::min(r.recordChannels, ri->maxInputChannels) : r.recordChannels;
    if (channels < 1 || channels > ri->maxInputChannels) {
        s->error =
            sharedText("norva.audio.cannotRecord").arg(deviceName(rec)).arg(r.recordChannels);
        return;
    }
    const bool live = bool(s->heard);
    if (live && (r.listenChannel < 1 || r.listenChannel > channels)) {
        s->error = sharedText("norva.audio.cannotRecord").arg(deviceName(rec)).arg(r.listenChannel);
        return;
    }
    if (live && r.signal.empty()) {
        s->error = sharedText("norva.audio.stopped");
        return;
    }
    const size_t lead = size_t(std::max(0.0, r.leadSeconds) * r.sampleRate);
    // A live stream records into a ring of two seconds, far more than it is read behind.
    const size_t length = live ? size_t(2.0 * r.sampleRate)
                               : lead + r.signal.size() + size_t(r.tailSeconds * r.sampleRate);
    s->recorded.assign(size_t(channels), std::vector<float>(length, 0.0f));
    Dropout dropout;
    Playback p{&r.signal, r.playChannel, r.playChannel - 1, lead, &dropout};
    p.loop = live;
    std::vector<StreamArrival> arrivals;
    if (!live)
        arrivals.reserve(length / 16 + 64);
    Recording c{&s->recorded, channels, &dropout, &arrivals};
    c.ring = live;
    const PaStreamParameters outParams{play, r.playChannel, paFloat32, pi->defaultLowOutputLatency,
                                       nullptr};
    const PaStreamParameters inParams{rec, channels, paFloat32, ri->defaultLowInputLatency,
                                      nullptr};
    PaStream *in = nullptr, *out = nullptr;
    auto close = [&] {
        s->calling = true;
        if (out) {
            setDevice(deviceName(play));
            Pa_AbortStream(out);
            Pa_CloseStream(out);
        }
        if (in) {
            setDevice(deviceName(rec));
            Pa_AbortStream(in);
            Pa_CloseStream(in);
        }
    };
    auto fail = [&](PaError e) {
        s->error = sharedText("norva.audio.refused").arg(QString::fromUtf8(Pa_GetErrorText(e)));
        close();
    };
    setDevice(deviceName(rec));
    PaError e = Pa_OpenStream(&in, &inParams, nullptr, r.sampleRate, paFramesPerBufferUnspecified,
                              paClipOff, &Recording::callback, &c);
    if (e != paNoError)
        return fail(e);
    setDevice(deviceName(play));
    e = Pa_OpenStream(&out, nullptr, &outParams, r.sampleRate, paFramesPerBufferUnspecified,
                      paClipOff, &Playback::callback, &p);
    if (e != paNoError)
        return fail(e);
    // A device that answered only after the caller gave up plays nothing.
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        abandoned = s->abandoned;
    }
    if (abandoned)
        return close();
    setDevice(deviceName(rec));
    if ((e = Pa_StartStream(in)) != paNoError)
        return fail(e);
    setDevice(deviceName(play));
    if ((e = Pa_StartStream(out)) != paNoError)
        return fail(e);
    setDevice(deviceName(rec));
    if (live) {
        listen(s, c, dropout, in);
        return close();
    }
    // Until the recording has all it needs; a device that stops delivering ends it.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(int(2000 + 2000.0 * double(length) / r.sampleRate));
    // The mark where the speakers play it: frames handed over reach them the stream's output
    // latency later.
    bool marked = r.markSeconds < 0 || !r.onMark;
    const PaStreamInfo *info = Pa_GetStreamInfo(out);
    const double outputLatency = info ? std::max(0.0, info->outputLatency) : 0.0;
    const size_t mark =
        lead + size_t((std::max(0.0, r.markSeconds) + outputLatency) * r.sampleRate);
    while (c.at.load() < length && Pa_IsStreamActive(in) == 1 && !s->cancel &&
           std::chrono::steady_clock::now() < deadline) {
        if (!marked && p.at.load() >= mark) {
            marked = true;
            std::lock_guard<std::mutex> hold(s->lock);
            if (!s->abandoned)
                r.onMark();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool complete = c.at.load() >= length;
    close();
    if (s->cancel) {
        s->error = QStringLiteral("cancelled");
        return;
    }
    if (!complete) {
        s->error = sharedText("norva.audio.stopped");
        return;
    }
    // The recording's own buffers may have lost time though no flag said so (a sound server
    // that froze for a moment).
    const StreamGap gap = largestGap(arrivals, r.sampleRate);
    if (gap.seconds > kLostSeconds)
        dropout.note(gap.frame, gap.seconds);
    if (dropout.seen) {
        // Worth another take: a busy moment passes.
        const double at = double(dropout.at.load()) / r.sampleRate;
        const double lost = dropout.seconds.load();
        s->error = lost > 0 ? sharedText("norva.audio.droppedFor")
                                  .arg(lost * 1000.0, 0, 'f', 0)
                                  .arg(at, 0, 'f', 1)
                            : sharedText("norva.audio.dropped").arg(at, 0, 'f', 1);
        s->passing = true;
        return;
    }
    s->ok = true;
}

// Whether device `i` plays (or records, `input`) at `rate`, on as many channels as it has.
bool supports(PaDeviceIndex i, bool input, double rate)
{
    const PaDeviceInfo *d = Pa_GetDeviceInfo(i);
    if (!d)
        return false;
    const int channels = std::min(2, input ? d->maxInputChannels : d->maxOutputChannels);
    if (channels < 1)
        return false;
    const PaStreamParameters p{i, channels, paFloat32,
                               input ? d->defaultLowInputLatency : d->defaultLowOutputLatency,
                               nullptr};
    return Pa_IsFormatSupported(input ? &p : nullptr, input ? nullptr : &p, rate) ==
           paFormatIsSupported;
}

class PortAudioBackend : public AudioBackend
{
public:
    // How long a device may take to open, start, stop or close before it is given up.
    static constexpr int kAnswerMs = 5000;

    QString name() const override { return QStringLiteral("PortAudio"); }

    bool devices(std::vector<AudioDeviceInfo> *out, QString *error) override
    {
        out->clear();
        if (!m_library.ok || g_wedged) {
            *error = sharedText(g_wedged ? "norva.audio.wedged" : "norva.audio.noSystem");
            return false;
        }
        const PaDeviceIndex in = Pa_GetDefaultInputDevice(), outDev = Pa_GetDefaultOutputDevice();
        for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
            const PaDeviceInfo *d = Pa_GetDeviceInfo(i);
            if (!d)
                continue;
            AudioDeviceInfo info{deviceName(i),
                                 d->maxInputChannels,
                                 d->maxOutputChannels,
                                 d->defaultSampleRate,
                                 i == in,
                                 i == outDev,
                                 {}};
            for (double rate : kSampleRates)
                if (supports(i, d->maxInputChannels > 0, rate))
                    info.rates.push_back(rate);
            out->push_back(info);
        }
        if (out->empty()) {
            *error = sharedText("norva.audio.noDevice");
            return false;
        }
        return true;
    }

    bool playAndRecord(const PlayRecord &r, std::vector<std::vector<float>> *recorded,
                       QString *error) override
    {
        auto session = std::make_shared<Session>();
        session->request = r;
        // The take itself, and a few seconds for the device to answer each call around it.
        const double seconds =
            (double(r.signal.size()) / r.sampleRate + r.tailSeconds + r.leadSeconds) * 2.0 + 2.0;
        if (!runSession(session, seconds, error))
            return false;
        // The lead stays in: a recording that started a little late has the sweep's start
        // there, and the timing reference says where it lies.
        *recorded = std::move(session->recorded);
        return true;
    }

    bool playAndListen(const PlayRecord &r, const Heard &heard, QString *error) override
    {
        auto session = std::make_shared<Session>();
        session->request = r;
        session->request.leadSeconds = 0;
        session->heard = heard;
        return runSession(session, 2.0, error);
    }

    void cancel() override { m_cancel = true; }
    bool lastFailurePassing() const override { return m_passing; }

    QString rateProblem(const PlayRecord &r) override
    {
        if (!m_library.ok || g_wedged)
            return sharedText(g_wedged ? "norva.audio.wedged" : "norva.audio.noSystem");
        const PaDeviceIndex play = find(r.playback, false), rec = find(r.record, true);
        QStringList refuse;
        for (auto [device, input] : {std::pair{play, false}, std::pair{rec, true}})
            if (device != paNoDevice && !supports(device, input, r.sampleRate))
                refuse << deviceName(device);
        refuse.removeDuplicates();
        return refuse.isEmpty() ? QString()
                                : sharedText("norva.audio.rate")
                                      .arg(r.sampleRate, 0, 'f', 0)
                                      .arg(refuse.join(QStringLiteral(", ")));
    }

private:
    // Runs a session on a thread of its own and waits for it; a PortAudio call that takes
    // longer than `seconds` and kAnswerMs (a live stream: kAnswerMs) gives the device up.
    bool runSession(const std::shared_ptr<Session> &session, double seconds, QString *error)
    {
        m_cancel = false;
        m_passing = false;
        if (!m_library.ok || g_wedged) {
            *error = sharedText(g_wedged ? "norva.audio.wedged" : "norva.audio.noSystem");
            return false;
        }
        std::thread([session] {
            run(session);
            std::lock_guard<std::mutex> hold(session->lock);
            session->done = true;
            session->finished.notify_all();
        }).detach();
        const bool live = bool(session->heard);
        const auto allowed = std::chrono::milliseconds(int(seconds * 1000.0) + kAnswerMs);
        auto deadline = std::chrono::steady_clock::now() + allowed;
        std::unique_lock<std::mutex> hold(session->lock);
        while (!session->done) {
            if (m_cancel)
                session->cancel = true;
            // A stream that plays is waited for as long as it plays.
            if (live && !session->calling)
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMs);
            if (session->finished.wait_for(hold, std::chrono::milliseconds(20)) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() > deadline) {
                g_wedged = true;
                session->abandoned = true;
                session->cancel = true;
                *error = sharedText("norva.audio.noAnswer")
                             .arg(session->device)
                             .arg(int(seconds) + kAnswerMs / 1000);
                return false;
            }
        }
        if (!session->ok) {
            *error = session->error;
            m_passing = session->passing;
            return false;
        }
        return true;
    }

    Library m_library;
    std::atomic<bool> m_cancel{false};
    bool m_passing = false;
};

} // namespace

// Gives a backend even when PortAudio could not be initialised; devices() and playAndRecord() then
// report it.
std::unique_ptr<AudioBackend> createPortAudioBackend()
{
    return std::make_unique<PortAudioBackend>();
}
