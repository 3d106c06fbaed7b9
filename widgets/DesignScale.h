// Geometry is written in design units of a 1920 x 1080 window and scaled to the main window's
// current client size, which its resize handler reports here.
#pragma once

#include <QFont>
#include <QRect>

void setDesignSize(int width, int height);
int designWidth();
int designHeight();

double scaleX(double v);
double scaleY(double v);
QRect scaleRect(double x, double y, double w, double h);
double toDesignX(double px);
double toDesignY(double px);
// A font pixel size: the smaller of the two factors, rounded to the nearest integer (halves
// upward).
int scaleFont(double size);
// A font of that family at the scaled pixel size of a design size (at least 1 pixel).
QFont scaledFont(double size, const QString &family = QStringLiteral("Arial"));

class QComboBox;
class QWidget;
// Gives a label or button font f, made smaller where needed (to 60 %) so that its text fits
// the widget: on one line, or wrapped for a word-wrapping label. Call after the geometry and
// the text are set (and again after a retranslation: other languages have longer words).
void fitTextFont(QWidget *w, QFont f);

// Gives a selector the font at its design size, made smaller where needed so that every entry
// fits the selector's text field ("Linkw-Rilay" in a crossover's narrow type selector); the
// open list keeps the design size. Call after the geometry is set and after a retranslation.
void fitComboFont(QComboBox *combo, double designSize);

// The EQ graph's right edge, shared by the main window and the top bar.
constexpr int kEqGraphRight = 1709;
