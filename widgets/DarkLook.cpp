/*
 * Builds a fixed dark palette from constants and puts it on a widget, whose children take it over
 * through Qt's palette inheritance. Nothing is kept between calls: each one makes a new palette.
 */
#include "DarkLook.h"

#include <QPalette>
#include <QWidget>

QPalette darkPalette()
{
    QPalette p;
    const QColor window(46, 46, 46), base(28, 28, 28), text(Qt::white), amber(229, 121, 33);
    const QColor dim(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(62, 62, 64));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(90, 90, 90));
    p.setColor(QPalette::Midlight, QColor(75, 75, 75));
    p.setColor(QPalette::Mid, QColor(55, 55, 55));
    p.setColor(QPalette::Dark, QColor(20, 20, 20));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, amber);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, QColor(0, 162, 234));
    p.setColor(QPalette::LinkVisited, QColor(120, 140, 234));
    // This must follow the calls above: setColor without a group writes the active, inactive and
    // disabled colours alike, so an earlier dim would be overwritten.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, dim);
    return p;
}

void applyDarkLook(QWidget *w)
{
    w->setPalette(darkPalette());
    // Qt fills a child widget's background from its palette only with this set; unlike the
    // palette, the flag does not pass to children.
    w->setAutoFillBackground(true);
}
