#include "WheelNotches.h"

#include <QWheelEvent>

int WheelNotches::take(const QWheelEvent *event)
{
    return take(event->angleDelta().y());
}

int WheelNotches::take(int angleDelta)
{
    // A turn against the rest starts over: half a notch down and then up is no step.
    if ((angleDelta > 0 && m_rest < 0) || (angleDelta < 0 && m_rest > 0))
        m_rest = 0;
    m_rest += angleDelta;
    const int notches = m_rest / kNotch; // towards zero, so the rest keeps its sign
    m_rest -= notches * kNotch;
    return notches;
}
