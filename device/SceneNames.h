// Names the user gives the amplifier's scene slots ("Bass demo", "Customer A"). The amplifier
// cannot store them, so they live in the user settings, per amplifier (its unit key) and slot,
// and go with every backup as a small text file beside its scenes.
#pragma once

#include <QString>

namespace scenenames
{

constexpr int kMaxLength = 32;
constexpr const char *kFile = "scene-names.txt";

// The name of slot (0-based) of an amplifier; empty when it has none. What the settings hold is
// cleaned as a typed name is: an edited settings file cannot put line breaks or a page of text
// on a button.
QString name(const QString &unit, int slot);
// Empty (or blank) removes the name.
void setName(const QString &unit, int slot, const QString &name);
// A typed name as it is kept: control characters and runs of spaces become one space, trimmed,
// at most kMaxLength characters.
QString clean(const QString &typed);
// "slot 3: Bass demo" lines for the named slots of an amplifier; empty when none is named.
QString fileText(const QString &unit, int slotCount);

} // namespace scenenames
