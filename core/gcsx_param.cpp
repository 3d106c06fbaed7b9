/*
 * Builds the default parameter records and answers small questions about speaker positions,
 * crossover types and input mixes. The defaults nest: defaultScene takes its bytes from
 * defaultParam, which fills its channels through defaultChannel, which in turn uses resetPeq for
 * the EQ bands. The speaker lookups index one constant table by position code and give a neutral
 * answer for a code outside it. Nothing here changes shared state, so the functions can be called
 * in any order.
 */
#include "gcsx_param.h"

#include <cmath>
#include <cstring>

const float kEqDefaultFreqs[kEqBands] = {
    20,   25,   31.5f, 40,   50,   63,    80,    100,   125,   160,  200,
    250,  315,  400,   500,  630,  800,   1000,  1250,  1600,  2000, 2500,
    3150, 4000, 5000,  6300, 8000, 10000, 12220, 16000, 20000,
};

// A crossover's Q field carries its filter type as an offset in steps from kXoverQBase, so type 0
// is exactly the base; crossoverType reads it back.
float crossoverQ(int type)
{
    return kXoverQBase + kXoverQStep * float(type);
}

int crossoverType(float q)
{
    const float t = (q - kXoverQBase) / kXoverQStep;
    // A NaN or a huge Q from a hostile record must not become undefined behaviour.
    if (!(t > 0.0f))
        return 0;
    // Converting a float too large for int is undefined, hence the cap. 1000 is still far beyond
    // the real types, so a caller must check the range before using the result as an index.
    if (t > 1000.0f)
        return 1000;
    return int(t);
}

// Writes kEqBands entries from the start of the array, so bands must have room for them. Each band
// goes flat (gain 0) at its own default frequency.
void resetPeq(paramfilter *bands)
{
    for (int b = 0; b < kEqBands; ++b)
        bands[b] = paramfilter{1.0f, kEqDefaultFreqs[b], 0.0f, 3.3f, 0.0f};
}

gcsx_chn defaultChannel(int ci)
{
    gcsx_chn c;
    std::memset(&c, 0, sizeof c);
    c.enable = 1.0f;
    for (auto &set : c.in) {
        // Output ci listens to the input of the same number: for ci = 2 only input 2 is enabled,
        // at 0 dB, and the rest are off at -40. A ci of kAnalogInputs or more matches none,
        // leaving every input off.
        for (int i = 0; i < kAnalogInputs; ++i) {
            set.InLevels[i] = (i == ci) ? 0.0f : -40.0f;
            set.InEnables[i] = (i == ci) ? 1.0f : 0.0f;
        }
    }
    // Even channels take the first of the two sources and odd ones the second, so neighbouring
    // outputs form a pair.
    const bool even = (ci % 2) == 0;
    for (auto &d : c.in2)
        d = even ? gcsx_in2{0.0f, -40.0f, 1.0f, 0.0f} : gcsx_in2{-40.0f, 0.0f, 0.0f, 1.0f};
    resetPeq(c.filter);
    // The corners sit at the ends of the 20 to 20000 Hz range; the last value, 3 or 4, marks
    // high-pass or low-pass.
    c.filter[kHpfIndex] = paramfilter{1.0f, 20.0f, -3.0f, kXoverQBase, 3.0f};
    c.filter[kLpfIndex] = paramfilter{1.0f, 20000.0f, -3.0f, kXoverQBase, 4.0f};
    return c;
}

gcsx_param defaultParam()
{
    gcsx_param p;
    std::memset(&p, 0, sizeof p);
    p.on_input = 1.0f;
    p.on_output = 1.0f;
    p.remote_ms = 3000;
    for (int ci = 0; ci < kChannels; ++ci)
        p.chn[ci] = defaultChannel(ci);
    return p;
}

gcsx_scene defaultScene()
{
    const gcsx_param p = defaultParam();
    gcsx_scene s;
    // Relies on gcsx_scene having the same layout as the start of gcsx_param; a field added or
    // moved in one must change in the other.
    std::memcpy(&s, &p, sizeof s);
    return s;
}

gcsx_subinfo defaultSubinfo()
{
    gcsx_subinfo s;
    std::memset(&s, 0, sizeof s);
    s.sub_source = 2;
    s.reserved9 = -100.0f;
    s.reserved10[0] = 50.0f;
    s.reserved10[1] = 50.0f;
    s.mic_on = 1;
    const float micFreqs[kMicBands] = {70, 100, 315, 600, 1000};
    for (int b = 0; b < kMicBands; ++b)
        s.mic_eq[b] = paramfilter{1.0f, micFreqs[b], 0.0f, 3.0f, 0.0f};
    return s;
}

gcsx_devinfo defaultDevinfo()
{
    gcsx_devinfo d;
    std::memset(&d, 0, sizeof d);
    d.outputs = 12;
    d.inputs = 10;
    d.lowKind = 10;
    d.features = 0xFF;
    d.reserved23 = 10;
    return d;
}

namespace
{

struct SpeakerPosition {
    const char *key;
    const char *text;
    SpeakerKind kind;
    SpeakerSide side;
    SpeakerPlace place;
};
// The row number is the position code, so reordering rows would change the meaning of stored
// codes. Each left row must stay directly before its right one for speakerPartner.
const SpeakerPosition kPositions[kSpeakerPositions] = {
    {"router.notused", "NOTUSED", SpeakerKind::NotUsed, SpeakerSide::Centre, SpeakerPlace::None},
    {"router.flfull", "FL FULL", SpeakerKind::Full, SpeakerSide::Left, SpeakerPlace::Front},
    {"router.frfull", "FR FULL", SpeakerKind::Full, SpeakerSide::Right, SpeakerPlace::Front},
    {"router.fltw", "FL TW", SpeakerKind::Tweeter, SpeakerSide::Left, SpeakerPlace::Front},
    {"router.frtw", "FR TW", SpeakerKind::Tweeter, SpeakerSide::Right, SpeakerPlace::Front},
    {"router.flmr", "FL MR", SpeakerKind::Mid, SpeakerSide::Left, SpeakerPlace::Front},
    {"router.frmr", "FR MR", SpeakerKind::Mid, SpeakerSide::Right, SpeakerPlace::Front},
    {"router.flwf", "FL WF", SpeakerKind::Woofer, SpeakerSide::Left, SpeakerPlace::Front},
    {"router.frwf", "FR WF", SpeakerKind::Woofer, SpeakerSide::Right, SpeakerPlace::Front},
    {"router.rlfull", "RL FULL", SpeakerKind::Full, SpeakerSide::Left, SpeakerPlace::Rear},
    {"router.rrfull", "RR FULL", SpeakerKind::Full, SpeakerSide::Right, SpeakerPlace::Rear},
    {"router.rltw", "RL TW", SpeakerKind::Tweeter, SpeakerSide::Left, SpeakerPlace::Rear},
    {"router.rrtw", "RR TW", SpeakerKind::Tweeter, SpeakerSide::Right, SpeakerPlace::Rear},
    {"router.rlmr", "RL MR", SpeakerKind::Mid, SpeakerSide::Left, SpeakerPlace::Rear},
    {"router.rrmr", "RR MR", SpeakerKind::Mid, SpeakerSide::Right, SpeakerPlace::Rear},
    {"router.rlwf", "RL WF", SpeakerKind::Woofer, SpeakerSide::Left, SpeakerPlace::Rear},
    {"router.rrwf", "RR WF", SpeakerKind::Woofer, SpeakerSide::Right, SpeakerPlace::Rear},
    {"router.sub1", "SUB1", SpeakerKind::Sub, SpeakerSide::Centre, SpeakerPlace::Sub},
    {"router.sub2", "SUB2", SpeakerKind::Sub, SpeakerSide::Centre, SpeakerPlace::Sub},
    {"router.centerfull", "CENTER FULL", SpeakerKind::Full, SpeakerSide::Centre,
     SpeakerPlace::Centre},
    {"router.centertw", "CENTER TW", SpeakerKind::Tweeter, SpeakerSide::Centre,
     SpeakerPlace::Centre},
    {"router.centermr", "CENTER MR", SpeakerKind::Mid, SpeakerSide::Centre, SpeakerPlace::Centre},
    {"router.centerwf", "CENTER WF", SpeakerKind::Woofer, SpeakerSide::Centre,
     SpeakerPlace::Centre},
    {"router.RoundLeft", "ROUND L", SpeakerKind::Full, SpeakerSide::Left, SpeakerPlace::Round},
    {"router.RoundRight", "ROUND R", SpeakerKind::Full, SpeakerSide::Right, SpeakerPlace::Round},
};

} // namespace

const char *speakerPositionKey(int code)
{
    return code >= 0 && code < kSpeakerPositions ? kPositions[code].key : nullptr;
}

const char *speakerPositionText(int code)
{
    return code >= 0 && code < kSpeakerPositions ? kPositions[code].text : nullptr;
}

SpeakerKind speakerKind(int code)
{
    return code >= 0 && code < kSpeakerPositions ? kPositions[code].kind : SpeakerKind::NotUsed;
}

SpeakerPlace speakerPlace(int code)
{
    return code >= 0 && code < kSpeakerPositions ? kPositions[code].place : SpeakerPlace::None;
}

SpeakerSide speakerSide(int code)
{
    return code >= 0 && code < kSpeakerPositions ? kPositions[code].side : SpeakerSide::Centre;
}

// Code 3 (FL TW) gives 4 (FR TW) and 4 gives 3. Centre positions, both subs and codes outside the
// table have no partner and give 0, which is also the NOTUSED code.
int speakerPartner(int code)
{
    // Left and right of one place sit next to each other in the table, left first.
    if (speakerSide(code) == SpeakerSide::Left)
        return code + 1;
    if (speakerSide(code) == SpeakerSide::Right)
        return code - 1;
    return 0;
}

QString phaseText(float phase)
{
    // The 'g' format drops trailing zeros, so 180 shows without decimals and 22.5 keeps its one.
    return QString::number(double(phase), 'g', 6) + QStringLiteral("\u00b0");
}

// Adds the enabled inputs as amplitudes, the level reached when all carry the same signal in
// phase: two inputs at 0 dB sum to 2, about +6.02 dB.
double mixGainDb(const gcsx_insrc &in)
{
    double sum = 0;
    for (int i = 0; i < kAnalogInputs; ++i)
        if (in.InEnables[i] != 0.0f)
            sum += std::pow(10.0, double(in.InLevels[i]) / 20.0);
    // With no input enabled the sum is 0, which has no logarithm; minus infinity stands for
    // silence, so callers must expect a value that is not finite.
    return sum > 0 ? 20.0 * std::log10(sum) : -HUGE_VAL;
}
