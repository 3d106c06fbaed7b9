// The virtual car as an audio backend: its playback device feeds the amplifier's analog input,
// its recording device has the microphone and a loopback of the playback. What it records is
// rendered from what the amplifier holds at the moment of the take (asked through `held`), so
// a setting that never arrived shows in the measurement.
#pragma once

#include "AudioBackend.h"
#include "VirtualCar.h"

#include <atomic>
#include <functional>
#include <random>

class VirtualAudio : public AudioBackend
{
public:
    static constexpr const char *kPlayback = "virtual car: amplifier input";
    static constexpr const char *kRecord = "virtual car: microphone and loopback";

    VirtualAudio(CarModel car, std::function<gcsx_param()> held);
    QString name() const override { return QStringLiteral("virtual car"); }
    bool devices(std::vector<AudioDeviceInfo> *out, QString *error) override;
    bool playAndRecord(const PlayRecord &request, std::vector<std::vector<float>> *recorded,
                       QString *error) override;
    // The stream runs through the amplifier's settings as they are at each moment.
    bool playAndListen(const PlayRecord &request, const Heard &heard, QString *error) override;
    void cancel() override { m_cancel = true; }
    QString rateProblem(const PlayRecord &request) override;
    const VirtualCar &car() const { return m_car; }
    // The car's microphone moves to one of the car file's positions.
    void microphoneMoved(int position) override;
    QString positionName(int position) const override { return m_model.positionName(position); }
    // A take lasts as long as it plays (the default), watching what the amplifier holds as it
    // goes, so a solo that switches during the take is heard where it switched; or is rendered
    // at once from what it holds at the start.
    void setRealTime(bool on) { m_realTime = on; }

private:
    // Why `request` cannot play on the car's devices (true, with `error`).
    bool refused(const PlayRecord &request, QString *error) const;

    CarModel m_model; // the car as its file has it, every position
    VirtualCar m_car; // with the microphone where it stands now
    std::function<gcsx_param()> m_held;
    bool m_realTime = true;
    std::atomic<bool> m_cancel{false};
    std::mt19937 m_noise; // the microphone's own, in a stream
};
