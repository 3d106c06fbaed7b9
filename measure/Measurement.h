// A measured (or target) response: frequency, magnitude in dB and optionally phase in degrees,
// in strictly ascending frequency, as read from the text files measurement tools write.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <vector>

struct Measurement {
    std::vector<double> freq;
    std::vector<double> db;
    std::vector<double> phase; // empty when the file has none
    // The take's own noise floor at each frequency, in the same dB (empty when unknown, as for
    // a file): where the response lies near it, it is the noise that was measured.
    std::vector<double> noise;

    bool empty() const { return freq.empty(); }
    // dB at f, linear in dB against log frequency, the end values held beyond the ends (as
    // REW treats house curves). 0 for an empty curve.
    double dbAt(double f) const;
    // The same of the noise floor; -infinity when there is none.
    double noiseAt(double f) const;
    // Whether the response at f stands `marginDb` or more above the noise (true without one).
    static constexpr double kAboveNoiseDb = 10.0;
    bool heard(double f, double marginDb = kAboveNoiseDb) const
    {
        return dbAt(f) >= noiseAt(f) + marginDb;
    }
};

class MeasurementReader
{
public:
    static constexpr qint64 kMaxBytes = 8 << 20;
    // What a measurement can hold: well beyond any microphone or driver file, short of values
    // that overflow the math.
    static constexpr double kMinHz = 1.0; // lower points (DFT exports' DC bin) are skipped
    static constexpr double kMaxHz = 1.0e5;
    static constexpr double kMaxDb = 300.0;
    static constexpr double kMaxPhase = 1.0e7; // unwrapped phase runs far
    // The comment line that carries a take's noise floor (one value per point, dB, as 32-bit
    // little-endian floats in base64): other readers skip it as any comment.
    static constexpr const char *kNoiseTag = "* NORVA noise floor: ";

    // Reads REW's "Export measurement as text", .frd files, microphone calibration files and
    // target (house) curves. On a refusal `error` reads "NAME:LINE: reason", quoting the file's
    // own text, and `out` is left as it was. What was read but left out (points under 1 Hz) is
    // said in `notes`.
    static bool parse(const QByteArray &text, const QString &name, Measurement *out, QString *error,
                      QStringList *notes = nullptr);
    // A microphone calibration file's own header, as miniDSP's carry on their first line
    // ("Sens Factor =-1.378dB, SERNO: 7001234"): its sensitivity figure (dB; NaN when the file
    // has none, or one no microphone has) and its serial number ("" none).
    struct CalibrationHeader {
        double sensFactorDb = std::nan("");
        QString serial;
    };
    static CalibrationHeader calibrationHeader(const QByteArray &text);
    // `text` (if given) receives the file's bytes, for what else its comments may record.
    static bool readFile(const QString &path, Measurement *out, QString *error,
                         QStringList *notes = nullptr, QByteArray *text = nullptr);
    // As REW's "Export measurement as text": '*' comment lines (`source` among them), then
    // frequency, dB and phase (when there is one) per line. This reader takes it back.
    // `more`: further comment lines, each starting with '*' and ending in a newline.
    static QByteArray toText(const Measurement &m, const QString &source,
                             const QByteArray &more = QByteArray());
};
