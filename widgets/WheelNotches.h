// Turns wheel events into whole notches. A high-resolution wheel or a touchpad sends many
// events of a fraction of a notch (an angle delta below 120); they add up until a notch is
// complete, as Qt documents for QWheelEvent::angleDelta.
#pragma once

class QWheelEvent;

class WheelNotches
{
public:
    static constexpr int kNotch = 120; // eighths of a degree

    // Whole notches completed by this event, positive up (away from the user).
    int take(const QWheelEvent *event);
    int take(int angleDelta);
    // Forgets a part-turned notch (another control took the wheel).
    void reset() { m_rest = 0; }

private:
    int m_rest = 0;
};
