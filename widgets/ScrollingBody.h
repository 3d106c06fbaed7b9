// The part of a window above its buttons, in a scroll area: on a screen shorter than the
// window's settings and results (a 1366 x 768 laptop), these scroll and the buttons stay in
// view at the bottom.
#pragma once

class QBoxLayout;
class QVBoxLayout;
class QWidget;

// Lays `window` out as the scrolling body (returned: add the settings and results to it) over
// `buttons`, which stay outside the scroll.
QVBoxLayout *scrollingBody(QWidget *window, QBoxLayout *buttons);

// How tall such a window is drawn to show all it holds, and how tall it opens: that, or what
// its screen leaves room for.
constexpr int kWholeHeight = 940;
int openingHeight(const QWidget *window);
