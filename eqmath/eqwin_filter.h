// One filter of a channel as the EQ graph draws it: its point, its response per plot column
// (in pixels) and, for the two crossovers, the sections that shape it.
#pragma once

#include "biquad.h"
#include "eqwin_axis.h"
#include "gcsx_param.h"
#include "hlpf_sections.h"

#include <memory>
#include <vector>

class eqwin_filter
{
public:
    float x = 0.0f;
    float y = 0.0f;
    paramfilter *pf = nullptr;
    int index = 0;
    biquad peak;
    std::vector<float> response;
    std::unique_ptr<hlpf_sections> sections; // filters 31 and 32 only

    void setAxis(const eqwin_axis *axis) { m_axis = axis; }
    bool isCrossover() const { return index == kHpfIndex || index == kLpfIndex; }

    void setFreq(float f);
    void setGain(float g);
    void setQ(float q);
    // Whole wheel notches from the graph (positive up): 0.1 of Q per notch for a band, one slope
    // step for a crossover. Returns the change made (Q for a band, slope for a crossover).
    float wheelStep(int notches);
    void layoutPoint();
    void computeResponse();

private:
    const eqwin_axis *m_axis = nullptr;
};
