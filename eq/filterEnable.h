// The on/off switch of one EQ band: a round lamp, orange when the band is on.
#pragma once

#include <QColor>
#include <QWidget>

class filterEnable : public QWidget
{
    Q_OBJECT
public:
    explicit filterEnable(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    void setOn(bool on);
    bool isOn() const { return m_on; }

signals:
    void enableChanged(int fi, bool en);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_on = false;
    int m_index = 0;
    QColor m_offPen{66, 66, 66};
    QColor m_onPen{255, 255, 255};
    QColor m_offFill{99, 99, 99};
    QColor m_onFill{255, 127, 0};
};
