// The virtual car's sound: what the playback device plays enters the amplifier's analog input,
// runs through the settings the amplifier holds now, then through each speaker of the car to
// the microphone, with the cabin, the microphone's own response and noise. The recording
// device has two channels: the microphone and a loopback of the playback. Each take starts the
// two devices a random time apart, as two real devices with two clocks do.
#pragma once

#include "CarModel.h"
#include "ChannelResponse.h"
#include "gcsx_param.h"

#include <complex>
#include <random>
#include <vector>

class VirtualCar
{
public:
    explicit VirtualCar(CarModel car = CarModel::demo());
    const CarModel &model() const { return m_car; }

    // The amplifier's path for one output (1-based) as a complex gain at f: input level and
    // switch in the current source set, input volume and switch, the output's EQ and
    // crossovers, volume, phase, mute, the master volume and mute, and its delay.
    static std::complex<double> amplifierPath(const gcsx_param &held, int input, int output,
                                              double f);
    // The same without its filters and delay: the gain and sign, 0 when nothing passes.
    static double amplifierGain(const gcsx_param &held, int input, int output);
    static double amplifierDelay(const gcsx_param &held, int output); // seconds
    // From the playback to the microphone through one output and its speaker (0 where the
    // output has none): what a perfect measurement of that output would find.
    std::complex<double> outputResponse(const gcsx_param &held, int output, double f) const;
    // The same as a measurement would give it, unsmoothed (15 Hz - 22 kHz, 96 points per
    // octave), and the arrival by the measurement's own definition, from its impulse response:
    // the answers a measurement of the car is held against.
    Measurement outputMeasurement(const gcsx_param &held, int output) const;
    double outputArrivalSeconds(const gcsx_param &held, int output) const;

    struct Take {
        std::vector<float> microphone, loopback;
        double latencySeconds = 0; // how much later the playback started than the recording
    };
    // One take of `playback`, recorded `tailSeconds` past its end.
    Take record(const std::vector<float> &playback, const gcsx_param &held,
                double tailSeconds = 0.5);
    // The same while the amplifier's settings change: each from its time on (seconds into the
    // playback), as a solo that switches between two outputs during a take.
    struct Held {
        double from;
        gcsx_param held;
    };
    Take record(const std::vector<float> &playback, const std::vector<Held> &states,
                double tailSeconds = 0.5);

    // The microphone's steady state while `period` plays over and over through the settings
    // `held` (without the noise): one period of it, in step with the playback's.
    std::vector<float> steadyState(const std::vector<float> &period, const gcsx_param &held) const;

private:
    // Each speaker the amplifier plays, with what its output does on the way.
    struct Path {
        const CarModel::Speaker *speaker;
        ChannelSections sections;
        double gain;
        double delaySeconds;
    };
    std::vector<Path> pathsThrough(const gcsx_param &held) const;
    // The sum of `paths` at the microphone, through the cabin and the microphone.
    std::complex<double> heardThrough(const std::vector<Path> &paths, double f) const;
    std::complex<double> speakerPath(const CarModel::Speaker &s, double f) const;
    std::complex<double> roomAndMicrophone(double f) const;

    CarModel m_car;
    std::mt19937 m_rng;
};
