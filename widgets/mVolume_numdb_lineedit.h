// The number part of a volume display: one decimal, wheel and arrow keys in 0.1 dB steps.
#pragma once

#include "WheelNotches.h"

#include <QLineEdit>

class mVolume_numdb_lineedit : public QLineEdit
{
    Q_OBJECT
public:
    explicit mVolume_numdb_lineedit(QWidget *parent = nullptr);
    void setRange(float min, float max);
    // Shows v within the range and reports it as entered (returnPressed()).
    void setValue(float v);

signals:
    void focusIn();
    void valueChanged_db(float db); // declared for owners; the value goes out as returnPressed()

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    WheelNotches m_wheel;
    float clamp(float v) const;
    bool readEntry(float *v) const;
    float m_min = -40.0f;
    float m_max = 6.0f;
    float m_step = 0.1f;
};
