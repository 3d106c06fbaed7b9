/*
 * Changes a copy of the widget's palette, so its other roles keep their colours.
 */
#include "WhiteText.h"

#include <QWidget>

void setWhiteText(QWidget *w, std::initializer_list<QPalette::ColorRole> roles)
{
    QPalette p = w->palette();
    for (QPalette::ColorRole r : roles)
        p.setColor(r, Qt::white);
    w->setPalette(p);
}
