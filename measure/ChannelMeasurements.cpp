/*
 * Keeps a raw curve, its smoothed copy, a target and a level for each output, and mirrors them to
 * QSettings. A setter that succeeds updates what depends on it, raises the generation and saves;
 * smoothing is redone from the raw curve, so changing it repeatedly loses nothing. restore feeds
 * the stored entries back through setTarget and load with saving held off.
 */
#include "ChannelMeasurements.h"

#include "EqMatch.h"
#include "MeasuredThrough.h"
#include "TargetCurve.h"

#include <QSettings>

namespace
{

QString key(int ch, const char *what)
{
    // Settings count channels from 1: channel 0 is stored under "measurements/ch1/".
    return QStringLiteral("measurements/ch%1/%2").arg(ch + 1).arg(QLatin1String(what));
}

} // namespace

ChannelMeasurements::ChannelMeasurements()
{
    for (ChannelMeasurement &c : m_channels)
        TargetCurve::builtIn(c.targetName, &c.target);
}

bool ChannelMeasurements::load(int ch, const QString &path, QString *error)
{
    if (!valid(ch))
        return false;
    // Read into a local first, so a file that fails leaves the channel's present measurement as it
    // was.
    Measurement m;
    QStringList notes;
    if (!MeasuredThrough::readSpeaker(path, &m, error, &notes))
        return false;
    ChannelMeasurement &c = m_channels[size_t(ch)];
    c.path = path;
    c.notes = notes;
    c.raw = std::move(m);
    c.smoothed = smoothed(c.raw, c.smoothing);
    ++m_generation;
    save(ch);
    return true;
}

void ChannelMeasurements::clear(int ch)
{
    if (!valid(ch))
        return;
    ChannelMeasurement &c = m_channels[size_t(ch)];
    // Smoothing, target and level stay in memory for the next measurement, but the empty path
    // makes save drop the channel's whole settings group.
    c.path.clear();
    c.raw = Measurement();
    c.smoothed = Measurement();
    ++m_generation;
    save(ch);
}

void ChannelMeasurements::setSmoothing(int ch, Smoothing s)
{
    if (!valid(ch))
        return;
    ChannelMeasurement &c = m_channels[size_t(ch)];
    c.smoothing = s;
    c.smoothed = smoothed(c.raw, s);
    ++m_generation;
    save(ch);
}

bool ChannelMeasurements::setTarget(int ch, const QString &nameOrPath, QString *error)
{
    if (!valid(ch))
        return false;
    Measurement t;
    if (!TargetCurve::load(nameOrPath, &t, error))
        return false;
    ChannelMeasurement &c = m_channels[size_t(ch)];
    c.targetName = nameOrPath;
    c.target = std::move(t);
    ++m_generation;
    save(ch);
    return true;
}

void ChannelMeasurements::setLevel(int ch, double level)
{
    if (!valid(ch))
        return;
    m_channels[size_t(ch)].level = level;
    ++m_generation;
    save(ch);
}

bool ChannelMeasurements::range(int ch, const gcsx_chn &channel, MatchRange *out) const
{
    if (!has(ch))
        return false;
    const ChannelMeasurement &c = m_channels[size_t(ch)];
    MatchOptions o;
    o.level = c.level;
    return EqMatch::range(c.smoothed, c.target, channel, o, out);
}

void ChannelMeasurements::save(int ch) const
{
    // During restore, setTarget gets here before the path is set; without this return the branch
    // for an empty path would delete the very entries being read.
    if (m_restoring)
        return;
    const ChannelMeasurement &c = m_channels[size_t(ch)];
    QSettings s;
    // A target or level set before a measurement exists is held only in memory, until a successful
    // load saves everything together.
    if (c.path.isEmpty()) {
        s.remove(QStringLiteral("measurements/ch%1").arg(ch + 1));
        return;
    }
    s.setValue(key(ch, "path"), c.path);
    s.setValue(key(ch, "smoothing"), c.smoothing.name());
    s.setValue(key(ch, "target"), c.targetName);
    // NaN is stored as a missing key, which restore turns back into NaN.
    if (std::isfinite(c.level))
        s.setValue(key(ch, "level"), c.level);
    else
        s.remove(key(ch, "level"));
}

void ChannelMeasurements::restore()
{
    QSettings s;
    m_restoring = true;
    for (int ch = 0; ch < kChannels; ++ch) {
        const QString path = s.value(key(ch, "path")).toString();
        if (path.isEmpty())
            continue;
        ChannelMeasurement &c = m_channels[size_t(ch)];
        Smoothing sm;
        if (Smoothing::parse(s.value(key(ch, "smoothing")).toString(), &sm))
            c.smoothing = sm;
        const QString target = s.value(key(ch, "target")).toString();
        QString error;
        // A target that no longer reads is kept by name; the channel aims at flat meanwhile.
        if (!target.isEmpty() && !setTarget(ch, target, &error))
            c.targetName = target;
        bool ok = false;
        const double level = s.value(key(ch, "level")).toDouble(&ok);
        c.level = ok && std::isfinite(level) ? level : std::nan("");
        // Set ahead of load so it survives a failed read; a later save then keeps the entry
        // instead of removing it.
        c.path = path;
        load(ch, path, &error); // not reported at start; the channel simply shows none
    }
    m_restoring = false;
    ++m_generation;
}
