// The delay-group choice of one row: three cells, one under each group header. Clicking a cell
// picks its group; clicking the picked one again clears it.
#pragma once

#include <QRect>
#include <QWidget>

class outchn_delay_out_group : public QWidget
{
    Q_OBJECT
public:
    explicit outchn_delay_out_group(QWidget *parent = nullptr);

    int group() const { return m_group; }
    // Cell k (0-2) in pixels.
    QRect cellRect(int k) const;

signals:
    void chngroupchanged(int gi);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int cellAt(const QPoint &p) const;
    int m_group = 0;
};
