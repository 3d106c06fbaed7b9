// The measurement and target each output channel carries: the file, how it is smoothed, the
// target curve and its level. Remembered for the session and, by file path, in the user
// settings. No widgets: the graph draws from it and the match reads it.
#pragma once

#include "EqMatch.h"
#include "Measurement.h"
#include "Smoothing.h"
#include "gcsx_param.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cmath>

struct ChannelMeasurement {
    QString path; // empty: none
    Measurement raw;
    QStringList notes; // what the reader left out ("2 points under 1 Hz skipped")
    Measurement smoothed;
    Smoothing smoothing{Smoothing::kVariable};
    QString targetName = QStringLiteral("flat"); // a built-in name or a file path
    Measurement target;
    double level = std::nan(""); // NaN: the measurement's mean over the match range
};

class ChannelMeasurements
{
public:
    ChannelMeasurements();

    bool has(int ch) const { return valid(ch) && !m_channels[size_t(ch)].raw.empty(); }
    const ChannelMeasurement &at(int ch) const { return m_channels[size_t(valid(ch) ? ch : 0)]; }

    bool load(int ch, const QString &path, QString *error);
    void clear(int ch);
    void setSmoothing(int ch, Smoothing s);
    bool setTarget(int ch, const QString &nameOrPath, QString *error);
    void setLevel(int ch, double level);

    // The match range and the level the target sits at for this channel as it is now.
    bool range(int ch, const gcsx_chn &channel, MatchRange *out) const;

    // The measurements the user settings name, loaded again. A file that no longer reads keeps
    // its settings (it may come back, on a drive plugged in again): the channel shows nothing.
    void restore();
    // Bumped on every change, so a view knows when to draw again.
    int generation() const { return m_generation; }

private:
    static bool valid(int ch) { return ch >= 0 && ch < kChannels; }
    void save(int ch) const;
    bool m_restoring = false;

    std::array<ChannelMeasurement, kChannels> m_channels;
    int m_generation = 0;
};
