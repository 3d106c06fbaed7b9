/*
 * Works out the panel rectangles from the channel count alone, with integer arithmetic on a 1920 x
 * 1080 plane, and places the window on a screen. The remembered screen rectangle is the only
 * state; it is a null QRect until setScreenRect is called.
 */
#include "MainLayout.h"

#include "DesignScale.h"

#include <algorithm>

MainLayout MainLayout::compute(int outputCount)
{
    MainLayout l;
    const int m = std::clamp(outputCount, 1, 12);
    const int n = m / 2;
    l.topBar = QRect(0, 0, 1920, 40);
    l.eqGraph = QRect(9, 46, 1700, 280);
    l.bandEditors = QRect(9, 332, 1620, 300);
    l.eqModeBar = QRect(1635, 332, 80, 300);
    for (int j = 0; j < n; ++j)
        l.btl << QRect(j * 1920 / n + (1920 / n - 69) / 2, 635, 69, 23);
    l.separatorY = 635;
    // One output makes no pair and so no button row; its strip starts at 941 and is 133 high,
    // where the others start at 664 and are 410 high.
    const int top = n > 0 ? 664 : 941;
    int u, t;
    if (m >= 10) {
        u = 4, t = 8;
    } else if (m >= 8) {
        u = 8, t = 16;
    } else if (m >= 6) {
        u = 45, t = 90;
    } else if (m >= 3) {
        // Three strips with the margins of one or two (1920 / 3 - 700) would have a negative
        // width; they get the margins of four or five instead.
        u = 120, t = 240;
    } else {
        u = 350, t = 700;
    }
    // Multiplying before dividing spreads the remainder: with 11 strips the last slot starts at
    // 1745, not 1740.
    for (int j = 0; j < m; ++j)
        l.strips << QRect(u + j * 1920 / m, top, 1920 / m - t, 1080 - top - 6);
    const int right = kEqGraphRight;
    const int colW = 1920 - right - 58;
    l.masterCaption = QRect(right + 29, 49, colW, 26);
    l.masterVolume = QRect(right + 29, 75, colW, 200);
    l.muteButton = QRect(right + (1920 - right) / 2 - 30, 284, 60, 30);
    l.hpfEditor = QRect(right + 29 - 6, 343, 179, 130);
    l.lpfEditor = QRect(right + 29 - 6, 478, 179, 130);
    return l;
}

QRect mainWindowPlacement(const QRect &screen)
{
    const int w = std::min(screen.width(), 1366);
    const int h = std::min(screen.height(), 768);
    return QRect((screen.width() - w) / 2, (screen.height() - h) / 2, w, h);
}

namespace
{
QRect g_screen;
}

void setScreenRect(const QRect &screen)
{
    g_screen = screen;
}

QRect screenRect()
{
    return g_screen;
}
