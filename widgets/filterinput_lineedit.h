// A read-only number field changed by the wheel and the arrow keys (typing works while a key
// is down), used for frequencies, gains, Q and delays.
#pragma once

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
    void setValue(float v);
    void normalize();
    float value() const;
    float step() const { return m_step; }

signals:
    void valuechanged_wheel();
    void focusIn();
    void keyPress_left(int idx);
    void keyPress_right(int idx);
    void keyPress_return(int idx);

protected:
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
};
