/*
 * Turns filter text into a channel's bands and crossovers and back. parse reads line by line,
 * rewrites table rows into the plain "Filter" form so that one matcher serves both layouts, and
 * tags each result with the channel selection in force. apply asks select for one channel's share,
 * sorts the peaks by frequency and writes them into the channel. toRew and toApo go the other way
 * and share the crossover writer, whose comment lines parse matches again. Bands and crossovers
 * use the same struct, but a crossover keeps its slope in enable and its type in Q.
 */
#include "FilterText.h"

#include "ChannelResponse.h"
#include "ParamLimits.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextCodec>
#include <algorithm>
#include <cmath>

namespace
{

// HPQ and LPQ lines are accepted within 0.02 of this, so 0.71 passes and 1.0 does not.
constexpr float kButterworth12Q = 0.7071f;
// The index is the crossover type number. These spellings are both written to files and looked up
// by parse, so renaming or reordering them changes how existing files read back.
const char *const kTypeNames[] = {"Butterworth", "Bessel", "Linkwitz-Riley"};

// The shortest text that reads back as the same float.
QString exact(float v)
{
    // Six digits are enough for round values: 80 stays "80". Nine significant digits bring back
    // any finite float.
    for (int digits = 6; digits <= 9; ++digits) {
        const QString t = QString::number(double(v), 'g', digits);
        if (t.toFloat() == v)
            return t;
    }
    // NaN ends up here, since it never compares equal to itself.
    return QString::number(double(v), 'g', 9);
}

// Takes a decimal comma as well as a point: "1,5" is 1.5. A text with both, such as "1,234.5",
// fails, so grouped frequencies must go through frequencyText first. On failure out has still been
// overwritten.
bool number(QString t, double *out)
{
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok && std::isfinite(*out);
}

// slope counts steps of 6 dB/oct, so 4 means 24 dB/oct. It is stored in enable, where a value
// below 1 means the crossover is off.
paramfilter crossover(int index, double freq, int slope, int type)
{
    return paramfilter{float(slope), float(freq), -3.0f, crossoverQ(type),
                       index == kHpfIndex ? 3.0f : 4.0f};
}

// "# NORVA high-pass: 80 Hz, 24 dB/oct, Linkwitz-Riley"
QString crossoverComment(const paramfilter &x, bool high)
{
    // The clamp keeps the index inside kTypeNames whatever Q the channel holds.
    const int type = std::clamp(crossoverType(x.Q), 0, 2);
    // The wording must stay in step with the pattern "ours" in parse, which is case-sensitive. An
    // enable of 4 is written as 24 dB/oct.
    return QStringLiteral("# NORVA %1: %2 Hz, %3 dB/oct, %4")
        .arg(high ? QStringLiteral("high-pass") : QStringLiteral("low-pass"), exact(x.freq))
        .arg(6 * int(std::lround(x.enable)))
        .arg(QLatin1String(kTypeNames[type]));
}

bool isButterworth12(const paramfilter &x)
{
    // HP and LP lines carry neither slope nor type, and parse takes them as 2 steps of type 0, so
    // only that combination survives the trip as a plain filter line.
    return std::lround(x.enable) == 2 && crossoverType(x.Q) == 0;
}

// The bands in frequency order, as the reader places them.
std::vector<paramfilter> bandsByFrequency(const gcsx_chn &c)
{
    // Sorts a copy, so writing a file leaves the channel's own slots alone. Bands of equal
    // frequency keep their slot order, as in apply.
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
        // Written as a negation so that a NaN enable counts as off too.
        if (!(x.enable >= 1.0f))
            continue;
        const QString type = i == kHpfIndex ? QStringLiteral("HP") : QStringLiteral("LP");
        // A comment line takes no filter number: n advances only for real filter lines and carries
        // on from the bands the caller has numbered.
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

namespace
{

// UTF-8 when it is valid UTF-8, else Latin-1 (what REW writes on a European Windows).
QString decoded(const QByteArray &raw)
{
    // The state is passed to get the count of undecodable sequences; one is enough to reject UTF-8
    // for the whole file.
    QTextCodec::ConverterState state;
    const QString utf8 =
        QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    // Latin-1 gives every byte a character, so this cannot fail. A lone A0 byte becomes a
    // non-breaking space, which parse later treats as white space.
    return state.invalidChars == 0 ? utf8 : QString::fromLatin1(raw);
}

// A frequency whose thousands are grouped: "1,275" and "1,275.5" are 1275 Hz (a decimal comma
// never has three decimals in these files' frequencies); words[i] and the groups of three
// digits after it ("1 275", a space having split them) are joined. Advances i past them.
QString frequencyText(const QStringList &words, int *i)
{
    // Only one to three digits can start a spaced group: "1", "275.5", "Hz" gives 1275.5 and stops
    // at "Hz". i is left on the last word taken, and the loop step in parse moves on from there.
    static const QRegularExpression lead(QStringLiteral("^\\d{1,3}$"));
    static const QRegularExpression group(QStringLiteral("^\\d{3}([.,]\\d+)?$"));
    static const QRegularExpression commas(QStringLiteral("^\\d{1,3}(,\\d{3})+(\\.\\d+)?$"));
    QString v = words[*i];
    if (lead.match(v).hasMatch())
        while (*i + 1 < words.size() && group.match(words[*i + 1]).hasMatch())
            v += words[++*i];
    // "63,5" does not match and keeps its comma, which number then reads as a decimal one.
    if (commas.match(v).hasMatch())
        v.remove(QLatin1Char(','));
    return v;
}

// A section may name several channels: "L R" matches "r". Lines before any Channel line have an
// empty section and so belong to every channel, and an empty apoChannel takes the whole file.
bool isSelected(const QString &section, const QString &apoChannel)
{
    if (section.isEmpty() || apoChannel.isEmpty() ||
        section.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return true;
    return section.split(QLatin1Char(' '), Qt::SkipEmptyParts)
        .contains(apoChannel, Qt::CaseInsensitive);
}

// REW's filter table: the header names the columns, each row one filter. The row becomes the
// filter line it stands for.
struct TableLayout {
    // -1 means the header lacks the column. Without an enabled column rows count as on, and
    // without gain or q that part is left out, so only type and frequency are required.
    int enabled = -1, type = -1, freq = -1, gain = -1, q = -1;
    bool valid() const { return type >= 0 && freq >= 0; }

    static TableLayout of(const QString &line)
    {
        TableLayout t;
        // The header is split at single spaces too, unlike the rows. "Number Enabled Control Type
        // Frequency(Hz) Gain(dB) Q" gives enabled 1, type 3, freq 4, gain 5 and q 6.
        const QStringList h =
            line.split(QRegularExpression(QStringLiteral("[\\t ;]+")), Qt::SkipEmptyParts);
        if (h.size() < 4 || h[0].compare(QLatin1String("Number"), Qt::CaseInsensitive) != 0)
            return t;
        for (int c = 0; c < h.size(); ++c) {
            const QString k = h[c].toLower();
            if (k == QLatin1String("enabled"))
                t.enabled = c;
            else if (k == QLatin1String("type"))
                t.type = c;
            else if (k.startsWith(QLatin1String("frequency")))
                t.freq = c;
            else if (k.startsWith(QLatin1String("gain")))
                t.gain = c;
            else if (k == QLatin1String("q"))
                t.q = c;
        }
        return t;
    }

    // "Filter N: ON|OFF TYPE Fc F Hz Gain G dB Q Q", or nothing for a line that is no row.
    QString filterLine(const QString &line) const
    {
        // A single space does not split a row, because a cell may hold a grouped frequency such as
        // "1 275".
        const QStringList c =
            line.split(QRegularExpression(QStringLiteral("[\\t;]+|\\s{2,}")), Qt::SkipEmptyParts);
        bool number = false;
        c.value(0).trimmed().toInt(&number);
        // The widest column index must exist in the row, which keeps every lookup below in bounds.
        // Absent columns are -1 and do not affect the maximum.
        if (!number || c.size() <= std::max({enabled, type, freq, gain, q}))
            return QString();
        const QString on = enabled < 0 ? QStringLiteral("true") : c[enabled].trimmed().toLower();
        const bool isOn = on == QLatin1String("true") || on == QLatin1String("on") ||
                          on == QLatin1String("yes") || on == QLatin1String("1");
        // Cells "1", "True", "Auto", "PK", "1 275", "-3.0", "4.0" become "Filter 1: ON PK Fc 1 275
        // Hz Gain -3.0 dB Q 4.0", which parse matches like any other filter line.
        QString t = QStringLiteral("Filter %1: %2 %3 Fc %4 Hz")
                        .arg(c[0].trimmed(), isOn ? QStringLiteral("ON") : QStringLiteral("OFF"),
                             c[type].trimmed(), c[freq].trimmed());
        if (gain >= 0 && !c[gain].trimmed().isEmpty())
            t += QStringLiteral(" Gain %1 dB").arg(c[gain].trimmed());
        if (q >= 0 && !c[q].trimmed().isEmpty())
            t += QStringLiteral(" Q %1").arg(c[q].trimmed());
        return t;
    }
};

} // namespace

FilterSet::Selection FilterSet::select(const QString &apoChannel) const
{
    Selection s;
    for (const Peak &p : peaks)
        if (isSelected(p.channel, apoChannel))
            s.peaks.push_back(p.filter);
    // When several crossovers of one side apply, the last in the file wins.
    for (const Crossover &x : crossovers)
        if (isSelected(x.channel, apoChannel))
            (x.high ? s.highPass : s.lowPass) = x.filter;
    // Preamps add up: -3 and -2.5 give -5.5. The optional stays empty when no line applies, which
    // differs from a total of 0.
    for (const Preamp &p : preamps)
        if (isSelected(p.channel, apoChannel))
            s.preamp = s.preamp.value_or(0.0) + p.db;
    for (const Skipped &k : skippedLines)
        if (isSelected(k.channel, apoChannel))
            s.skipped << k.text;
    return s;
}

// out is written only on success, and error is set on each false return.
bool FilterText::parse(const QByteArray &raw, const QString &name, FilterSet *out, QString *error)
{
    if (raw.size() > kMaxBytes) {
        *error = QStringLiteral("%1: larger than 1 MiB").arg(name);
        return false;
    }
    QString text = decoded(raw);
    // A byte order mark left in place would keep the anchored patterns from matching the first
    // line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // CRLF has to go first; otherwise each line end would turn into two newlines and the reported
    // line numbers would run ahead.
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
    TableLayout table;
    int lineNo = 0;
    // Set for any filter line, even one that is unused or skipped, so a file of unusable filters
    // still parses and its reasons can be shown.
    bool anyFilter = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        QString line = rawLine.trimmed();
        auto skip = [&](const QString &why) {
            set.skippedLines.push_back(
                {QStringLiteral("line %1: %2").arg(lineNo).arg(why), currentChannel});
        };
        // Must come before the test that drops lines starting with '#', since these lines start
        // with one.
        QRegularExpressionMatch m = ours.match(line);
        if (m.hasMatch()) {
            anyFilter = true;
            double f = 0;
            // Integer division: 24 gives 4 steps, and anything under 6 gives 0, which the check
            // below refuses.
            const int slope = m.captured(3).toInt() / 6;
            const int type =
                int(QStringList{QLatin1String(kTypeNames[0]), QLatin1String(kTypeNames[1]),
                                QLatin1String(kTypeNames[2])}
                        .indexOf(m.captured(4).trimmed()));
            // number runs first because the frequency check needs the f it fills in. An unknown
            // type name has index -1.
            if (!number(m.captured(2), &f) || !limits::kFrequency.holds(float(f)) || slope < 1 ||
                slope > limits::kSlopes || type < 0) {
                skip(QStringLiteral("a crossover this program cannot set"));
                continue;
            }
            const bool high = m.captured(1) == QLatin1String("high");
            set.crossovers.push_back(
                {crossover(high ? kHpfIndex : kLpfIndex, f, slope, type), high, currentChannel});
            continue;
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first header found holds for the rest of the text. Lines that are no row pass
        // through unchanged, so ordinary "Filter" lines may still follow a table.
        if (!table.valid()) {
            const TableLayout t = TableLayout::of(line);
            if (t.valid()) {
                table = t;
                continue;
            }
        } else {
            const QString row = table.filterLine(line);
            if (!row.isEmpty())
                line = row;
        }
        m = preamp.match(line);
        if (m.hasMatch()) {
            double v = 0;
            if (number(m.captured(1), &v))
                set.preamps.push_back({v, currentChannel});
            continue;
        }
        m = channel.match(line);
        if (m.hasMatch()) {
            // Single spaces between names are what isSelected splits on.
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
        // NaN marks a value the line did not give. A missing gain is simply 0 dB.
        double fc = NAN, gain = 0, q = NAN, bw = NAN;
        bool bad = false;
        // Each key is sure to have a word after it. Units such as "Hz" and "dB" match no key and
        // are stepped over.
        for (int i = 0; i + 1 < words.size(); ++i) {
            const QString key = words[i].toLower();
            if (key == QLatin1String("fc")) {
                ++i;
                bad |= !number(frequencyText(words, &i), &fc);
            } else if (key == QLatin1String("gain")) {
                bad |= !number(words[++i], &gain);
            } else if (key == QLatin1String("q")) {
                bad |= !number(words[++i], &q);
            } else if (key == QLatin1String("bw") && i + 2 < words.size() &&
                       words[i + 1].toLower() == QLatin1String("oct")) {
                bad |= !number(words[i + 2], &bw);
                i += 2;
            }
        }
        // One unreadable value rejects the whole line rather than placing a filter with a default
        // in its stead.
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
            // A given Q takes precedence over a bandwidth. One octave gives r = 2 and Q = 1.414;
            // two octaves give r = 4 and Q = 0.667. A bandwidth of 0 would divide by zero, so it
            // leaves q as NaN and the line is skipped below.
            if (std::isnan(q) && !std::isnan(bw) && bw > 0) {
                const double r = std::exp2(bw);
                q = std::sqrt(r) / (r - 1.0);
            }
            if (std::isnan(q)) {
                skip(QStringLiteral("a peaking filter without Q or bandwidth"));
                continue;
            }
            if (gain < double(limits::kGain.min) || gain > double(limits::kGain.max) ||
                q < double(limits::kQ.min) || q > double(limits::kQ.max)) {
                skip(QStringLiteral("gain %1 dB or Q %2 is outside -12 to 12 dB, Q 0.1 to 8")
                         .arg(gain)
                         .arg(q));
                continue;
            }
            // A peak that is OFF is kept with its values and enable at 0, so it still takes up a
            // band.
            set.peaks.push_back(
                {paramfilter{on ? 1.0f : 0.0f, float(fc), float(gain), float(q), 0.0f}, lineNo,
                 currentChannel});
            continue;
        }
        const bool hp = type == QLatin1String("HP") || type == QLatin1String("HPQ");
        const bool lp = type == QLatin1String("LP") || type == QLatin1String("LPQ");
        if (hp || lp) {
            const bool withQ = type.endsWith(QLatin1Char('Q'));
            // The negated comparison also refuses a line without Q, where q is NaN.
            if (withQ && !(std::fabs(q - double(kButterworth12Q)) < 0.02)) {
                skip(QStringLiteral("%1 with Q %2 is not a 12 dB/oct Butterworth crossover")
                         .arg(type)
                         .arg(q));
                continue;
            }
            // A crossover that is OFF leaves no entry, so apply keeps whatever the channel already
            // has on that side.
            if (!on)
                continue;
            // 2 steps of type 0 is the 12 dB/oct Butterworth that HP and LP stand for.
            set.crossovers.push_back(
                {crossover(hp ? kHpfIndex : kLpfIndex, fc, 2, 0), hp, currentChannel});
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

// Both refusals come before the first write to the channel; new checks belong there too. The
// preamp total is not used here.
bool FilterText::apply(const FilterSet &set, const QString &apoChannel, gcsx_chn *channel,
                       QString *error)
{
    FilterSet::Selection s = set.select(apoChannel);
    // Nothing to place would flatten every band: refused, so a wrong channel name or a file of
    // unusable lines changes nothing.
    if (!s.any()) {
        *error = apoChannel.isEmpty() || set.channels.isEmpty()
                     ? QStringLiteral("the file has no filters this amplifier can set")
                     : QStringLiteral("the file has no filters for channel %1 (it names %2)")
                           .arg(apoChannel, set.channels.join(QStringLiteral(", ")));
        return false;
    }
    // OFF peaks count as well, since each needs a slot.
    if (int(s.peaks.size()) > kEqBands) {
        *error = QStringLiteral("%1 peaking filters, but a channel has %2 bands")
                     .arg(s.peaks.size())
                     .arg(kEqBands);
        return false;
    }
    std::stable_sort(s.peaks.begin(), s.peaks.end(),
                     [](const paramfilter &a, const paramfilter &b) { return a.freq < b.freq; });
    // Peaks at 1000 and 80 Hz land in slots 1 and 0. A band left over only has its gain set to 0
    // and keeps its frequency, Q and enable.
    for (int b = 0; b < kEqBands; ++b) {
        if (b < int(s.peaks.size()))
            channel->filter[b] = s.peaks[size_t(b)];
        else
            channel->filter[b].G = 0.0f;
    }
    // A side the file does not mention keeps its present crossover.
    if (s.highPass)
        channel->filter[kHpfIndex] = *s.highPass;
    if (s.lowPass)
        channel->filter[kLpfIndex] = *s.lowPass;
    return true;
}

// Writes all bands, flat and switched-off ones included, because leaving one out would shift the
// others to different slots when the file is read back.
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
    // n goes on from the last band, so the crossover lines continue the numbering.
    t += crossoverLines(c, &n, false);
    return t;
}

QString FilterText::toApo(const gcsx_chn &c, int channelNumber)
{
    // The peak of everything the file makes Equalizer APO apply (all bands, whatever the
    // channel's bypass, and the crossovers), on a grid fine enough for the narrowest band.
    double peak = 0.0;
    // 96 points per octave, each about 0.7 % above the last. The small slack at the end keeps a
    // final point that repeated multiplication has pushed just past the maximum.
    for (double f = limits::kFrequency.min; f <= limits::kFrequency.max * 1.0000001;
         f *= std::exp2(1.0 / 96.0)) {
        // The filters run in series, so their responses in dB add up.
        double sum = crossoverResponseDb(c, f);
        for (int b = 0; b < kEqBands; ++b)
            sum += bandResponseDb(c.filter[b], f);
        peak = std::max(peak, sum);
    }
    // The grid can step past a band's centre, where a narrow boost is highest, so each centre is
    // sampled as well.
    for (int b = 0; b < kEqBands; ++b) {
        double sum = crossoverResponseDb(c, double(c.filter[b].freq));
        for (int k = 0; k < kEqBands; ++k)
            sum += bandResponseDb(c.filter[k], double(c.filter[b].freq));
        peak = std::max(peak, sum);
    }
    // Rounded up to the hundredth, so the sum stays at or under 0 dB.
    const double preamp = peak > 0 ? -std::ceil(peak * 100.0 - 1e-6) / 100.0 : 0.0;
    // A peak of 3.214 dB has become -3.22 here. One of 3.21 stays -3.21, because the 1e-6 keeps
    // rounding noise from lifting it to the next hundredth.
    QString t = QStringLiteral("# NORVA V" NORVA_VERSION ", Ch %1\nPreamp: %2 dB\n")
                    .arg(channelNumber)
                    .arg(preamp == 0.0 ? QStringLiteral("0") : QString::number(preamp, 'f', 2));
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
