// The gain slider of one EQ band, -12 to +12 dB in tenths, with marks at 0 and +-12 dB.
#pragma once

#include <QWidget>

class QSlider;

class filterGain : public QWidget
{
    Q_OBJECT
public:
    explicit filterGain(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    void setGain(float g, bool enabled);
    void setBypass(bool on);
    QSlider *slider() const { return m_slider; }

signals:
    void gainchanged(int idx, float g);

public slots:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSlider *m_slider;
    int m_index = 0;
    bool m_updating = false;
    bool m_bypass = false;
};
