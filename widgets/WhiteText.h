// The panels draw white text on the dark background.
#pragma once

#include <QPalette>
#include <initializer_list>

class QWidget;

// Sets the given roles of the widget's palette to white (by default the label text).
void setWhiteText(QWidget *w,
                  std::initializer_list<QPalette::ColorRole> roles = {QPalette::WindowText});
