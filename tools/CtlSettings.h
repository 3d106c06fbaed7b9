// The settings `norva-ctl set` changes, as data: each one's words, the values it takes with
// their ranges, and what it changes in the record. Parsing, the messages and the help text
// all come from the one table.
#pragma once

#include "gcsx_param.h"

#include <QString>
#include <QStringList>
#include <vector>

class dspctrlservice;

namespace CtlSettings
{

// A setting whose values all passed their checks, ready to apply once the amplifier is read.
struct Parsed {
    int setting = -1;
    int channel = -1;           // 0-based; -1 for a setting of the whole amplifier
    std::vector<double> values; // in the setting's order; a choice as its index
};

// Parses the words after `set`; false with a message that names the word at fault.
bool parse(const QStringList &args, Parsed *out, QString *error);
// What the amplifier must have for the change, checked after it is read: "" when it has it.
QString unsupported(const Parsed &p);
// Writes the change into the record and sends the one command it needs.
bool apply(const Parsed &p, gcsx_param &w, dspctrlservice &service);
// `norva-ctl set --help`.
QString usage();

} // namespace CtlSettings
