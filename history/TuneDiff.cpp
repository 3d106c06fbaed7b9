/*
 * Compares two tune states and turns what differs into a list of TuneChange entries, each with
 * display text and the command that carries it. tuneChanges looks at the master values first,
 * hands the outputs one by one to channelChanges, then compares the sub and microphone record,
 * links and bridges, while a Builder collects the entries in that order. Float fields are compared
 * by their bits, so a difference too small to show in the rounded text still makes an entry. Both
 * states are only read.
 */
#include "TuneDiff.h"

#include "LanguageManager.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

const QChar kMinus(0x2212);
const QString kArrow = QStringLiteral(" \u2192 ");

// Bit comparison lets a NaN equal the same NaN, which == would report as changed at every
// comparison; in return 0.0 and -0.0 count as different.
bool same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

QString signedNumber(double v, int decimals)
{
    if (!std::isfinite(v))
        return QStringLiteral("?");
    QString t = QString::number(std::fabs(v), 'f', decimals);
    // The sign is judged after rounding: with one decimal, -0.04 gives the digits "0.0" and so
    // reads "+0.0", while -0.06 reads "−0.1".
    if (v < 0 && t != QString::number(0.0, 'f', decimals))
        return kMinus + t;
    return QLatin1Char('+') + t;
}

QString number(double v, int decimals)
{
    if (!std::isfinite(v))
        return QStringLiteral("?");
    QString t = QString::number(v, 'f', decimals);
    if (t.startsWith(QLatin1Char('-')))
        t.replace(0, 1, kMinus);
    return t;
}

QString db(float v)
{
    return number(v, 1) + QStringLiteral(" dB");
}

QString hz(float f)
{
    // Whole frequencies and those from 100 Hz up get no decimals: 80 reads "80 Hz", 62.5 reads
    // "62.5 Hz" and 440.3 reads "440 Hz".
    const bool whole = std::isfinite(f) && f == std::round(f);
    return number(f, whole || f >= 100.0f ? 0 : 1) + QStringLiteral(" Hz");
}

QString onOff(bool on)
{
    return sharedText(on ? "norva.diff.on" : "norva.diff.off");
}

QString ch(int c)
{
    return sharedText("norva.ch").arg(c + 1);
}

// The position is the source number. channelChanges counts on 0 and 1 being the analog sets in
// `in` and 2 to 4 the digital ones in `in2`, so the order must stay.
const char *const kSources[] = {"norva.diff.highLevel", "norva.diff.lowLevel",
                                "norva.diff.bluetooth", "norva.diff.optical", "norva.diff.player"};

QString sourceName(int s)
{
    return s >= 0 && s < 5 ? sharedText(kSources[s]) : sharedText("norva.diff.source").arg(s);
}

QString band(const paramfilter &f, bool withQ)
{
    QString t = hz(f.freq) + QLatin1Char(' ') + signedNumber(f.G, 1) + QStringLiteral(" dB");
    if (withQ)
        t += QStringLiteral(" Q ") + number(f.Q, 2);
    // A negated test, so that a NaN enable counts as off, like 0.
    if (!(f.enable > 0.0f))
        t += QLatin1Char(' ') + sharedText("norva.diff.bandOff");
    return t;
}

QString crossover(const paramfilter &f)
{
    // Here `enable` holds the slope in steps of 6 dB/oct rather than a flag: 4 reads as 24 dB/oct,
    // and what rounds to 0 is off. A non-finite value is caught first because clamp lets NaN
    // through and lround has no defined result for it.
    const int slope =
        std::isfinite(f.enable) ? int(std::lround(std::clamp(f.enable, 0.0f, 8.0f))) : 0;
    if (slope == 0)
        return sharedText("norva.diff.crossoverOff").arg(hz(f.freq));
    static const char *const types[] = {"Butterworth", "Bessel", "Linkwitz-Riley"};
    const int type = std::clamp(crossoverType(f.Q), 0, 2);
    return hz(f.freq) + QStringLiteral(" %1 dB/oct ").arg(6 * slope) + QLatin1String(types[type]);
}

QString group(int32_t g)
{
    return g > 0 ? QString::number(g) : sharedText("norva.diff.none");
}

struct Builder {
    std::vector<TuneChange> out;

    // The reference points into the vector and holds only until the next add, so callers fill in
    // channel, index, source and volume at once.
    TuneChange &add(TuneChange::Send send, QString what, QString before, QString after)
    {
        TuneChange c;
        c.send = send;
        c.what = std::move(what);
        c.before = std::move(before);
        c.after = std::move(after);
        out.push_back(std::move(c));
        return out.back();
    }
};

// Gives the sender its loudness hint. A non-finite value on either side gives 0, and so does a
// step between 0.0 and -0.0, which same() tells apart.
int direction(float before, float after)
{
    if (!std::isfinite(before) || !std::isfinite(after) || before == after)
        return 0;
    return after > before ? 1 : -1;
}

void channelChanges(Builder &b, int c, const gcsx_chn &x, const gcsx_chn &y)
{
    using S = TuneChange::Send;
    // Volume, mute, delay, phase and EQ bypass of an output share the OutChnVol command, so
    // changing three of them makes three entries but one packet.
    auto out = [&](const QString &what, const QString &before, const QString &after, int vol) {
        TuneChange &t = b.add(S::OutChnVol, ch(c) + QLatin1Char(' ') + what, before, after);
        t.channel = c;
        t.volume = vol;
    };
    if (!same(x.volOut, y.volOut))
        out(sharedText("norva.diff.volume"), db(x.volOut), db(y.volOut),
            direction(x.volOut, y.volOut));
    // The text speaks of mute while the field stores enable, so it is inverted: enable going from
    // 1 to 0 reads as mute off to on and counts as lowering.
    if (!same(x.enable, y.enable))
        out(sharedText("norva.diff.mute"), onOff(!(x.enable > 0.0f)), onOff(!(y.enable > 0.0f)),
            y.enable > 0.0f ? 1 : -1);
    if (!same(x.delay, y.delay))
        out(sharedText("norva.diff.delay"), number(x.delay, 2) + QStringLiteral(" ms"),
            number(y.delay, 2) + QStringLiteral(" ms"), 0);
    if (!same(x.phase, y.phase))
        out(sharedText("norva.diff.phase"), number(x.phase, 0) + QChar(0xB0),
            number(y.phase, 0) + QChar(0xB0), 0);
    if (!same(x.eq_bypass, y.eq_bypass))
        out(sharedText("norva.diff.eqBypass"), onOff(x.eq_bypass > 0.0f), onOff(y.eq_bypass > 0.0f),
            0);

    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < kAnalogInputs; ++i) {
            const QString input =
                sharedText("norva.diff.input").arg(ch(c), sourceName(s)).arg(i + 1);
            if (!same(x.in[s].InLevels[i], y.in[s].InLevels[i])) {
                TuneChange &t = b.add(S::InLevel, sharedText("norva.diff.level").arg(input),
                                      db(x.in[s].InLevels[i]), db(y.in[s].InLevels[i]));
                t.channel = c;
                t.index = i;
                t.source = s;
            }
            // One command carries the enables of a whole source set, so the entry needs no index;
            // the input number appears only in the text.
            if (!same(x.in[s].InEnables[i], y.in[s].InEnables[i])) {
                TuneChange &t = b.add(S::InEnables, input, onOff(x.in[s].InEnables[i] > 0.0f),
                                      onOff(y.in[s].InEnables[i] > 0.0f));
                t.channel = c;
                t.source = s;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        // k counts the digital sources from 0. Optical right is k 1 and side 1, giving source 3
        // and index 8 + 2 + 1 = 11; TuneSender::revert goes back with source - 2 and the low bit
        // of the index.
        const int s = k + 2;
        const gcsx_in2 &p = x.in2[k], &q = y.in2[k];
        for (int side = 0; side < 2; ++side) {
            const QString input =
                QStringLiteral("%1 %2 %3")
                    .arg(ch(c), sourceName(s),
                         sharedText(side ? "norva.diff.right" : "norva.diff.left"));
            const float pl = side ? p.levelR : p.levelL, ql = side ? q.levelR : q.levelL;
            const float pe = side ? p.enableR : p.enableL, qe = side ? q.enableR : q.enableL;
            if (!same(pl, ql)) {
                TuneChange &t =
                    b.add(S::InLevel, sharedText("norva.diff.level").arg(input), db(pl), db(ql));
                t.channel = c;
                t.index = 8 + 2 * k + side; // how the router numbers the digital pairs
                t.source = s;
            }
            if (!same(pe, qe)) {
                TuneChange &t = b.add(S::InEnables, input, onOff(pe > 0.0f), onOff(qe > 0.0f));
                t.channel = c;
                t.source = s;
            }
        }
    }
    // The two name fields are reverted as a pair, so a difference in either one makes a single
    // entry.
    if (x.name_type != y.name_type || x.name_ext != y.name_ext) {
        TuneChange &t = b.add(S::NameId, sharedText("norva.diff.speakerPosition").arg(ch(c)),
                              QString::number(x.name_type), QString::number(y.name_type));
        t.channel = c;
    }
    // A filter is compared whole, so frequency, gain and Q changing together make one entry. Slots
    // below kEqBands are EQ bands, kHpfIndex is the high pass and what remains is the low pass.
    for (int f = 0; f < kFilters; ++f) {
        const paramfilter &p = x.filter[f], &q = y.filter[f];
        if (std::memcmp(&p, &q, sizeof p) == 0)
            continue;
        TuneChange *t;
        if (f < kEqBands) {
            // Q is written on both sides or on neither, so a band that was only boosted shows just
            // its frequency and gain.
            const bool withQ = !same(p.Q, q.Q);
            t = &b.add(S::Peq, sharedText("norva.diff.band").arg(ch(c)).arg(f + 1), band(p, withQ),
                       band(q, withQ));
        } else {
            t = &b.add(f == kHpfIndex ? S::Hpf : S::Lpf,
                       sharedText(f == kHpfIndex ? "norva.diff.highPass" : "norva.diff.lowPass")
                           .arg(ch(c)),
                       crossover(p), crossover(q));
        }
        t->channel = c;
        t->index = f;
    }
}

} // namespace

QString TuneChange::line() const
{
    return what + QStringLiteral(": ") + before + kArrow + after;
}

QString TuneChange::line(const QString &beforeName, const QString &afterName) const
{
    return what + QStringLiteral(": ") + beforeName + QLatin1Char(' ') + before +
           QStringLiteral(", ") + afterName + QLatin1Char(' ') + after;
}

std::vector<TuneChange> tuneChanges(const TuneState &before, const TuneState &after,
                                    TuneScope scope, int outputs)
{
    using S = TuneChange::Send;
    Builder b;
    const gcsx_param &x = before.param, &y = after.param;
    if (scope == TuneScope::Whole) {
        if (!same(x.vol_output, y.vol_output))
            b.add(S::MainVolume, sharedText("norva.diff.masterVolume"), db(x.vol_output),
                  db(y.vol_output))
                .volume = direction(x.vol_output, y.vol_output);
        // Zero means muted here. The entry shares MainVolume with the volume above, and the sender
        // lets the falling hint win, so muting while raising the volume still goes out among the
        // first commands.
        if (!same(x.on_output, y.on_output))
            b.add(S::MainVolume, sharedText("norva.diff.masterMute"), onOff(x.on_output == 0.0f),
                  onOff(y.on_output == 0.0f))
                .volume = y.on_output == 0.0f ? -1 : 1;
        if (!same(x.vol_input, y.vol_input))
            b.add(S::InMainVolume, sharedText("norva.diff.inputVolume"), db(x.vol_input),
                  db(y.vol_input))
                .volume = direction(x.vol_input, y.vol_input);
        if (!same(x.on_input, y.on_input))
            b.add(S::InMainVolume, sharedText("norva.diff.inputMute"), onOff(x.on_input == 0.0f),
                  onOff(y.on_input == 0.0f))
                .volume = y.on_input == 0.0f ? -1 : 1;
        if (x.in_source != y.in_source)
            b.add(S::Source, sharedText("norva.diff.sourceSet"), sourceName(x.in_source),
                  sourceName(y.in_source));
        if (x.remote_ms != y.remote_ms)
            b.add(S::RemoteMs, sharedText("norva.diff.remoteTime"),
                  QStringLiteral("%1 ms").arg(x.remote_ms),
                  QStringLiteral("%1 ms").arg(y.remote_ms));
    }
    // Keeps the count within the arrays: a negative one compares no outputs, and one above
    // kChannels compares them all.
    const int n = std::clamp(outputs, 0, kChannels);
    for (int c = 0; c < n; ++c)
        channelChanges(b, c, x.chn[c], y.chn[c]);
    if (scope == TuneScope::Scene)
        return b.out;

    const gcsx_subinfo &p = before.subinfo, &q = after.subinfo;
    // One side having the record is enough; its fields are then compared with whatever the other
    // side holds.
    if (p.present || q.present) {
        if (!same(p.sub_on, q.sub_on))
            b.add(S::SubRecord, sharedText("norva.diff.sub"), onOff(p.sub_on > 0.0f),
                  onOff(q.sub_on > 0.0f));
        if (p.sub_source != q.sub_source)
            b.add(S::SubRecord, sharedText("norva.diff.subSource"), QString::number(p.sub_source),
                  QString::number(q.sub_source));
        if (!same(p.sub_gain, q.sub_gain))
            b.add(S::SubRecord, sharedText("norva.diff.subGain"), number(p.sub_gain, 2),
                  number(q.sub_gain, 2));
        // Pairs each text with a member pointer, so one loop serves the four float settings that
        // share MicConf.
        const struct {
            const char *name;
            float gcsx_subinfo::*field;
        } mic[] = {{"norva.diff.micVolume", &gcsx_subinfo::mic_vol},
                   {"norva.diff.micEcho", &gcsx_subinfo::mic_echo},
                   {"norva.diff.micTreble", &gcsx_subinfo::mic_treble},
                   {"norva.diff.micBass", &gcsx_subinfo::mic_bass}};
        if (p.mic_on != q.mic_on)
            b.add(S::MicConf, sharedText("norva.diff.microphone"), onOff(p.mic_on != 0),
                  onOff(q.mic_on != 0));
        for (const auto &m : mic)
            if (!same(p.*m.field, q.*m.field))
                b.add(S::MicConf, sharedText(m.name), number(p.*m.field, 1), number(q.*m.field, 1));
        for (int i = 0; i < kMicBands; ++i) {
            if (std::memcmp(&p.mic_eq[i], &q.mic_eq[i], sizeof p.mic_eq[i]) == 0)
                continue;
            const bool withQ = !same(p.mic_eq[i].Q, q.mic_eq[i].Q);
            b.add(S::MicEq, sharedText("norva.diff.micBand").arg(i + 1), band(p.mic_eq[i], withQ),
                  band(q.mic_eq[i], withQ))
                .index = i;
        }
    }
    // Links and bridges are listed with Send::None, so they can name an undo step although the
    // sender skips them.
    for (int c = 0; c < n; ++c) {
        if (before.linkX[c] != after.linkX[c])
            b.add(S::None, sharedText("norva.diff.linkX").arg(ch(c)), group(before.linkX[c]),
                  group(after.linkX[c]))
                .channel = c;
        if (before.linkEQ[c] != after.linkEQ[c])
            b.add(S::None, sharedText("norva.diff.linkEq").arg(ch(c)), group(before.linkEQ[c]),
                  group(after.linkEQ[c]))
                .channel = c;
        if (before.btlPair[c] != after.btlPair[c])
            b.add(S::None, sharedText("norva.diff.bridge").arg(ch(c)), onOff(before.btlPair[c] > 0),
                  onOff(after.btlPair[c] > 0))
                .channel = c;
    }
    return b.out;
}

// The count includes entries that have no command, and the first one follows the order of
// tuneChanges: a master volume change is named ahead of an output's delay.
QString tuneStepText(const std::vector<TuneChange> &changes)
{
    if (changes.empty())
        return sharedText("norva.diff.noChange");
    if (changes.size() == 1)
        return changes.front().line();
    return sharedText("norva.diff.changes").arg(changes.size()).arg(changes.front().line());
}
