/*
 * A left press and a direct call of clicked_slot() send the same signal, carrying the text shown
 * at that moment.
 */
#include "mLabel.h"

#include <QMouseEvent>

mLabel::mLabel(QWidget *parent) : QLabel(parent) {}

void mLabel::clicked_slot()
{
    emit onclicked(m_index, text());
}

void mLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        clicked_slot();
    QLabel::mousePressEvent(event);
}
