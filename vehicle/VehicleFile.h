// The vehicle file: everything about one car's tune in one folder, so that the report can be
// opened again later and handed over. The window saves and opens it; norva-ctl tune --out
// writes the same layout:
//   vehicle.json           the report (its header, figures, notes and measurements) and the
//                          installer's notes; what the window shows again
//   report.md              the report as it was printed
//   tune.amp, before.amp   the amplifier's tune after and before the run, as scenes the scene
//                          manager reads back into a slot
//   output-N-before.txt, output-N-after.txt, pair-A-B-after.txt, system-after.txt
//                          the measurements, for any tool that reads REW's text export
// Opening a folder reads vehicle.json and the scenes as any outside file is read: a clear
// refusal, never a crash; nothing is sent to the amplifier.
#pragma once

#include "CarTune.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

struct Vehicle {
    CarTuneReport report;
    QString notes;            // the installer's own
    QByteArray before, after; // the tune as .amp images, before and after the run; empty: none
};

namespace vehiclefile
{

constexpr const char *kManifest = "vehicle.json";
constexpr const char *kFormat = "NORVA vehicle";
constexpr int kVersion = 1;
// Far beyond a car of twelve outputs with every pair (a few megabytes), short of memory trouble.
constexpr qint64 kMaxBytes = 64 << 20;

// Writes the folder `dir` (made when missing); false with the reason, naming the file.
bool save(const QString &dir, const Vehicle &vehicle, QString *error);
// Reads the folder `dir` (or its vehicle.json); false with the reason, `out` left as it was.
bool open(const QString &dir, Vehicle *out, QString *error);
// vehicle.json's text, and back (for the fuzzer and the tests).
QByteArray toJson(const Vehicle &vehicle);
bool fromJson(const QByteArray &json, Vehicle *out, QString *error);

} // namespace vehiclefile
