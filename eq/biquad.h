// One second-order digital filter section, normalised by a0:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// The designs follow the RBJ Audio EQ Cookbook; they only draw the curve (the amplifier filters
// the sound itself).
#pragma once

struct biquad {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
};

// The display design rates: bands up to 1 kHz and every high-pass section at 48 kHz, bands
// above 1 kHz and every low-pass section at 192 kHz.
constexpr double kRateLow = 48000.0;
constexpr double kRateHigh = 192000.0;

double peakingRate(float freq);
biquad peakingBiquad(float freq, float gainDb, float q);
biquad highpassSection(float f0, float q);
biquad lowpassSection(float f0, float q);

// |H| in dB at frequency f for a record designed at rate fs; 0 when the record cannot be
// evaluated (a zero Q, a frequency from a broken record).
float magnitudeDb(const biquad &b, float f, double fs);
