/*
 * Stands in for a sound device by computing what a car model would record, so takes and live
 * listening run without hardware. Both playing calls go through the same refusal check, then read
 * the amplifier's held parameters through m_held and hand them to m_car with the signal. One
 * renders a whole take and returns it; the other loops a signal in blocks until m_cancel is set.
 * With m_realTime on, both keep pace with a clock and notice parameter changes as they go.
 */
#include "VirtualAudio.h"

#include "LanguageManager.h"

#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>

// Members initialise in declaration order, so m_model has to be declared before m_car: its copy
// must be taken before car is moved from.
VirtualAudio::VirtualAudio(CarModel car, std::function<gcsx_param()> held)
    : m_model(car), m_car(std::move(car)), m_held(std::move(held))
{
}

void VirtualAudio::microphoneMoved(int position)
{
    // Built from the model given at construction, not from the current m_car, so one move does not
    // add to the last.
    m_car = VirtualCar(m_model.at(position));
}

bool VirtualAudio::devices(std::vector<AudioDeviceInfo> *out, QString *)
{
    const double rate = m_car.model().sampleRate;
    *out = {{QLatin1String(kPlayback), 0, 2, rate, false, true, {rate}},
            {QLatin1String(kRecord), 2, 0, rate, true, false, {rate}}};
    return true;
}

QString VirtualAudio::rateProblem(const PlayRecord &request)
{
    return request.sampleRate == m_car.model().sampleRate
               ? QString()
               : sharedText("norva.audio.virtualRate").arg(m_car.model().sampleRate);
}

bool VirtualAudio::refused(const PlayRecord &r, QString *error) const
{
    // An empty name accepts the virtual device. When both names are wrong, the error gives the
    // playback's.
    const bool playbackOk = r.playback.isEmpty() || r.playback == QLatin1String(kPlayback);
    const bool recordOk = r.record.isEmpty() || r.record == QLatin1String(kRecord);
    if (!playbackOk || !recordOk) {
        *error = sharedText("norva.audio.noVirtualDevice").arg(playbackOk ? r.record : r.playback);
        return true;
    }
    if (r.sampleRate != m_car.model().sampleRate) {
        *error = sharedText("norva.audio.virtualRate").arg(m_car.model().sampleRate);
        return true;
    }
    if (r.playChannel < 1 || r.playChannel > 2 || r.recordChannels < 1 || r.recordChannels > 2) {
        *error = sharedText("norva.audio.virtualChannels");
        return true;
    }
    return false;
}

bool VirtualAudio::playAndRecord(const PlayRecord &r, std::vector<std::vector<float>> *recorded,
                                 QString *error)
{
    if (refused(r, error))
        return false;
    // Cleared only once the request is accepted, so a cancel left from an earlier run does not
    // stop this one.
    m_cancel = false;
    std::vector<VirtualCar::Held> states{{0.0, m_held()}};
    VirtualCar::Take take;
    if (m_realTime) {
        // As a real device's, the recording is ready when the sound has been: the car renders
        // while the take plays, and again only when the amplifier changed meanwhile.
        const std::vector<VirtualCar::Held> first = states;
        // The task holds r and first by reference. It gets first, not states, because the loop
        // below may grow states while the task reads.
        std::future<VirtualCar::Take> early = std::async(std::launch::async, [this, &r, &first] {
            return m_car.record(r.signal, first, r.tailSeconds);
        });
        // A signal of 96000 frames at 48 kHz with a 0.5 s tail takes 2.5 s.
        const double seconds = double(r.signal.size()) / r.sampleRate + r.tailSeconds;
        QElapsedTimer clock;
        clock.start();
        bool marked = r.markSeconds < 0 || !r.onMark;
        while (double(clock.nsecsElapsed()) / 1e9 < seconds) {
            if (!marked && double(clock.nsecsElapsed()) / 1e9 >= r.markSeconds) {
                marked = true;
                r.onMark();
            }
            if (m_cancel) {
                // The task still uses this call's locals, so it must finish before they go;
                // recorded is left as it was.
                early.wait();
                *error = QStringLiteral("cancelled");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const gcsx_param now = m_held();
            // Each change is stamped with the time it was noticed, about 5 ms coarse from the
            // sleep above.
            if (std::memcmp(&now, &states.back().held, sizeof now) != 0)
                states.push_back({double(clock.nsecsElapsed()) / 1e9, now});
        }
        take = early.get();
        if (states.size() > 1)
            take = m_car.record(r.signal, states, r.tailSeconds);
    } else {
        take = m_car.record(r.signal, states, r.tailSeconds);
    }
    recorded->clear();
    recorded->push_back(std::move(take.microphone));
    // The microphone comes first and the loopback second, the order listenChannel counts in when
    // listening.
    if (r.recordChannels == 2)
        recorded->push_back(std::move(take.loopback));
    return true;
}

bool VirtualAudio::playAndListen(const PlayRecord &r, const Heard &heard, QString *error)
{
    if (refused(r, error))
        return false;
    // The loop below takes positions modulo the signal's length, which must not be zero.
    if (r.signal.empty()) {
        *error = sharedText("norva.audio.stopped");
        return false;
    }
    m_cancel = false;
    // The steady state of the signal through what the amplifier holds, made again whenever that
    // changes: an edit is heard from the block after it arrived.
    gcsx_param held = m_held();
    std::vector<float> heardNow = m_car.steadyState(r.signal, held);
    // The level becomes the noise's standard deviation: -80 dBFS gives 0.0001.
    std::normal_distribution<double> noise(0.0, std::pow(10.0, m_car.model().noiseDbfs / 20.0));
    constexpr size_t kBlock = 1024;
    std::vector<float> block(kBlock);
    const size_t period = r.signal.size();
    QElapsedTimer clock;
    clock.start();
    // Positions wrap round the signal, so its length need not fit the block: with 1000 frames, the
    // second block starts at frame 24.
    for (size_t at = 0; !m_cancel; at += kBlock) {
        // As a device's, the blocks come as fast as they play.
        while (m_realTime && !m_cancel &&
               double(clock.nsecsElapsed()) / 1e9 < double(at + kBlock) / r.sampleRate)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const gcsx_param now = m_held();
        if (std::memcmp(&now, &held, sizeof now) != 0) {
            held = now;
            heardNow = m_car.steadyState(r.signal, held);
        }
        // The second recording channel is the loopback: the playback itself.
        for (size_t i = 0; i < kBlock; ++i)
            block[i] = r.listenChannel == 2 ? r.signal[(at + i) % period]
                                            : heardNow[(at + i) % period] + float(noise(m_noise));
        heard(block.data(), kBlock, false);
    }
    return true;
}
