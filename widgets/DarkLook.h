// The program's dark look for windows the style sheet does not draw: its dialogs (measure,
// match, car tune, distances, copy) and Qt's own file dialog when the desktop offers none.
#pragma once

class QPalette;
class QWidget;

// Graphite and white with the program's amber for what is selected.
QPalette darkPalette();
// Gives a window and everything in it the dark palette.
void applyDarkLook(QWidget *w);
