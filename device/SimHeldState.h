// What a virtual amplifier behind norva-sim holds, read through the socket beside its own
// (PATH.held): the host's virtual car renders from it, and from the car file the simulator was
// started with.
#pragma once

#include "gcsx_param.h"

#include <QByteArray>
#include <QString>

struct SimHeld {
    gcsx_param param;
    QByteArray carJson; // empty: the demo car
};

// False with a reason when the simulator does not answer or answers garbage.
bool readSimHeld(const QString &socketPath, SimHeld *out, QString *error);
// PATH for "sim:PATH" (one simulator); "" for any other device name.
QString simSocketPath(const QString &deviceName);
