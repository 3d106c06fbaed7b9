// A virtual car: where each speaker sits from the microphone, how loud it is, how its driver
// rolls off, its reflections, the cabin's gain, the microphone and the noise, and the devices'
// latency. Read from a small JSON file (the README documents it) or the demo car built in.
#pragma once

#include "Measurement.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <vector>

struct CarModel {
    struct Rolloff {
        double hz = 0;
        int order = 0; // a digital Butterworth of this order (bilinear, pre-warped)
    };
    struct Reflection {
        double delayMs = 0; // after the direct sound
        double db = 0;
    };
    struct Speaker {
        int output = 0; // 1-based
        double distanceM = 0;
        double sensitivityDb = 0;
        std::optional<Rolloff> highpass, lowpass;
        bool inverted = false;
        std::vector<Reflection> reflections;
    };

    // Where the microphone may stand: the first is the car as its speakers say; each further
    // one changes, per output, the distance and the reflections (what it leaves out stays as
    // the first has it).
    struct Position {
        QString name;
        struct Speaker {
            int output = 0;
            std::optional<double> distanceM;
            std::optional<std::vector<Reflection>> reflections;
        };
        std::vector<Speaker> speakers;
    };
    static constexpr int kMaxPositions = 16;

    double sampleRate = 48000;
    int input = 1; // the analog input (1-based) the playback feeds, 1.0 = 0 dBFS
    double noiseDbfs = -80;
    double latencyMs[2] = {5, 60};
    unsigned seed = 7;
    // How much faster the recording device's clock runs than the playback's (ppm): two sound
    // cards, two crystals.
    double clockPpm = 0;
    std::optional<std::pair<double, double>> cabinGain; // hz, db
    QString microphonePath;
    Measurement microphone; // empty: flat
    std::vector<Speaker> speakers;
    std::vector<Position> positions; // empty: one, the car as its speakers say

    static constexpr double kSpeedOfSound = 343.0; // m/s
    static constexpr qint64 kMaxBytes = 1 << 20;

    // The file's text; `name` names it in errors, `folder` is where a relative microphone file
    // is looked for. False with "NAME: reason" (an unknown field by its name).
    static bool parse(const QByteArray &json, const QString &name, const QString &folder,
                      CarModel *out, QString *error);
    static bool readFile(const QString &path, CarModel *out, QString *error);
    // The car the demo amplifier sits in: its twelve outputs' speakers in a saloon.
    static CarModel demo();
    // Its file, with the six microphone positions around the head or without them.
    static QByteArray demoJson(bool positions = true);

    const Speaker *speaker(int output) const;
    int positionCount() const { return std::max(1, int(positions.size())); }
    // "centre", or "" where the file names none.
    QString positionName(int position) const;
    // The car with its microphone at `position` (from 0; out of range: the first).
    CarModel at(int position) const;
};
