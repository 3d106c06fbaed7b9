/*
 * Turns the words typed after set into one edit of the amplifier's record and one command that
 * sends it. A table of rows drives the work: parse finds the row by name and field, checks each
 * word against the row's values, and returns the row's index with the checked numbers. Once the
 * amplifier has been read, unsupported holds that result against the connected model, and apply
 * calls the row's own function, which edits the record before it sends. Messages and help are
 * built from the same rows, so a changed range or word shows up in all of them.
 */
#include "CtlSettings.h"

#include "CtlText.h"
#include "ParamLimits.h"
#include "ProductModel.h"
#include "dspctrlservice.h"

#include <functional>

namespace
{

// One value a setting takes: a number in a range, or one of a few words.
struct Value {
    // Must contain no space: parse splits the joined words at spaces to count the arguments it
    // expects.
    const char *placeholder; // as the help shows it
    const char *what;        // as a message names it
    // Consulted just for numbers; with choices present it stays at its default and means nothing.
    ParamRange range;
    const char *unit;
    // Order matters: a matched word is passed on as its index, so on arrives as 0 and off as 1,
    // and the apply functions test those numbers.
    std::vector<const char *> choices; // none: a number
    bool whole = false;                // a whole number (bands, slopes)
    // Appended directly after the allowed range in the help, so a non-empty note starts with its
    // own space.
    const char *note = "";

    QString allowed() const
    {
        if (!choices.empty()) {
            QStringList words;
            for (const char *c : choices)
                words << QLatin1String(c);
            // The last word comes off first so it can follow "or": three filter types read as
            // "butterworth, bessel or linkwitz-riley".
            const QString last = words.takeLast();
            return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
        }
        QString text = QStringLiteral("%1 to %2").arg(double(range.min)).arg(double(range.max));
        if (*unit)
            text += QLatin1Char(' ') + QLatin1String(unit);
        return text;
    }

    // Leaves *v alone when it returns false. Words are compared exactly, including case, so "On"
    // is not "on".
    bool parse(const QString &text, double *v) const
    {
        for (size_t i = 0; i < choices.size(); ++i) {
            if (text == QLatin1String(choices[i])) {
                *v = double(i);
                return true;
            }
        }
        // A value with choices has no number form; falling through would test the text against an
        // empty range.
        if (!choices.empty())
            return false;
        // Checked as an integer so that a band of 2.5 is refused instead of being cut to 2 later.
        if (whole) {
            int n = 0;
            if (!parseInt(text, int(range.min), int(range.max), &n))
                return false;
            *v = n;
            return true;
        }
        return parseNumber(text, double(range.min), double(range.max), v);
    }
};

using Apply =
    std::function<bool(const std::vector<double> &v, int ci, gcsx_param &w, dspctrlservice &s)>;

struct Setting {
    const char *name;  // the first word
    bool perChannel;   // a channel number N follows the name
    const char *field; // for a channel's setting, the word after the channel; else nullptr
    std::vector<Value> values;
    const char *note; // what the help says beyond the ranges
    Apply apply;
};

const Value kOnOff{"on|off", "mute", {}, "", {"on", "off"}};
const Value kFrequency{"FREQ", "frequency", limits::kFrequency, "Hz", {}};

// Leaves whole false, so a value made here accepts fractions such as -3.5.
Value number(const char *placeholder, const char *what, ParamRange range, const char *unit)
{
    return Value{placeholder, what, range, unit, {}};
}

// Shared by the hpf and lpf rows. v holds frequency, slope and type index in the order of those
// rows' values, so reordering the values there means changing the indices here.
bool crossover(const std::vector<double> &v, int ci, gcsx_param &w, dspctrlservice &s, bool high)
{
    paramfilter &f = w.chn[ci].filter[high ? kHpfIndex : kLpfIndex];
    // Replaces the whole filter, so nothing read from the amplifier survives in it. For "hpf 1 80
    // 4 linkwitz-riley", v is {80, 4, 2}: the slope 4 goes first, then the frequency 80, and the Q
    // comes from type index 2.
    f = paramfilter{float(v[1]), float(v[0]), limits::kCrossoverGain, crossoverQ(int(v[2])),
                    high ? limits::kHighPassType : limits::kLowPassType};
    return high ? s.SendHpf(ci) : s.SendLpf(ci);
}

// Built on the first call and constant from then on, which lets parse hand out a row's position
// and the later calls look it up again.
const std::vector<Setting> &settings()
{
    static const Value slope{"SLOPE", "slope", {0.0f, float(limits::kSlopes)}, "",
                             {},      true,    " (0 off, n = 6n dB/oct)"};
    static const Value type{"TYPE", "type", {}, "", {"butterworth", "bessel", "linkwitz-riley"}};
    static const std::vector<Setting> table = {
        {"master-volume",
         false,
         nullptr,
         {number("DB", "master volume", limits::kMasterVolume, "dB")},
         "",
         [](const auto &v, int, gcsx_param &w, dspctrlservice &s) {
             w.vol_output = float(v[0]);
             return s.SendMainVolume();
         }},
        {"mute",
         false,
         nullptr,
         {kOnOff},
         "all outputs",
         [](const auto &v, int, gcsx_param &w, dspctrlservice &s) {
             // Volume and mute are separate rows with separate members, but both go out through
             // SendMainVolume.
             w.on_output = v[0] == 0 ? 0.0f : 1.0f; // on: the outputs are off
             return s.SendMainVolume();
         }},
        {"source",
         false,
         nullptr,
         {Value{"high|low|bluetooth|optical|player",
                "source",
                {},
                "",
                {"high", "low", "bluetooth", "optical", "player"}}},
         "",
         [](const auto &v, int, gcsx_param &w, dspctrlservice &s) {
             // The index is stored as it is, so the order of the choices is the record's numbering
             // of sources. A new source inserted in the middle would shift the ones after it, here
             // and in unsupported.
             w.in_source = int(v[0]);
             return s.SendInSource();
         }},
        {"channel",
         true,
         "volume",
         {number("DB", "channel volume", limits::kChannelVolume, "dB")},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             w.chn[ci].volOut = float(v[0]);
             return s.SenOutChnVol(ci);
         }},
        {"channel",
         true,
         "mute",
         {Value{"on|off", "channel mute", {}, "", {"on", "off"}}},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             // The sense is reversed: muting "on" is index 0 and clears enable.
             w.chn[ci].enable = v[0] == 0 ? 0.0f : 1.0f;
             return s.SenOutChnVol(ci);
         }},
        {"channel",
         true,
         "phase",
         {Value{"0|180", "phase", {}, "", {"0", "180"}}},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             w.chn[ci].phase = v[0] == 0 ? 0.0f : 180.0f;
             return s.SenOutChnVol(ci);
         }},
        {"channel",
         true,
         "delay",
         {number("MS", "delay", limits::kDelay, "ms")},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             w.chn[ci].delay = float(v[0]);
             return s.SenOutChnVol(ci);
         }},
        {"eq",
         true,
         nullptr,
         {Value{"BAND", "band", {1.0f, float(kEqBands)}, "", {}, true}, kFrequency,
          number("GAIN", "gain", limits::kGain, "dB"), number("Q", "Q", limits::kQ, "")},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             // Bands are typed from 1 and stored from 0: band 1 is filter[0]. Just the frequency,
             // gain and Q are overwritten; the filter's other members keep what was read from the
             // amplifier.
             const int band = int(v[0]) - 1;
             paramfilter &f = w.chn[ci].filter[band];
             f.freq = float(v[1]);
             f.G = float(v[2]);
             f.Q = float(v[3]);
             return s.SendPeqFilter(ci, band);
         }},
        {"hpf",
         true,
         nullptr,
         {kFrequency, slope, type},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             return crossover(v, ci, w, s, true);
         }},
        {"lpf",
         true,
         nullptr,
         {kFrequency, slope, type},
         "",
         [](const auto &v, int ci, gcsx_param &w, dspctrlservice &s) {
             return crossover(v, ci, w, s, false);
         }},
    };
    return table;
}

// The words of a setting as the help and the messages show them.
QString words(const Setting &s)
{
    // The word order here is also the order parse expects: the channel volume row gives "channel N
    // volume DB", four words for four arguments.
    QStringList w{QLatin1String(s.name)};
    if (s.perChannel)
        w << QStringLiteral("N");
    if (s.field)
        w << QLatin1String(s.field);
    for (const Value &v : s.values)
        w << QLatin1String(v.placeholder);
    return w.join(QLatin1Char(' '));
}

// "volume, mute, phase or delay": the fields a channel setting has.
QString fieldsOf(const char *name)
{
    // The name must belong to at least one row with a field, because takeLast needs a non-empty
    // list.
    QStringList fields;
    for (const Setting &s : settings())
        if (s.field && qstrcmp(s.name, name) == 0)
            fields << QLatin1String(s.field);
    const QString last = fields.takeLast();
    return fields.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

namespace CtlSettings
{

// Works from the table alone, before the amplifier is read. *out is written just on success and
// *error just on failure.
bool parse(const QStringList &args, Parsed *out, QString *error)
{
    // value() gives an empty string when there are no arguments, which then ends as an unknown
    // setting.
    const QString name = args.value(0);
    const std::vector<Setting> &table = settings();
    const Setting *found = nullptr;
    bool nameKnown = false;
    for (const Setting &s : table) {
        if (name != QLatin1String(s.name))
            continue;
        // Several rows are called channel and differ by field, so a known name with no matching
        // field needs its own message.
        nameKnown = true;
        if (!s.field || args.value(2) == QLatin1String(s.field)) {
            found = &s;
            break;
        }
    }
    if (!nameKnown) {
        *error = QStringLiteral("unknown setting '%1' (see norva-ctl set --help)").arg(name);
        return false;
    }
    // With "channel 3" the field itself is missing; with "channel 3 bass" it is there but matches
    // no row.
    if (!found) {
        *error = args.size() < 3
                     ? QStringLiteral("set %1 needs N %2").arg(name, fieldsOf("channel"))
                     : QStringLiteral("channel setting '%1' is not %2")
                           .arg(args[2], fieldsOf("channel"));
        return false;
    }
    // Counting first makes the indexing below safe from running past the end. "channel 3 volume"
    // has three words against four expected, so expected[3], DB, is named as missing.
    const QStringList expected = words(*found).split(QLatin1Char(' '));
    if (args.size() < expected.size()) {
        *error = QStringLiteral("set %1: %2 is missing").arg(words(*found), expected[args.size()]);
        return false;
    }
    if (args.size() > expected.size()) {
        *error = QStringLiteral("set %1: '%2' is one word too many")
                     .arg(words(*found), args[expected.size()]);
        return false;
    }
    Parsed p;
    // The row's position in the table, not a pointer; unsupported and apply index settings() with
    // it.
    p.setting = int(found - table.data());
    int next = 1;
    if (found->perChannel) {
        int ch = 0;
        // Tests against the record's fixed number of channels; how many outputs the connected
        // model has is left to unsupported.
        if (!parseInt(args[1], 1, kChannels, &ch)) {
            *error = QStringLiteral("channel '%1' is not 1 to %2").arg(args[1]).arg(kChannels);
            return false;
        }
        p.channel = ch - 1;
        // Index of the first value: 1 for "source high", 2 for "eq 1 ...", 3 for "channel 1 delay
        // ...".
        next = found->field ? 3 : 2;
    }
    for (const Value &v : found->values) {
        double value = 0;
        const QString &text = args[next++];
        if (!v.parse(text, &value)) {
            *error =
                QStringLiteral("%1 '%2' is not %3").arg(QLatin1String(v.what), text, v.allowed());
            return false;
        }
        // Pushed in table order, which is the order the row's apply function reads them in.
        p.values.push_back(value);
    }
    *out = p;
    return true;
}

// Needs a Parsed that parse filled in, and a model already known, since both the output count and
// the inputs are asked of it.
QString unsupported(const Parsed &p)
{
    // The stored channel counts from 0: with 6 outputs, index 5 passes and index 6 is refused as
    // channel 7.
    if (p.channel >= derivedOutputCount())
        return QStringLiteral("channel %1: this amplifier has %2 outputs")
            .arg(p.channel + 1)
            .arg(derivedOutputCount());
    const Setting &s = settings()[size_t(p.setting)];
    if (qstrcmp(s.name, "source") == 0) {
        // 3 and 4 are the positions of optical and player in the source row's choices.
        const int source = int(p.values[0]);
        if ((source == 3 && !hasOpticalInput()) || (source == 4 && !hasPlayerInput()))
            return QStringLiteral("this amplifier has no %1 input")
                .arg(QLatin1String(s.values[0].choices[size_t(source)]));
    }
    return QString();
}

// The default setting of -1 would index outside the table, so p must come from a successful parse.
// The result is that of the send; the record is already changed when it fails.
bool apply(const Parsed &p, gcsx_param &w, dspctrlservice &service)
{
    return settings()[size_t(p.setting)].apply(p.values, p.channel, w, service);
}

QString usage()
{
    QString text = QStringLiteral("usage: norva-ctl set WHAT VALUE...\n");
    for (const Setting &s : settings()) {
        QStringList notes;
        // A lone choice is skipped because its placeholder already spells out the words. When a
        // setting has several values, each range is prefixed with its name to tell them apart.
        for (const Value &v : s.values)
            if (v.choices.empty() || s.values.size() > 1)
                notes << (s.values.size() > 1 ? QLatin1String(v.what) + QLatin1Char(' ')
                                              : QString()) +
                             v.allowed() + QLatin1String(v.note);
        if (*s.note)
            notes << QLatin1String(s.note);
        // The notes beside the words, wrapped to an 80-column terminal.
        QString line = QStringLiteral("  ") + words(s);
        const QStringList noteWords = notes.join(QStringLiteral(", ")).split(QLatin1Char(' '));
        for (const QString &w : noteWords) {
            // Splitting an empty note gives one empty word, which would otherwise pad the line for
            // nothing.
            if (w.isEmpty())
                continue;
            // The first note word starts at column 32. A continuation line is 32 spaces plus a
            // word, so it is longer than 32 and does not come back to this branch.
            if (line.size() < 32) {
                line = line.leftJustified(32) + w;
            } else if (line.size() + 1 + w.size() > 80) {
                text += line + QLatin1Char('\n');
                line = QString(32, QLatin1Char(' ')) + w;
            } else {
                line += QLatin1Char(' ') + w;
            }
        }
        text += line + QLatin1Char('\n');
    }
    text += QStringLiteral("Each reads the amplifier first and sends exactly one command.\n");
    return text;
}

} // namespace CtlSettings
