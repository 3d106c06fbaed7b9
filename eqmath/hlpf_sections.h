// The cascade of up to four second-order sections that draws a high-pass (filter 31) or
// low-pass (filter 32) crossover of a given type, slope and corner frequency.
#pragma once

#include "biquad.h"

// The crossover type is kept in the Q field (crossoverQ / crossoverType of the records).
class hlpf_sections
{
public:
    static constexpr int kTypes = 3;
    static constexpr int kSlopes = 8;
    // Per type and slope: Q of sections 1-4 (0 = no section) and the frequency factor k.
    static const double kTable[kTypes][kSlopes][5];

    explicit hlpf_sections(int filterIndex) : m_filterIndex(filterIndex) {}

    void setType(int t);
    void setSlope(float s);
    void setFreq(float f);
    double responseDb(double f) const;

    int typeIndex() const { return m_type; }
    int slopeIndex() const { return m_slope; }
    float freq() const { return m_freq; }
    const biquad &section(int i) const { return m_sections[i]; }

private:
    void recompute();

    biquad m_sections[4];
    int m_filterIndex;
    int m_type = 0;
    int m_slope = 0;
    float m_freq = 0.0f;
};
