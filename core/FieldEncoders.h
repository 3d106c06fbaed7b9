// What each single-parameter write carries: the payload words of every write command, built
// from the parameter record alone. Pure functions, so the service, the undo sender and
// norva-ctl send the same bytes, and a table test pins each one.
#pragma once

#include "gcsx_param.h"

#include <array>
#include <cstdint>
#include <optional>

// Up to the twelve words a packet carries.
struct Payload {
    std::array<uint32_t, 12> words{};
    int count = 0;

    const void *data() const { return words.data(); }
    int bytes() const { return 4 * count; }
};

namespace FieldEncoders
{

// The four master values; the same words go under the output and the input master codes.
Payload volumes(const gcsx_param &p);
Payload inSource(const gcsx_param &p);
// Which inputs feed output ci, as a bit mask, for input source `source` (0-4).
Payload inEnables(const gcsx_param &p, int ci, int source);
// The level of one input of output ci. The router numbers the digital pairs 8/9, 10/11 and
// 12/13; the amplifier wants 0/1. Nothing for an input the source does not have.
std::optional<Payload> inLevel(const gcsx_param &p, int ci, int input, int source);
// Volume, delay (a delay that is no number goes as 0 ms), phase, enable and EQ bypass.
Payload outChnVol(const gcsx_param &p, int ci);
// Channel, filter index, two empty words, then the filter's five words.
Payload filter(const gcsx_param &p, int ci, int fi);
// The command that carries filter fi: a band, the high-pass or the low-pass.
uint32_t filterCommand(int fi);
Payload chnNameId(const gcsx_param &p, int ci);
Payload remoteMs(const gcsx_param &p);
// Words 1 to 7 of the sub record.
Payload subRecord(const gcsx_subinfo &s);
Payload micConf(const gcsx_subinfo &s);
Payload micEq(const gcsx_subinfo &s, int band);
// The scene-slot commands and the factory reset carry one number.
Payload number(uint32_t n);

} // namespace FieldEncoders
