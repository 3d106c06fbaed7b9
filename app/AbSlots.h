// The two tunes an installer flips between by ear. Each slot holds a whole tune; the one
// playing takes the edits made while it plays (it is saved before a switch away), so A and B
// are two live versions, not two snapshots. Kept in the user settings per amplifier model,
// so they survive a restart.
#pragma once

#include "TuneState.h"

#include <QString>
#include <optional>

class AbSlots
{
public:
    enum Slot { None = -1, A = 0, B = 1 };

    // Loads the slots kept for this model ("" for none yet: nothing is kept).
    void setModel(const QString &model);
    QString model() const { return m_model; }

    bool has(Slot s) const { return s != None && m_tunes[s].has_value(); }
    const TuneState &tune(Slot s) const { return *m_tunes[s]; }
    Slot playing() const { return m_playing; }

    // Keeps `tune` in slot `s`, which becomes the one playing.
    void store(Slot s, const TuneState &tune);
    // Saves `current` into the slot playing and returns the other one to play, or None when
    // there is nothing stored to switch to.
    Slot switchFrom(const TuneState &current);
    void setPlaying(Slot s);

    static QString name(Slot s)
    {
        return s == A ? QStringLiteral("A") : s == B ? QStringLiteral("B") : QString();
    }

private:
    void save() const;

    QString m_model;
    std::optional<TuneState> m_tunes[2];
    Slot m_playing = None;
};
