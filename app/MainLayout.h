// Where the main window puts its panels, in design units of a 1920 x 1080 window. Pure, so the
// numbers for every channel count can be checked without a window.
#pragma once

#include <QRect>
#include <QVector>

struct MainLayout {
    QRect topBar;
    QRect eqGraph;
    QRect bandEditors;
    QRect eqModeBar;
    QVector<QRect> btl;    // the buttons shown; the others are hidden
    QVector<QRect> strips; // the strips shown
    int separatorY;        // design y of the blue line under the BTL row
    QRect masterCaption;
    QRect masterVolume;
    QRect muteButton;
    QRect hpfEditor;
    QRect lpfEditor;

    // outputCount is clamped to 1-12 first: a count the amplifier got wrong must not break
    // the layout or divide by zero.
    static MainLayout compute(int outputCount);
};

// Where the main window opens on a screen: at most 1366 x 768, centred, measured from the
// desktop origin (the screen's own offset is not added).
QRect mainWindowPlacement(const QRect &screen);

// The screen the main window opened on, kept for the whole process.
void setScreenRect(const QRect &screen);
QRect screenRect();
