#include "Measurement.h"

#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// A number as measurement tools write it: an optional sign, digits with at most one decimal
// point, an optional exponent. Nothing else (no second sign, no trailing text).
bool parseNumber(const QByteArray &token, double *out)
{
    const int n = token.size();
    int i = 0;
    if (i < n && (token[i] == '+' || token[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && token[i] >= '0' && token[i] <= '9')
        ++i, ++digits;
    if (i < n && token[i] == '.') {
        ++i;
        while (i < n && token[i] >= '0' && token[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        int exp = 0;
        while (i < n && token[i] >= '0' && token[i] <= '9')
            ++i, ++exp;
        if (exp == 0)
            return false;
    }
    if (i != n)
        return false;
    // Well formed, so the only failure left is a value beyond double's range: an overflow
    // reads as infinity (refused by the caller as not finite), an underflow as 0. Not strtod:
    // it would read by the user's locale.
    bool ok = false;
    *out = token.toDouble(&ok);
    if (!ok)
        *out = token.toLower().contains("e-") ? 0.0 : HUGE_VAL;
    return true;
}

bool startsLikeANumber(const QByteArray &line)
{
    const char c = line.isEmpty() ? 0 : line[0];
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Thousands grouped by a non-breaking or thin space ("1 034.18"): the space goes. In UTF-8
// (U+00A0, U+2009, U+202F) or as Latin-1's single byte.
QByteArray withoutGroupSpaces(const QByteArray &line)
{
    QByteArray out;
    out.reserve(line.size());
    for (int i = 0; i < line.size(); ++i) {
        const bool after = !out.isEmpty() && isDigit(out.back());
        int len = 0;
        if (line.mid(i, 2) == "\xC2\xA0")
            len = 2;
        else if (line.mid(i, 3) == "\xE2\x80\x89" || line.mid(i, 3) == "\xE2\x80\xAF")
            len = 3;
        else if (uchar(line[i]) == 0xA0)
            len = 1;
        if (len && after && i + len < line.size() && isDigit(line[i + len])) {
            i += len - 1;
            continue;
        }
        out += line[i];
    }
    return out;
}

// One value as the file has it, and as it reads.
struct Column {
    QByteArray text, number;
};

// The columns of one data line. Tab, space, comma or semicolon delimit. Where a tab or a
// semicolon delimits, a comma is a decimal comma, or a thousands separator when a '.' decimal
// follows it ("1,034.18") or the file groups thousands so elsewhere (`thousands`: "12,126" in
// such a file is twelve thousand); where only commas and spaces delimit, commas are decimal
// commas when spaces alone separate the values.
QList<Column> columns(const QByteArray &line, bool thousands = false)
{
    QList<Column> out;
    const bool semicolons = line.contains(';');
    const bool tabs = line.contains('\t');
    QByteArray l = line;
    bool commasDelimit = false, decimalCommas = false;
    if (semicolons || tabs) {
        l.replace(';', ' ');
        l.replace('\t', ' ');
        decimalCommas = true;
    } else if (l.contains(',')) {
        const QList<QByteArray> spaced = l.simplified().split(' ');
        decimalCommas = spaced.size() >= 2 &&
                        std::none_of(spaced.begin(), spaced.end(), [](const QByteArray &t) {
                            return t.endsWith(',') || t.startsWith(',');
                        });
        commasDelimit = !decimalCommas;
    }
    if (commasDelimit)
        l.replace(',', ' ');
    for (const QByteArray &t : l.simplified().split(' ')) {
        if (t.isEmpty())
            continue;
        QByteArray n = t;
        if (decimalCommas && n.contains(',')) {
            const int dot = n.indexOf('.');
            if (thousands || dot > n.lastIndexOf(','))
                n.replace(",", ""); // thousands
            else
                n.replace(',', '.');
        }
        out << Column{t, n};
    }
    return out;
}

} // namespace

namespace
{
// `values` (one per frequency) at f, linear against log frequency, the ends held.
double interpolated(const std::vector<double> &freq, const std::vector<double> &values, double f)
{
    if (!(f > freq.front()))
        return values.front();
    if (f >= freq.back())
        return values.back();
    const auto it = std::upper_bound(freq.begin(), freq.end(), f);
    const size_t i = size_t(it - freq.begin());
    const double f0 = freq[i - 1], f1 = freq[i];
    const double t = std::log(f / f0) / std::log(f1 / f0);
    return values[i - 1] + t * (values[i] - values[i - 1]);
}
} // namespace

double Measurement::dbAt(double f) const
{
    return freq.empty() ? 0.0 : interpolated(freq, db, f);
}

double Measurement::noiseAt(double f) const
{
    // A floor that does not match the response point for point is none.
    if (freq.empty() || noise.size() != freq.size())
        return -std::numeric_limits<double>::infinity();
    return interpolated(freq, noise, f);
}

bool MeasurementReader::parse(const QByteArray &raw, const QString &name, Measurement *out,
                              QString *error, QStringList *notes)
{
    auto refuse = [&](int line, const QString &why) {
        *error = line > 0 ? QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(why)
                          : QStringLiteral("%1: %2").arg(name, why);
        return false;
    };
    if (raw.size() > kMaxBytes)
        return refuse(0, QStringLiteral("larger than %1 MiB").arg(kMaxBytes >> 20));
    QByteArray text = raw;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');

    // A file that groups thousands with commas and has a decimal point ("11,712.9") writes a
    // value without decimals as "12,126": the separators are the file's, not each value's.
    bool thousands = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = withoutGroupSpaces(rawLine.trimmed());
        if (!line.isEmpty() && startsLikeANumber(line))
            for (const Column &c : columns(line))
                thousands = thousands ||
                            (c.text.contains(',') && c.text.indexOf('.') > c.text.lastIndexOf(','));
        if (thousands)
            break;
    }

    Measurement m;
    int lineNo = 0;
    int phaseColumns = -1;
    int below = 0; // DC and sub-audio bins, as DFT exports begin
    QByteArray noise;
    for (const QByteArray &rawLine : text.split('\n')) {
        ++lineNo;
        if (rawLine.startsWith(kNoiseTag)) {
            noise = QByteArray::fromBase64(rawLine.mid(int(qstrlen(kNoiseTag))).trimmed());
            continue;
        }
        const QByteArray line = withoutGroupSpaces(rawLine.trimmed());
        // Comments (REW's '*'), quoted headers and anything not starting with a number.
        if (line.isEmpty() || !startsLikeANumber(line))
            continue;
        const QList<Column> cols = columns(line, thousands);
        if (cols.size() < 2)
            return refuse(lineNo, QStringLiteral("no magnitude column"));
        double v[3] = {0, 0, 0};
        const int used = std::min(3, int(cols.size()));
        for (int c = 0; c < used; ++c) {
            if (!parseNumber(cols[c].number, &v[c]))
                return refuse(lineNo, QStringLiteral("'%1' is not a number")
                                          .arg(QString::fromUtf8(cols[c].text.left(40))));
            if (!std::isfinite(v[c]))
                return refuse(lineNo, QStringLiteral("a value that is not finite"));
        }
        auto quoted = [&](int c) { return QString::fromUtf8(cols[c].text.left(40)); };
        if (v[0] < kMinHz) {
            ++below;
            continue;
        }
        if (v[0] > kMaxHz)
            return refuse(lineNo, QStringLiteral("a frequency of %1 Hz (up to %2 Hz are read)")
                                      .arg(quoted(0))
                                      .arg(kMaxHz, 0, 'f', 0));
        if (std::fabs(v[1]) > kMaxDb)
            return refuse(lineNo, QStringLiteral("a level of %1 dB (at most %2 dB either way)")
                                      .arg(quoted(1))
                                      .arg(kMaxDb));
        if (used >= 3 && std::fabs(v[2]) > kMaxPhase)
            return refuse(lineNo, QStringLiteral("a phase of %1 degrees").arg(quoted(2)));
        if (!m.freq.empty() && !(v[0] > m.freq.back()))
            return refuse(lineNo, QStringLiteral("frequencies are not strictly ascending"));
        const int phase = used >= 3 ? 1 : 0;
        if (phaseColumns < 0)
            phaseColumns = phase;
        m.freq.push_back(v[0]);
        m.db.push_back(v[1]);
        // Phase is kept only when every line has it.
        if (phaseColumns == 1 && phase == 1)
            m.phase.push_back(v[2]);
        else
            phaseColumns = 0;
    }
    if (m.freq.size() < 2)
        return refuse(0, QStringLiteral("fewer than 2 points"));
    if (phaseColumns != 1)
        m.phase.clear();
    if (below && notes)
        *notes << QStringLiteral("%1: %2 under 1 Hz skipped")
                      .arg(name, below == 1 ? QStringLiteral("1 point")
                                            : QStringLiteral("%1 points").arg(below));
    if (!noise.isEmpty()) {
        // Only a floor with a value for every point, each one a level: else there is none.
        std::vector<double> floor;
        if (!below && size_t(noise.size()) == m.freq.size() * 4)
            for (size_t i = 0; i < m.freq.size(); ++i) {
                const float v = qFromLittleEndian<float>(noise.constData() + i * 4);
                if (!std::isfinite(v) || std::fabs(v) > kMaxDb)
                    break;
                floor.push_back(double(v));
            }
        if (floor.size() == m.freq.size())
            m.noise = std::move(floor);
        else if (notes)
            *notes << QStringLiteral("%1: the noise floor it records does not fit its points "
                                     "and was left out")
                          .arg(name);
    }
    *out = std::move(m);
    return true;
}

bool MeasurementReader::readFile(const QString &path, Measurement *out, QString *error,
                                 QStringList *notes, QByteArray *text)
{
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, kMaxBytes, &bytes, &why)) {
        *error = QStringLiteral("%1: %2").arg(name, why);
        return false;
    }
    if (!parse(bytes, name, out, error, notes))
        return false;
    if (text)
        *text = std::move(bytes);
    return true;
}

MeasurementReader::CalibrationHeader MeasurementReader::calibrationHeader(const QByteArray &text)
{
    CalibrationHeader h;
    // Only the comments before the first figures: a header, not whatever a line further down
    // happens to say.
    for (const QByteArray &raw : text.left(4096).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (line[0].isDigit() || line[0] == QLatin1Char('-') || line[0] == QLatin1Char('.'))
            break;
        static const QRegularExpression factor(
            QStringLiteral("Sens\\s*Factor\\s*=\\s*([-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*dB"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression serial(QStringLiteral("SERNO:\\s*([A-Za-z0-9-]{1,32})\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch m = factor.match(line); m.hasMatch()) {
            // Microphones differ from their nominal sensitivity by a few dB at most.
            const double db = m.captured(1).toDouble();
            if (std::fabs(db) <= 20.0)
                h.sensFactorDb = db;
        }
        if (const QRegularExpressionMatch m = serial.match(line); m.hasMatch())
            h.serial = m.captured(1);
    }
    return h;
}

QByteArray MeasurementReader::toText(const Measurement &m, const QString &source,
                                     const QByteArray &more)
{
    const bool phase = m.phase.size() == m.freq.size();
    QByteArray noise;
    if (m.noise.size() == m.freq.size()) {
        QByteArray floats(int(m.noise.size() * 4), '\0');
        for (size_t i = 0; i < m.noise.size(); ++i)
            qToLittleEndian(float(std::clamp(m.noise[i], -kMaxDb, kMaxDb)), floats.data() + i * 4);
        noise = kNoiseTag + floats.toBase64() + '\n';
    }
    QByteArray t =
        "* Measurement data measured by NORVA V" NORVA_VERSION "\n* Source: " + source.toUtf8() +
        "\n" + more + noise + "* Freq(Hz) SPL(dB)" +
        (phase ? QByteArray(" Phase(degrees)") : QByteArray()) + "\n";
    for (size_t i = 0; i < m.freq.size(); ++i) {
        t += QByteArray::number(m.freq[i], 'f', 6) + ' ' + QByteArray::number(m.db[i], 'f', 3);
        if (phase)
            t += ' ' + QByteArray::number(m.phase[i], 'f', 2);
        t += '\n';
    }
    return t;
}
