// A measurement's phase as the installer reads it: wrapped to a turn, and as group delay (how
// late each frequency arrives, from how fast the phase turns). Each comes back as a curve of its
// own in the measurement's `db` field, so the graphs draw it as any curve; empty when the
// measurement has no phase.
#pragma once

#include "Measurement.h"

namespace phase
{

// Degrees in (-180, 180].
Measurement wrapped(const Measurement &m);
// Milliseconds: -dφ/dω of the unwrapped phase, by central differences.
Measurement groupDelayMs(const Measurement &m);

} // namespace phase
