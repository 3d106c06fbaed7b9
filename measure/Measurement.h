// A measured (or target) response: frequency, magnitude in dB and optionally phase in degrees,
// in strictly ascending frequency, as read from the text files measurement tools write.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct Measurement {
    std::vector<double> freq;
    std::vector<double> db;
    std::vector<double> phase; // empty when the file has none

    bool empty() const { return freq.empty(); }
    // dB at f, linear in dB against log frequency, the end values held beyond the ends (as
    // REW treats house curves). 0 for an empty curve.
    double dbAt(double f) const;
};

class MeasurementReader
{
public:
    static constexpr qint64 kMaxBytes = 8 << 20;
    // What a measurement can hold: well beyond any microphone or driver file, short of values
    // that overflow the math.
    static constexpr double kMinHz = 0.001;
    static constexpr double kMaxHz = 1.0e6;
    static constexpr double kMaxDb = 500.0;
    static constexpr double kMaxPhase = 1.0e7; // unwrapped phase runs far

    // Reads REW's "Export measurement as text", .frd files, microphone calibration files and
    // target (house) curves. On a refusal `error` reads "NAME:LINE: reason" and `out` is left
    // as it was.
    static bool parse(const QByteArray &text, const QString &name, Measurement *out,
                      QString *error);
    static bool readFile(const QString &path, Measurement *out, QString *error);
};
