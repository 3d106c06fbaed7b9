// A read-only number field changed by the wheel and the arrow keys (typing works while a key
// is down), used for frequencies, gains, Q and delays.
#pragma once

#include "WheelNotches.h"

#include <QLineEdit>

// Fixed notation with 0 decimals for a step of 1 or more, 1 for 0.1 to 1, 2 below 0.1.
QString formatForStep(float value, float step);

class filterinput_lineedit : public QLineEdit
{
    Q_OBJECT
public:
    explicit filterinput_lineedit(QWidget *parent = nullptr);

    void setStep(float step) { m_step = step; }
    void setRange(float min, float max);
    void setIndex(int index) { m_index = index; }
    void setWheelEnabled(bool on) { m_wheelEnabled = on; }
    void setKeysEnabled(bool on) { m_keysEnabled = on; }
    // Shows v clamped to the range, as a user-made value would be.
    void setValue(float v);
    // Shows v as it is (a broken record's value is not hidden by the range).
    void showValue(float v);
    QString format(float v) const;
    void normalize();
    // Values below this show one decimal when they are not whole (31.5 Hz stays 31.5).
    void setFractionBelow(float limit) { m_fractionBelow = limit; }
    // A locked field shows its value and can be walked through, but takes no new value.
    void setLocked(bool on) { m_locked = on; }
    bool isLocked() const { return m_locked; }
    // Whether the user changed the value (typed, stepped, wheeled) since the owner last showed
    // one; Enter on an unchanged field only walks on.
    bool userChanged() const { return m_userChanged; }
    void clearUserChanged() { m_userChanged = false; }
    // The entry as a number; while it is empty or unreadable, the value last shown.
    float value() const;
    // Whether the text as it stands reads as a finite number.
    bool entryReadable() const;
    // Puts back the text the owner last showed.
    void restoreShown();
    float step() const { return m_step; }

signals:
    void valuechanged_wheel();
    void focusIn();
    void keyPress_left(int idx);
    void keyPress_right(int idx);
    void keyPress_return(int idx);

protected:
    // Shows v and reports it to the owner as the user's new value.
    void commitUserValue(float v, bool clampBoth = true);
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    float m_step = 1.0f;
    int m_index = 0;
    // Until an owner sets a range, nothing is clamped.
    float m_min = -1.0e9f;
    float m_max = 1.0e9f;
    bool m_wheelEnabled = true;
    bool m_keysEnabled = true;
    bool m_locked = false;
    bool m_userChanged = false;
    bool m_inUserEdit = false;
    float m_fractionBelow = 0.0f;
    QString m_shown;
    static bool readable(const QString &text, float *v);
    WheelNotches m_wheel;
};
