// The input master volume: a slider in tenths of a dB and a number field, kept in step.
#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QSlider;

class InputVolume : public QWidget
{
    Q_OBJECT
public:
    explicit InputVolume(QWidget *parent = nullptr);

    void setValue(float v);
    QSlider *slider() const { return m_slider; }
    QDoubleSpinBox *field() const { return m_field; }

signals:
    void volumeChanged(float);

public slots:
    void doSliderChanged(int a);
    void doSpinBoxChanged(double x);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSlider *m_slider;
    QDoubleSpinBox *m_field;
};
