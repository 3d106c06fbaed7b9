// The demo car heard from six places around the head, for the suite and the benchmark: the
// left tweeter's reflection off the dash comes at another delay at each, so the broad dip it
// makes moves by far more than a sixth of an octave; at the centre it sits at 5 kHz. And how a
// tune is judged there: the EQ's boost at a frequency, and each position's tweeter against the
// target shaped by its crossovers.
#pragma once

#include "CarModel.h"
#include "ChannelResponse.h"
#include "Smoothing.h"
#include "VirtualCar.h"

#include <QString>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace sixpositions
{

const double kReflectionMs[] = {0.1, 0.06, 0.14, 0.07, 0.13, 0.05};

inline CarModel car()
{
    QByteArray positions = R"("positions": [{"name": "centre"})";
    const char *names[] = {"left 15 cm", "right 15 cm", "forward 10 cm", "back 10 cm", "up 10 cm"};
    for (int k = 1; k < 6; ++k)
        positions += QStringLiteral(R"(, {"name": "%1", "speakers": [{"output": 1, )"
                                    R"("reflections": [{"delay_ms": %2, "db": -3}]}]})")
                         .arg(QLatin1String(names[k - 1]))
                         .arg(kReflectionMs[k])
                         .toUtf8();
    QByteArray json = CarModel::demoJson(false);
    json.replace("\"speakers\": [", positions + "],\n  \"speakers\": [");
    CarModel car;
    QString error;
    if (!CarModel::parse(json, QStringLiteral("six.json"), QString(), &car, &error))
        std::fprintf(stderr, "%s\n", qPrintable(error));
    car.speakers[0].reflections = {{kReflectionMs[0], -3.0}};
    return car;
}

// The EQ bands' own boost on output 1 at f (dB).
inline double eqBoostDb(const gcsx_param &p, double f)
{
    double db = 0;
    for (int b = 0; b < kEqBands; ++b)
        db += bandResponseDb(p.chn[0].filter[b], f);
    return db;
}

// Output 1 at `position` as the car renders it through `p`, against the target shaped by its
// crossovers: dB RMS over 3-16 kHz, 1/6 octave.
inline double rmsDb(const CarModel &car, const gcsx_param &p, int position)
{
    gcsx_param solo = p;
    for (gcsx_chn &c : solo.chn)
        for (int i = 0; i < kAnalogInputs; ++i) {
            c.in[solo.in_source].InEnables[i] = i == 0 ? 1.0f : 0.0f;
            c.in[solo.in_source].InLevels[i] = 0.0f;
        }
    const Measurement m =
        smoothed(VirtualCar(car.at(position)).outputMeasurement(solo, 1), Smoothing{6});
    std::vector<double> off;
    for (double f = 3000.0; f <= 16000.0; f *= std::exp2(1.0 / 48))
        off.push_back(m.dbAt(f) - crossoverResponseDb(p.chn[0], f));
    const double mean = std::accumulate(off.begin(), off.end(), 0.0) / double(off.size());
    double sum = 0;
    for (double d : off)
        sum += (d - mean) * (d - mean);
    return std::sqrt(sum / double(off.size()));
}

} // namespace sixpositions
