// Which backend a device name means: the one file that knows every backend.
#pragma once

#include "HidBackend.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace BackendFactory
{

// "" or "none" (a real amplifier through hidapi), "demo" (the built-in virtual amplifier) or
// "sim:PATH[,PATH...]" (virtual amplifiers on Unix sockets). nullptr and an error for
// anything else.
std::unique_ptr<HidBackend> create(const QString &deviceName, QString *error);

// A backend for defaultDevice(); one that never finds a device when that name is bad.
std::unique_ptr<HidBackend> createDefault();

// The device every transport of this process uses unless it is given a backend.
void setDefaultDevice(const QString &deviceName);
QString defaultDevice();

// "--device NAME" or "--device=NAME" from the arguments, else NORVA_DEVICE, else "".
// False with an error when --device has no value.
bool deviceFromArguments(const QStringList &args, QString *deviceName, QString *error);

} // namespace BackendFactory
