/*
 * Checks an amplifier scene or a single channel against the allowed values and describes the first
 * value that breaks them. checkScene and checkChannel each start a fresh Checker and pass it
 * through checkChannelInto, which goes on to the EQ bands and the two crossovers. Control runs on
 * short circuits: a failed check returns false, which ends its chain, and the problem recorded in
 * the Checker stops the steps after it. Nothing is corrected or clamped.
 */
#include "ParamLimits.h"

#include <cmath>

namespace
{

QString number(float v)
{
    // Seven significant digits hide float rounding: 0.1f prints as 0.1, not 0.1000000015. Both
    // infinities give the same word.
    return std::isfinite(v)
               ? QString::number(double(v), 'g', 7)
               : (std::isnan(v) ? QStringLiteral("not a number") : QStringLiteral("infinite"));
}

QString rangeText(ParamRange r, const char *unit)
{
    QString t = QStringLiteral("%1 to %2").arg(double(r.min)).arg(double(r.max));
    // An empty unit, as Q has, leaves no trailing space; the pointer itself must not be null.
    if (*unit)
        t += QLatin1Char(' ') + QLatin1String(unit);
    return t;
}

// Collects the first problem; later checks are skipped once one is found.
struct Checker {
    ParamProblem problem;
    // Copied into the problem on failure, so it must be set before the first check; -1 makes
    // ParamProblem::text leave the channel out.
    int channel = -1;

    // Returns false in every case, so a check can be written as "condition || fail(...)" and yield
    // its own result.
    bool fail(const QString &field, float v, const QString &allowed)
    {
        if (problem.ok()) {
            problem.channel = channel;
            problem.field = field;
            problem.value = number(v);
            problem.allowed = allowed;
        }
        return false;
    }
    bool range(const QString &field, float v, ParamRange r, const char *unit)
    {
        return r.holds(v) || fail(field, v, rangeText(r, unit));
    }
    bool oneOf(const QString &field, float v, float a, float b)
    {
        return v == a || v == b ||
               fail(field, v, QStringLiteral("%1 or %2").arg(double(a)).arg(double(b)));
    }
    bool exactly(const QString &field, float v, float a)
    {
        return v == a || fail(field, v, QString::number(double(a)));
    }
    bool sw(const QString &field, float v) { return oneOf(field, v, 0.0f, 1.0f); }
    bool wholeNumber(const QString &field, float v, int min, int max)
    {
        // 2.5 fails because trunc gives 2, and NaN fails every comparison. The bounds also keep
        // infinity out, which trunc alone would let through.
        return (v >= float(min) && v <= float(max) && v == std::trunc(v)) ||
               fail(field, v, QStringLiteral("a whole number %1 to %2").arg(min).arg(max));
    }
};

const char *const kSetNames[2] = {"high level", "low level"};
const char *const kDigitalNames[3] = {"Bluetooth", "optical", "player"};

void checkBand(Checker &c, const paramfilter &f, int band)
{
    const QString name = QStringLiteral("band %1 ").arg(band + 1);
    // The && chain stops at the first bad value, so one band reports one problem. An EQ band must
    // have type 0; the crossovers carry other type codes.
    c.sw(name + QStringLiteral("switch"), f.enable) &&
        c.range(name + QStringLiteral("frequency"), f.freq, limits::kFrequency, "Hz") &&
        c.range(name + QStringLiteral("gain"), f.G, limits::kGain, "dB") &&
        c.range(name + QStringLiteral("Q"), f.Q, limits::kQ, "") &&
        c.exactly(name + QStringLiteral("type"), f.type, 0.0f);
}

void checkCrossover(Checker &c, const paramfilter &f, bool high)
{
    const QString name = high ? QStringLiteral("high-pass ") : QStringLiteral("low-pass ");
    // In a crossover slot the enable field holds the slope number, not a switch, and gain and
    // filter type are fixed; only the type code tells high-pass from low-pass.
    if (!c.wholeNumber(name + QStringLiteral("slope"), f.enable, 0, limits::kSlopes) ||
        !c.range(name + QStringLiteral("frequency"), f.freq, limits::kFrequency, "Hz") ||
        !c.exactly(name + QStringLiteral("gain"), f.G, limits::kCrossoverGain) ||
        !c.exactly(name + QStringLiteral("filter type"), f.type,
                   high ? limits::kHighPassType : limits::kLowPassType))
        return;
    // Only the three codes the type list writes: the amplifier may read Q as it stands.
    for (int t = 0; t < limits::kCrossoverTypes; ++t)
        if (std::fabs(f.Q - crossoverQ(t)) < 1e-5f)
            return;
    c.fail(name + QStringLiteral("type (Q)"), f.Q,
           QStringLiteral("%1, %2 or %3")
               .arg(double(crossoverQ(0)), 0, 'g', 8)
               .arg(double(crossoverQ(1)), 0, 'g', 8)
               .arg(double(crossoverQ(2)), 0, 'g', 8));
}

void checkChannelInto(Checker &c, const gcsx_chn &ch, int channel)
{
    c.channel = channel;
    if (!c.range(QStringLiteral("volume"), ch.volOut, limits::kChannelVolume, "dB") ||
        !c.range(QStringLiteral("delay"), ch.delay, limits::kDelay, "ms") ||
        !c.oneOf(QStringLiteral("phase"), ch.phase, 0.0f, 180.0f) ||
        !c.sw(QStringLiteral("mute switch"), ch.enable) ||
        !c.sw(QStringLiteral("EQ bypass"), ch.eq_bypass))
        return;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < kAnalogInputs; ++i) {
            const QString in =
                QStringLiteral("%1 input %2 ").arg(QLatin1String(kSetNames[s])).arg(i + 1);
            if (!c.range(in + QStringLiteral("level"), ch.in[s].InLevels[i], limits::kInputLevel,
                         "dB") ||
                !c.sw(in + QStringLiteral("switch"), ch.in[s].InEnables[i]))
                return;
        }
    for (int d = 0; d < 3; ++d) {
        const gcsx_in2 &in = ch.in2[d];
        const QString name = QLatin1String(kDigitalNames[d]);
        if (!c.range(name + QStringLiteral(" left level"), in.levelL, limits::kInputLevel, "dB") ||
            !c.range(name + QStringLiteral(" right level"), in.levelR, limits::kInputLevel, "dB") ||
            !c.sw(name + QStringLiteral(" left switch"), in.enableL) ||
            !c.sw(name + QStringLiteral(" right switch"), in.enableR))
            return;
    }
    // Checked as an integer, since name_type may be used as an index; the float conversion serves
    // only the message.
    if (ch.name_type < 0 || ch.name_type >= kSpeakerPositions) {
        c.fail(QStringLiteral("speaker position"), float(ch.name_type),
               QStringLiteral("0 to %1").arg(kSpeakerPositions - 1));
        return;
    }
    // checkBand returns nothing, so the recorded problem is what ends this loop and skips the
    // crossovers.
    for (int b = 0; b < kEqBands && c.problem.ok(); ++b)
        checkBand(c, ch.filter[b], b);
    if (c.problem.ok())
        checkCrossover(c, ch.filter[kHpfIndex], true);
    if (c.problem.ok())
        checkCrossover(c, ch.filter[kLpfIndex], false);
}

} // namespace

QString ParamProblem::text() const
{
    // Channels count from 0 inside and from 1 in the text: channel 2 with phase 90 reads "channel
    // 3, phase is 90 (allowed: 0 or 180)".
    const QString where =
        channel >= 0 ? QStringLiteral("channel %1, ").arg(channel + 1) : QString();
    return QStringLiteral("%1%2 is %3 (allowed: %4)").arg(where, field, value, allowed);
}

ParamProblem checkScene(const gcsx_scene &s)
{
    Checker c;
    // Covers all kChannels entries, in use or not, and stops after the first channel with a
    // problem. A scene without one returns the untouched default, whose ok() is true.
    for (int ci = 0; ci < kChannels && c.problem.ok(); ++ci)
        checkChannelInto(c, s.chn[ci], ci);
    return c.problem;
}

ParamProblem checkChannel(const gcsx_chn &ch, int ci)
{
    Checker c;
    checkChannelInto(c, ch, ci);
    return c.problem;
}
