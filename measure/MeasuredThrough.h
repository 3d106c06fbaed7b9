// A measurement taken through an output of the amplifier holds that output's processing (its
// volume, EQ bands and crossovers) on top of the speaker. Its file records the processing as it
// was in a comment line, so whoever reads it (norva-ctl match, the graph) takes exactly that
// out again rather than counting the crossovers twice.
#pragma once

#include "Measurement.h"
#include "gcsx_param.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class MeasuredThrough
{
public:
    static constexpr const char *kTag = "* NORVA processing: ";
    // The comment lines for a file of output ci (from 0) measured through `channel`.
    static QByteArray header(int ci, const gcsx_chn &channel);
    // The processing a file's text records: false when it records none; with `error` set when
    // the record cannot be used (damaged, or holding a value no editor could set).
    static bool processing(const QByteArray &text, gcsx_chn *out, QString *error);
    // A measurement file as the speaker alone: one that records its processing has it taken
    // out (and `notes` say so); any other is the speaker's already.
    static bool readSpeaker(const QString &path, Measurement *out, QString *error,
                            QStringList *notes = nullptr);
};
