/*
 * Looks a target curve up by name among a few fixed shapes, and failing that reads it as a file.
 * load() tries builtIn() first, so a file that shares a built-in name needs a path such as ./flat.
 */
#include "TargetCurve.h"

#include <QFileInfo>
#include <utility>
#include <vector>

namespace
{

struct Shape {
    const char *name;
    std::vector<std::pair<double, double>> points;
};

const std::vector<Shape> &shapes()
{
    // Only corner points are kept; dbAt() joins them against log frequency. The tilt falls 10 dB
    // over 9.97 octaves, about 1 dB each.
    static const std::vector<Shape> s = {
        {"flat", {{20, 0}, {20000, 0}}},
        {"bass rise +6 dB below 80 Hz", {{20, 6}, {50, 6}, {120, 0}, {20000, 0}}},
        {"bass rise +9 dB, treble -3 dB", {{20, 9}, {50, 9}, {150, 0}, {2000, 0}, {20000, -3}}},
        {"downward tilt -1 dB per octave", {{20, 5}, {20000, -5}}},
    };
    return s;
}

} // namespace

QStringList TargetCurve::builtInNames()
{
    QStringList names;
    for (const Shape &s : shapes())
        names << QString::fromLatin1(s.name);
    return names;
}

bool TargetCurve::builtIn(const QString &name, Measurement *out)
{
    for (const Shape &s : shapes()) {
        if (name != QLatin1String(s.name))
            continue;
        // Built aside, so `out` stays untouched when no name matches.
        Measurement m;
        for (const auto &p : s.points) {
            m.freq.push_back(p.first);
            m.db.push_back(p.second);
        }
        *out = std::move(m);
        return true;
    }
    return false;
}

bool TargetCurve::load(const QString &nameOrPath, Measurement *out, QString *error,
                       QStringList *notes)
{
    if (builtIn(nameOrPath, out))
        return true;
    if (!QFileInfo::exists(nameOrPath)) {
        *error = QStringLiteral("no target '%1' (built in: %2; or a file)")
                     .arg(nameOrPath, builtInNames().join(QStringLiteral(", ")));
        return false;
    }
    return MeasurementReader::readFile(nameOrPath, out, error, notes);
}
