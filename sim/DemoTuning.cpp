#include "DemoTuning.h"

#include "VirtualAmp.h"

#include <cstring>

namespace
{

struct Speaker {
    int position; // name_type
    float volume, delay;
    int hpfSlope;
    float hpfFreq;
    int lpfSlope;
    float lpfFreq;
    int band;   // one EQ band that is not flat
    float gain; // its gain
};

// Outputs 0-9; 10 and 11 stay unused.
const Speaker kCar[] = {
    {3, -6.0f, 1.20f, 4, 5000.0f, 0, 20000.0f, 24, -3.0f}, // FL TW
    {4, -6.0f, 1.05f, 4, 5000.0f, 0, 20000.0f, 24, -3.0f}, // FR TW
    {5, -2.0f, 0.85f, 4, 500.0f, 4, 6000.0f, 14, 2.0f},    // FL MR
    {6, -2.0f, 0.70f, 4, 500.0f, 4, 6000.0f, 14, 2.0f},    // FR MR
    {7, 0.0f, 0.40f, 4, 60.0f, 4, 800.0f, 7, 3.0f},        // FL WF
    {8, 0.0f, 0.25f, 4, 60.0f, 4, 800.0f, 7, 3.0f},        // FR WF
    {17, -3.0f, 0.0f, 0, 20.0f, 4, 150.0f, 4, 4.0f},       // SUB1
    {18, -3.0f, 0.0f, 0, 20.0f, 4, 150.0f, 4, 4.0f},       // SUB2
    {9, -8.0f, 0.0f, 2, 80.0f, 0, 20000.0f, 20, -1.5f},    // RL FULL
    {10, -8.0f, 0.0f, 2, 80.0f, 0, 20000.0f, 20, -1.5f},   // RR FULL
};

void tune(gcsx_chn *chn)
{
    for (size_t i = 0; i < sizeof kCar / sizeof kCar[0]; ++i) {
        const Speaker &s = kCar[i];
        gcsx_chn &c = chn[i];
        c.name_type = s.position;
        c.volOut = s.volume;
        c.delay = s.delay;
        c.filter[kHpfIndex].enable = float(s.hpfSlope);
        c.filter[kHpfIndex].freq = s.hpfFreq;
        c.filter[kHpfIndex].Q = crossoverQ(2); // Linkwitz-Riley
        c.filter[kLpfIndex].enable = float(s.lpfSlope);
        c.filter[kLpfIndex].freq = s.lpfFreq;
        c.filter[kLpfIndex].Q = crossoverQ(2);
        c.filter[s.band].G = s.gain;
        c.filter[s.band].Q = 2.0f;
    }
}

} // namespace

void applyDemoTuning(VirtualAmp &amp)
{
    gcsx_param &p = amp.param();
    tune(p.chn);
    // Slot 1 is what plays; slot 2 has more bass; slot 3 is flat.
    std::memcpy(&amp.slot(0), &p, kSceneBytes);
    std::memcpy(&amp.slot(1), &p, kSceneBytes);
    for (int sub : {6, 7})
        amp.slot(1).chn[sub].volOut = 0.0f;
    amp.slot(2) = defaultScene();
    p.scene_mask = 0b111;
    p.scene_index = 0;
}
