/*
 * Keeps two tunes for one model in memory and writes both, with the mark of the one playing, to
 * that model's settings group after each change. A switch takes two calls: switchFrom saves the
 * current tune and only returns the other slot, and setPlaying then moves the mark.
 */
#include "AbSlots.h"

#include <QSettings>

namespace
{

QString groupOf(const QString &model)
{
    return QStringLiteral("ab/") + model;
}

} // namespace

void AbSlots::setModel(const QString &model)
{
    m_model = model;
    m_tunes[0].reset();
    m_tunes[1].reset();
    m_playing = None;
    if (model.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(groupOf(model));
    for (Slot s : {A, B}) {
        TuneState t;
        // A value of another size (an older layout, a damaged file) is no tune: left empty.
        if (TuneState::fromBytes(settings.value(name(s)).toByteArray(), &t))
            m_tunes[s] = t;
    }
    const QString playing = settings.value(QStringLiteral("playing")).toString();
    // The mark counts only if its slot loaded: a stored "B" whose tune was not readable gives
    // None.
    m_playing = playing == name(A) && has(A) ? A : playing == name(B) && has(B) ? B : None;
}

void AbSlots::store(Slot s, const TuneState &tune)
{
    if (s == None)
        return;
    m_tunes[s] = tune;
    m_playing = s;
    save();
}

AbSlots::Slot AbSlots::switchFrom(const TuneState &current)
{
    if (m_playing == None)
        return has(A) ? A : has(B) ? B : None;
    const Slot other = m_playing == A ? B : A;
    if (!has(other))
        return None;
    // m_playing is A or B here, so it is a valid index; None (-1) has returned above.
    m_tunes[m_playing] = current;
    save();
    return other;
}

void AbSlots::setPlaying(Slot s)
{
    m_playing = s;
    save();
}

void AbSlots::save() const
{
    if (m_model.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(groupOf(m_model));
    for (Slot s : {A, B}) {
        if (has(s))
            settings.setValue(name(s), m_tunes[s]->toBytes());
        else
            settings.remove(name(s));
    }
    settings.setValue(QStringLiteral("playing"), name(m_playing));
}
