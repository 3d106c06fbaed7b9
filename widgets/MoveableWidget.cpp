#include "MoveableWidget.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QMouseEvent>

MoveableWidget::MoveableWidget() : QFrame(nullptr)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("moveablewidget"));
}

void MoveableWidget::setTitleBarHeight(int h)
{
    m_dragArea.setBottom(m_dragArea.top() + h - 1);
}

void MoveableWidget::centerOnDesktop()
{
    const QRect desk = QApplication::desktop()->rect();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
}

void MoveableWidget::mousePressEvent(QMouseEvent *event)
{
    qDebug() << event->globalPos();
    qDebug() << m_dragArea;
    if (event->buttons() != Qt::LeftButton)
        return;
    if (m_dragArea.contains(event->pos())) {
        qDebug("isDrag");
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
