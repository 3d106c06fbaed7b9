// The rotary volume knob: dragged round its centre or wheeled, 300 degrees from end to end.
#pragma once

#include "WheelNotches.h"

#include <QWidget>

class mVolume_knob : public QWidget
{
    Q_OBJECT
public:
    explicit mVolume_knob(QWidget *parent = nullptr);
    void setRange(float min, float max);
    void setValue(float v);
    float value() const { return m_value; }
    float angle() const { return m_angle; }
    // The pointer's angle around the centre: 180 below, 270 right, 0/360 above, 90 left.
    float pointerAngle(QPointF p) const;

signals:
    void valueChanged_db(float db);
    void focusIn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    WheelNotches m_wheel;
    float angleFor(float value) const;
    float m_minAngle = -60.0f;
    float m_maxAngle = 240.0f;
    float m_minValue = -40.0f;
    float m_maxValue = 6.0f;
    float m_value = 0.0f;
    float m_angle = 0.0f;
    float m_lastMouseAngle = 0.0f;
};
