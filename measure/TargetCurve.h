// Target (house) curves: the response the match aims for, as dB offsets against frequency.
// Built in: flat and a few shapes installers use in cars; any other comes from a file in the
// measurement format.
#pragma once

#include "Measurement.h"

#include <QStringList>

class TargetCurve
{
public:
    static QStringList builtInNames();
    // The built-in curve of that name; false when there is none.
    static bool builtIn(const QString &name, Measurement *out);
    // A built-in name, else a file.
    static bool load(const QString &nameOrPath, Measurement *out, QString *error,
                     QStringList *notes = nullptr);
};
