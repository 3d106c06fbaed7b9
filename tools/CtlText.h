// What every norva-ctl command shares: its two output streams and the checks of a number
// typed on the command line.
#pragma once

#include <QString>

// Written and flushed at once, so a script reading the output sees each line as it comes.
void out(const QString &text);
void err(const QString &text);

// A finite number from lo to hi; false for anything else.
bool parseNumber(const QString &text, double lo, double hi, double *value);
// A whole decimal number from lo to hi.
bool parseInt(const QString &text, int lo, int hi, int *value);
// What `norva-ctl COMMAND` says of an argument it does not take: the option by its name (one
// given last may be a known one missing its value).
QString unknownOption(const QString &option, bool last, const QString &command);
