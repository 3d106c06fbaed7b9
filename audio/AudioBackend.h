// The audio seam: list the devices, and play a buffer on one device while recording one or two
// channels on another. Two backends: the machine's devices through PortAudio, and the virtual
// car. Playback and recording may be two devices with two clocks, so nothing assumes they
// start together: the timing reference in the recording says when the sweep began.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct AudioDeviceInfo {
    QString name;
    int inputs = 0, outputs = 0;
    double defaultRate = 0;
    bool defaultInput = false, defaultOutput = false;
    std::vector<double> rates; // of the usual ones (44.1, 48, 88.2, 96 kHz), those it takes
};

// The rates a sweep can be played at.
constexpr double kSampleRates[] = {44100.0, 48000.0, 88200.0, 96000.0};

struct PlayRecord {
    QString playback, record; // device names; "" the default
    double sampleRate = 48000;
    int playChannel = 1;    // 1-based, on the playback device
    int recordChannels = 2; // the microphone first, then the loopback
    // A device with fewer recording channels records what it has (a one-channel microphone,
    // where the loopback is only looked for) instead of refusing.
    bool fewerChannels = false;
    std::vector<float> signal;
    double tailSeconds = 0.5; // recorded past the end of the signal
    // Silence played before the signal, so a recording that starts a little late still has it
    // whole (a real device's; the virtual car's never starts late).
    double leadSeconds = 0.05;
    // Called once, on the backend's thread, when the playback has played this far into the
    // signal (seconds; -1 never): what the take switches there follows the stream, not a clock.
    double markSeconds = -1;
    std::function<void()> onMark;
    // A live stream's: the recording channel (from 1) handed to the listener.
    int listenChannel = 1;
};

class AudioBackend
{
public:
    virtual ~AudioBackend() = default;
    virtual QString name() const = 0;
    // False with a reason when there is nothing to list ("no audio device found").
    virtual bool devices(std::vector<AudioDeviceInfo> *out, QString *error) = 0;
    // The recorded channels, each as long as the signal and the tail. False with a reason.
    virtual bool playAndRecord(const PlayRecord &request, std::vector<std::vector<float>> *recorded,
                               QString *error) = 0;
    // A live stream: `request.signal` played over and over (its lead, tail and mark unused), the
    // first recording channel handed to `heard` as it arrives (on the backend's thread; `after
    // gap` when recorded time was lost before it), until cancel(), which ends it with true.
    // False with a reason when it cannot start or breaks off.
    using Heard = std::function<void(const float *frames, size_t count, bool afterGap)>;
    virtual bool playAndListen(const PlayRecord &request, const Heard &heard, QString *error)
    {
        (void)request;
        (void)heard;
        *error = QStringLiteral("this audio cannot stream");
        return false;
    }
    // Stops a playAndRecord (or a playAndListen) running on another thread as soon as it can.
    virtual void cancel() = 0;
    // Why `request` cannot run at its rate on its devices ("" when it can).
    virtual QString rateProblem(const PlayRecord &) { return QString(); }
    // Whether the last playAndRecord on this thread failed for a passing reason (the recording
    // dropped out while the computer was busy): the same take may well work when played again.
    virtual bool lastFailurePassing() const { return false; }
    // The microphone now stands at `position` (from 0, where the run began): the virtual car
    // moves its own; a real one the installer has moved by hand.
    virtual void microphoneMoved(int) {}
    // What the device calls that position ("": a real microphone's is the installer's).
    virtual QString positionName(int) const { return QString(); }
};

// The machine's devices.
std::unique_ptr<AudioBackend> createPortAudioBackend();
// Which audio a measurement asks for: by the amplifier (the virtual car for a virtual one), the
// virtual car only, or the machine's devices whatever the amplifier (to try the audio path with
// a virtual amplifier).
enum class AudioChoice { ByAmplifier, Virtual, Real };
// What a measurement on the device `deviceName` plays and records through: the virtual car for
// a virtual amplifier ("demo", or "sim:PATH", whose simulator serves what it holds and its car
// file), with `carPath` as the car when given; else the machine's devices. nullptr with a
// reason.
std::unique_ptr<AudioBackend> audioBackendFor(const QString &deviceName, AudioChoice choice,
                                              const QString &carPath, QString *error);
