// Dragging a frameless main window by its top bar: a press with the left button anywhere on
// the bar grabs the window, moves carry it along with the grab point kept.
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

class TopBarDrag
{
public:
    void press(const QMouseEvent *event, const QWidget *bar);
    // While dragging: where the window's top-left corner goes, and true.
    bool move(const QMouseEvent *event, QPoint *topLeft) const;
    void release() { m_dragging = false; }
    bool isDragging() const { return m_dragging; }

private:
    QPoint m_offset;
    bool m_dragging = false;
};
