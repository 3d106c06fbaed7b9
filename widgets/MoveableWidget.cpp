/*
 * Makes a frameless window draggable and lays out its title strip. A left press inside m_dragArea
 * records where the cursor took hold, moves keep that point under the cursor, and the release ends
 * the drag. The area gets its height from setTitleBarHeight and its width from each resize.
 * setUpTitleStrip also registers the close label that Esc triggers.
 */
#include "MoveableWidget.h"

#include "DesignScale.h"
#include "Logging.h"
#include "ResourceImages.h"
#include "mLabel.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

MoveableWidget::MoveableWidget() : QFrame(nullptr)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("moveablewidget"));
}

void MoveableWidget::setTitleBarHeight(int h)
{
    // The bottom of a QRect is inclusive: from top 0, a height of 36 ends at 35.
    m_dragArea.setBottom(m_dragArea.top() + h - 1);
}

void MoveableWidget::setUpTitleStrip(QLabel *strip, mLabel *close)
{
    strip->setObjectName(QStringLiteral("subWidgetTitle"));
    // Puts the strip behind its sibling widgets, so that it covers none of them.
    strip->lower();
    close->setCursor(Qt::PointingHandCursor);
    close->setScaledContents(true);
    close->setPixmap(resImage(QStringLiteral("Common/close0.png")));
    m_closeLabel = close;
    setTitleBarHeight(36);
}

void MoveableWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_closeLabel && m_closeLabel->isEnabled()) {
        event->accept();
        m_closeLabel->clicked_slot();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MoveableWidget::placeTitleStrip(QLabel *strip, QLabel *title, const QRectF &titleRect,
                                     mLabel *close, double closeY, int titleWeight)
{
    strip->setGeometry(0, 0, width(), int(scaleY(36)));
    QFont f = scaledFont(28);
    f.setWeight(titleWeight);
    title->setGeometry(
        scaleRect(titleRect.x(), titleRect.y(), titleRect.width(), titleRect.height()));
    // Comes after setGeometry, because the font is fitted to the size the title has now.
    fitTextFont(title, f);
    // The pixel width is turned back into design units because scaleRect scales again. Starting 42
    // units from the right edge and 36 wide, the label keeps a margin of 6.
    close->setGeometry(scaleRect(toDesignX(width()) - 42, closeY, 36, 20));
}

void MoveableWidget::centerOnDesktop()
{
    const QRect desk = QApplication::desktop()->rect();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
}

void MoveableWidget::placeOver(QWidget *owner)
{
    if (!owner)
        return;
    QWidget *top = owner->window();
    if (isWindow() && top->windowHandle()) {
        winId(); // the native window the transient parent is set on
        if (QWindow *mine = windowHandle())
            mine->setTransientParent(top->windowHandle());
    }
    const QRect area = top->frameGeometry();
    QPoint at = area.center() - QPoint(width() / 2, height() / 2);
    // A child widget is moved in its parent's coordinates, a window in screen coordinates.
    if (parentWidget() && !isWindow())
        at = parentWidget()->mapFromGlobal(at);
    move(at);
}

void MoveableWidget::mousePressEvent(QMouseEvent *event)
{
    qCDebug(lcUi) << event->globalPos();
    qCDebug(lcUi) << m_dragArea;
    if (event->buttons() != Qt::LeftButton)
        return;
    if (m_dragArea.contains(event->pos())) {
        qCDebug(lcUi, "isDrag");
        // A press at (510, 310) on a window at (500, 300) stores (10, 10), and a move to (600,
        // 400) then puts the corner at (590, 390).
        m_dragOffset = event->globalPos() - mapToGlobal(QPoint(0, 0));
        m_dragging = true;
    }
}

void MoveableWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        setGeometry(QRect(event->globalPos() - m_dragOffset, size()));
    event->accept();
}

void MoveableWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    event->accept();
}

void MoveableWidget::resizeEvent(QResizeEvent *event)
{
    m_dragArea.setRight(m_dragArea.left() + event->size().width() - 1);
    QFrame::resizeEvent(event);
}
