/*
 * Turns fields of the parameter record into the 32-bit words of one write packet. An encoder picks
 * its fields and hands them, in the order sent, to words(), or to copied() when a run of
 * neighbouring fields goes out as it lies in memory. Floats travel as their bit patterns, not as
 * rounded integers. No state is kept, so calls may come in any order; channel, filter and band
 * indices must lie inside the record's arrays.
 */
#include "FieldEncoders.h"

#include "CommPacket.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace
{

uint32_t fbits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Takes at most twelve words, the size of Payload::words; count is also the index of the next free
// word.
Payload words(std::initializer_list<uint32_t> w)
{
    Payload p;
    for (uint32_t x : w)
        p.words[size_t(p.count++)] = x;
    return p;
}

// `count` words copied from a record field.
Payload copied(std::initializer_list<uint32_t> head, const void *src, int count)
{
    // src must start `count` neighbouring 4-byte fields, so their order in the record is the order
    // sent. Four head words and five filter words end with a count of 9.
    Payload p = words(head);
    std::memcpy(&p.words[size_t(p.count)], src, size_t(4 * count));
    p.count += count;
    return p;
}

} // namespace

namespace FieldEncoders
{

Payload volumes(const gcsx_param &p)
{
    return words({fbits(p.vol_input), fbits(p.vol_output), fbits(p.on_input), fbits(p.on_output)});
}

Payload inSource(const gcsx_param &p)
{
    return words({uint32_t(p.in_source)});
}

Payload inEnables(const gcsx_param &p, int ci, int source)
{
    const gcsx_chn &c = p.chn[ci];
    uint32_t mask = 0;
    if (source == 0 || source == 1) {
        for (int i = 0; i < kAnalogInputs; ++i)
            if (c.in[source].InEnables[i] > 0)
                mask |= 1u << i;
    } else if (source >= 2 && source <= 4) {
        // A digital pair owns two bits: source 3 uses bit 6 for left and bit 7 for right, so both
        // enabled give 0xC0.
        if (c.in2[source - 2].enableL > 0)
            mask |= 1u << (2 * source);
        if (c.in2[source - 2].enableR > 0)
            mask |= 1u << (2 * source + 1);
    }
    return words({uint32_t(ci), mask, 0, 0, 0, uint32_t(source)});
}

std::optional<Payload> inLevel(const gcsx_param &p, int ci, int input, int source)
{
    const gcsx_chn &c = p.chn[ci];
    float level = 0.0f;
    int number = input;
    if (source == 0 || source == 1) {
        if (input < 0 || input >= kAnalogInputs)
            return std::nullopt;
        level = c.in[source].InLevels[input];
    } else if (source >= 2 && source <= 4) {
        // Source 3 gives left = 10, so input 11 goes out as number 1 with the right level.
        const int left = 8 + 2 * (source - 2);
        if (input == left) {
            number = 0;
            level = c.in2[source - 2].levelL;
        } else if (input == left + 1) {
            number = 1;
            level = c.in2[source - 2].levelR;
        }
    }
    return words({uint32_t(ci), 0, uint32_t(number), fbits(level), 0, uint32_t(source)});
}

Payload outChnVol(const gcsx_param &p, int ci)
{
    const gcsx_chn &c = p.chn[ci];
    const float delay = std::isfinite(c.delay) ? c.delay : 0.0f;
    return words({uint32_t(ci), fbits(c.volOut), fbits(delay), fbits(c.phase), fbits(c.enable),
                  fbits(c.eq_bypass)});
}

Payload filter(const gcsx_param &p, int ci, int fi)
{
    return copied({uint32_t(ci), uint32_t(fi), 0, 0}, &p.chn[ci].filter[fi],
                  int(sizeof(paramfilter) / 4));
}

// An index that is neither an EQ band nor kHpfIndex counts as the low-pass.
uint32_t filterCommand(int fi)
{
    return fi < kEqBands     ? CmdCode_PeqFilter
           : fi == kHpfIndex ? CmdCode_HpfFilter
                             : CmdCode_LpfFilter;
}

Payload chnNameId(const gcsx_param &p, int ci)
{
    const gcsx_chn &c = p.chn[ci];
    return words({uint32_t(ci), uint32_t(c.name_type), uint32_t(c.name_ext)});
}

Payload remoteMs(const gcsx_param &p)
{
    return words({uint32_t(p.remote_ms)});
}

Payload subRecord(const gcsx_subinfo &s)
{
    return copied({}, reinterpret_cast<const uint32_t *>(&s) + 1, 7);
}

Payload micConf(const gcsx_subinfo &s)
{
    return copied({}, &s.mic_on, 5);
}

Payload micEq(const gcsx_subinfo &s, int band)
{
    return copied({0, uint32_t(band), 0, 0}, &s.mic_eq[band], 4);
}

Payload number(uint32_t n)
{
    return words({n});
}

} // namespace FieldEncoders
