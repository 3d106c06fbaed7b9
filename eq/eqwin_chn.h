// A channel button at the right edge of the EQ graph: shows or hides that channel's curve.
#pragma once

#include <QColor>
#include <QWidget>

class eqwin_chn : public QWidget
{
    Q_OBJECT
public:
    explicit eqwin_chn(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    void setColour(const QColor &colour) { m_colour = colour; }
    void setChecked(bool on);
    bool isChecked() const { return m_checked; }

signals:
    void selected(int ci);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked = false;
    QColor m_colour;
    QColor m_offColour = Qt::gray;
    int m_index = 0;
};
