#include "FilterText.h"

#include "ParamLimits.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace
{

constexpr float kButterworth12Q = 0.7071f;
const char *const kTypeNames[] = {"Butterworth", "Bessel", "Linkwitz-Riley"};

// The shortest text that reads back as the same float.
QString exact(float v)
{
    for (int digits = 6; digits <= 9; ++digits) {
        const QString t = QString::number(double(v), 'g', digits);
        if (t.toFloat() == v)
            return t;
    }
    return QString::number(double(v), 'g', 9);
}

bool number(QString t, double *out)
{
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok && std::isfinite(*out);
}

paramfilter crossover(int index, double freq, int slope, int type)
{
    return paramfilter{float(slope), float(freq), -3.0f, crossoverQ(type),
                       index == kHpfIndex ? 3.0f : 4.0f};
}

// "# NORVA high-pass: 80 Hz, 24 dB/oct, Linkwitz-Riley"
QString crossoverComment(const paramfilter &x, bool high)
{
    const int type = std::clamp(crossoverType(x.Q), 0, 2);
    return QStringLiteral("# NORVA %1: %2 Hz, %3 dB/oct, %4")
        .arg(high ? QStringLiteral("high-pass") : QStringLiteral("low-pass"), exact(x.freq))
        .arg(6 * int(std::lround(x.enable)))
        .arg(QLatin1String(kTypeNames[type]));
}

bool isButterworth12(const paramfilter &x)
{
    return std::lround(x.enable) == 2 && crossoverType(x.Q) == 0;
}

// The bands in frequency order, as the reader places them.
std::vector<paramfilter> bandsByFrequency(const gcsx_chn &c)
{
    std::vector<paramfilter> b(c.filter, c.filter + kEqBands);
    std::stable_sort(b.begin(), b.end(),
                     [](const paramfilter &x, const paramfilter &y) { return x.freq < y.freq; });
    return b;
}

// The crossovers that are on: a 12 dB/oct Butterworth as HP or LP, any other as our comment.
QString crossoverLines(const gcsx_chn &c, int *n, bool apo)
{
    QString t;
    for (int i : {kHpfIndex, kLpfIndex}) {
        const paramfilter &x = c.filter[i];
        if (!(x.enable >= 1.0f))
            continue;
        const QString type = i == kHpfIndex ? QStringLiteral("HP") : QStringLiteral("LP");
        if (!isButterworth12(x))
            t += crossoverComment(x, i == kHpfIndex) + QLatin1Char('\n');
        else if (apo)
            t += QStringLiteral("Filter %1: ON %2 Fc %3 Hz\n").arg(++*n).arg(type, exact(x.freq));
        else
            t += QStringLiteral("Filter %1: ON  %2       Fc %3 Hz\n")
                     .arg(++*n, 2)
                     .arg(type)
                     .arg(exact(x.freq), 7);
    }
    return t;
}

} // namespace

bool FilterText::parse(const QByteArray &raw, const QString &name, FilterSet *out, QString *error)
{
    if (raw.size() > kMaxBytes) {
        *error = QStringLiteral("%1: larger than 1 MiB").arg(name);
        return false;
    }
    QString text = QString::fromUtf8(raw);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    static const QRegularExpression filterLine(
        QStringLiteral("^Filter\\s*\\d*\\s*:\\s*(ON|OFF)\\s+(\\S+)(.*)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ours(
        QStringLiteral("^#\\s*NORVA (high|low)-pass:\\s*([0-9.]+) Hz, (\\d+) dB/oct, (.+)$"));
    static const QRegularExpression preamp(QStringLiteral("^Preamp:\\s*(\\S+)\\s*dB"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression channel(QStringLiteral("^Channel:\\s*(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);

    FilterSet set;
    QString currentChannel;
    int lineNo = 0;
    bool anyFilter = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        const QString line = rawLine.trimmed();
        auto skip = [&](const QString &why) {
            set.skipped << QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        };
        QRegularExpressionMatch m = ours.match(line);
        if (m.hasMatch()) {
            anyFilter = true;
            double f = 0;
            const int slope = m.captured(3).toInt() / 6;
            const int type =
                int(QStringList{QLatin1String(kTypeNames[0]), QLatin1String(kTypeNames[1]),
                                QLatin1String(kTypeNames[2])}
                        .indexOf(m.captured(4).trimmed()));
            if (!number(m.captured(2), &f) || !limits::kFrequency.holds(float(f)) || slope < 1 ||
                slope > limits::kSlopes || type < 0) {
                skip(QStringLiteral("a crossover this program cannot set"));
                continue;
            }
            const bool high = m.captured(1) == QLatin1String("high");
            (high ? set.highPass : set.lowPass) =
                crossover(high ? kHpfIndex : kLpfIndex, f, slope, type);
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        m = preamp.match(line);
        if (m.hasMatch()) {
            double v = 0;
            if (number(m.captured(1), &v))
                set.preamp = v;
            continue;
        }
        m = channel.match(line);
        if (m.hasMatch()) {
            currentChannel = m.captured(1).simplified();
            if (!set.channels.contains(currentChannel))
                set.channels << currentChannel;
            continue;
        }
        m = filterLine.match(line);
        if (!m.hasMatch())
            continue; // REW's header lines, other Equalizer APO commands
        anyFilter = true;
        const bool on = m.captured(1).compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        const QString type = m.captured(2).toUpper();
        if (type == QLatin1String("NONE"))
            continue; // an unused filter
        // The values: Fc x Hz, Gain x dB, Q x, BW Oct x.
        const QStringList words =
            m.captured(3).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        double fc = NAN, gain = 0, q = NAN, bw = NAN;
        bool bad = false;
        for (int i = 0; i + 1 < words.size(); ++i) {
            const QString key = words[i].toLower();
            if (key == QLatin1String("fc"))
                bad |= !number(words[++i], &fc);
            else if (key == QLatin1String("gain"))
                bad |= !number(words[++i], &gain);
            else if (key == QLatin1String("q"))
                bad |= !number(words[++i], &q);
            else if (key == QLatin1String("bw") && i + 2 < words.size() &&
                     words[i + 1].toLower() == QLatin1String("oct")) {
                bad |= !number(words[i + 2], &bw);
                i += 2;
            }
        }
        if (bad || std::isnan(fc)) {
            skip(QStringLiteral("no readable Fc, Gain or Q"));
            continue;
        }
        if (!limits::kFrequency.holds(float(fc))) {
            skip(QStringLiteral("Fc %1 Hz is outside %2-%3 Hz")
                     .arg(fc)
                     .arg(double(limits::kFrequency.min))
                     .arg(double(limits::kFrequency.max)));
            continue;
        }
        if (type == QLatin1String("PK") || type == QLatin1String("PEQ")) {
            if (std::isnan(q) && !std::isnan(bw) && bw > 0) {
                const double r = std::exp2(bw);
                q = std::sqrt(r) / (r - 1.0);
            }
            if (std::isnan(q)) {
                skip(QStringLiteral("a peaking filter without Q or bandwidth"));
                continue;
            }
            if (gain < -12 || gain > 12 || q < 0.1 || q > 8) {
                skip(QStringLiteral("gain %1 dB or Q %2 is outside -12 to 12 dB, Q 0.1 to 8")
                         .arg(gain)
                         .arg(q));
                continue;
            }
            set.peaks.push_back(
                {paramfilter{on ? 1.0f : 0.0f, float(fc), float(gain), float(q), 0.0f}, lineNo,
                 currentChannel});
            continue;
        }
        const bool hp = type == QLatin1String("HP") || type == QLatin1String("HPQ");
        const bool lp = type == QLatin1String("LP") || type == QLatin1String("LPQ");
        if (hp || lp) {
            const bool withQ = type.endsWith(QLatin1Char('Q'));
            if (withQ && !(std::fabs(q - double(kButterworth12Q)) < 0.02)) {
                skip(QStringLiteral("%1 with Q %2 is not a 12 dB/oct Butterworth crossover")
                         .arg(type)
                         .arg(q));
                continue;
            }
            if (!on)
                continue;
            (hp ? set.highPass : set.lowPass) = crossover(hp ? kHpfIndex : kLpfIndex, fc, 2, 0);
            continue;
        }
        skip(QStringLiteral("filter type %1 has no place in this amplifier").arg(type));
    }
    if (!anyFilter) {
        *error = QStringLiteral("%1: no filter lines").arg(name);
        return false;
    }
    *out = std::move(set);
    return true;
}

bool FilterText::apply(const FilterSet &set, const QString &apoChannel, gcsx_chn *channel,
                       QString *error)
{
    std::vector<paramfilter> peaks;
    for (const FilterSet::Peak &p : set.peaks) {
        const QStringList names = p.channel.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (p.channel.isEmpty() ||
            p.channel.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 ||
            names.contains(apoChannel, Qt::CaseInsensitive))
            peaks.push_back(p.filter);
    }
    if (int(peaks.size()) > kEqBands) {
        *error = QStringLiteral("%1 peaking filters, but a channel has %2 bands")
                     .arg(peaks.size())
                     .arg(kEqBands);
        return false;
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const paramfilter &a, const paramfilter &b) { return a.freq < b.freq; });
    for (int b = 0; b < kEqBands; ++b) {
        if (b < int(peaks.size()))
            channel->filter[b] = peaks[size_t(b)];
        else
            channel->filter[b].G = 0.0f;
    }
    if (set.highPass)
        channel->filter[kHpfIndex] = *set.highPass;
    if (set.lowPass)
        channel->filter[kLpfIndex] = *set.lowPass;
    return true;
}

QString FilterText::toRew(const gcsx_chn &c, int channelNumber)
{
    QString t =
        QStringLiteral("Filter Settings file\n\nNORVA V" NORVA_VERSION "\nDated: %1\n\n"
                       "Notes: Ch %2\n\nEqualiser: Generic\nAverages: None\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("MMM d, yyyy h:mm:ss AP")))
            .arg(channelNumber);
    int n = 0;
    for (const paramfilter &f : bandsByFrequency(c)) {
        t += QStringLiteral("Filter %1: %2  PK       Fc %3 Hz  Gain %4 dB  Q %5\n")
                 .arg(++n, 2)
                 .arg(f.enable != 0.0f ? QStringLiteral("ON ") : QStringLiteral("OFF"))
                 .arg(exact(f.freq), 7)
                 .arg(exact(f.G), 6)
                 .arg(exact(f.Q), 6);
    }
    t += crossoverLines(c, &n, false);
    return t;
}

QString FilterText::toApo(const gcsx_chn &c, int channelNumber)
{
    float boost = 0.0f;
    for (int b = 0; b < kEqBands; ++b)
        if (c.filter[b].enable != 0.0f)
            boost = std::max(boost, c.filter[b].G);
    QString t = QStringLiteral("# NORVA V" NORVA_VERSION ", Ch %1\nPreamp: %2 dB\n")
                    .arg(channelNumber)
                    .arg(exact(-boost));
    int n = 0;
    for (const paramfilter &f : bandsByFrequency(c)) {
        t += QStringLiteral("Filter %1: %2 PK Fc %3 Hz Gain %4 dB Q %5\n")
                 .arg(++n)
                 .arg(f.enable != 0.0f ? QStringLiteral("ON") : QStringLiteral("OFF"))
                 .arg(exact(f.freq), exact(f.G), exact(f.Q));
    }
    t += crossoverLines(c, &n, true);
    return t;
}
