/*
 * Builds a window from a stretching scroll area above a button row, and limits its opening height
 * to the screen.
 */
#include "ScrollingBody.h"

#include <QBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

QVBoxLayout *scrollingBody(QWidget *window, QBoxLayout *buttons)
{
    // The window must not have a layout yet: Qt would refuse this one.
    auto *outer = new QVBoxLayout(window);
    auto *scroll = new QScrollArea(window);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's width, since no horizontal bar could reveal what
    // overhangs.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    outer->addLayout(buttons);
    return layout;
}

int openingHeight(const QWidget *window)
{
    const QScreen *screen = window->screen();
    // With 728 pixels available this gives 668; from 1000 up, the full 940.
    return screen ? std::min(kWholeHeight, screen->availableGeometry().height() - 60)
                  : kWholeHeight;
}
