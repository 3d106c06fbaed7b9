// Turns a scene file (.amp), an all-slots file (.amx) or a raw parameter dump into readable
// text or JSON. Pure: the image is outside input and only read within its size.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <vector>

struct gcsx_chn;

enum class ImageKind { Amp, Amx, Dump, Unknown };

// By name first (.amp, .amx), else by size (11 908, 119 180, 12 004 bytes).
ImageKind guessImageKind(const QString &fileName, int size);

// Null object with an error when the image is too short for its kind.
QJsonObject describeImage(const QByteArray &image, ImageKind kind, QString *error);
QString describeText(const QJsonObject &description);

// The output channels a file holds, as many as its model has (all twelve for a .amp): of the
// stored scene `scene` (from 1) for an .amx, which needs it; a .amp or dump takes none.
// False with a reason for anything else.
bool channelsOfImage(const QByteArray &image, ImageKind kind, int scene, std::vector<gcsx_chn> *out,
                     QString *error);
