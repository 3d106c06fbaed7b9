// A frameless top-level window dragged by a strip along its top edge; every floating window
// of the program derives from it.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>

class MoveableWidget : public QFrame
{
    Q_OBJECT
public:
    MoveableWidget();

    void setTitleBarHeight(int h);
    void centerOnDesktop();
    QRect dragArea() const { return m_dragArea; }
    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPoint m_dragOffset;
    bool m_dragging = false;
    QRect m_dragArea{QPoint(0, 0), QPoint(-1, 29)};
};
