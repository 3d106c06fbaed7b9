/*
 * Stores the cursor's offset from the bar's corner at the press and subtracts it from the cursor
 * position on each move.
 */
#include "TopBarDrag.h"

#include <QMouseEvent>
#include <QWidget>

void TopBarDrag::press(const QMouseEvent *event, const QWidget *bar)
{
    if (event->buttons() != Qt::LeftButton)
        return;
    m_offset = event->globalPos() - bar->mapToGlobal(QPoint(0, 0));
    m_dragging = true;
}

bool TopBarDrag::move(const QMouseEvent *event, QPoint *topLeft) const
{
    // Without a drag, topLeft is left untouched.
    if (!m_dragging)
        return false;
    *topLeft = event->globalPos() - m_offset;
    return true;
}
