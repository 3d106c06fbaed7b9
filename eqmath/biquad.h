// One second-order digital filter section, normalised by a0:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// The designs follow the RBJ Audio EQ Cookbook; they only draw the curve (the amplifier filters
// the sound itself). Everything is designed and evaluated in double precision: near the bottom
// of the band cos(w0) is within 1e-7 of 1 at 192 kHz, and single precision then draws a 20 Hz
// low-pass several dB off its real response.
#pragma once

struct biquad {
    double a1 = 0.0;
    double a2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

// The display design rates: bands up to 1 kHz and every high-pass section at 48 kHz, bands
// above 1 kHz and every low-pass section at 192 kHz.
constexpr double kRateLow = 48000.0;
constexpr double kRateHigh = 192000.0;

double peakingRate(double freq);
biquad peakingBiquad(double freq, double gainDb, double q);
biquad highpassSection(double f0, double q);
biquad lowpassSection(double f0, double q);

// |H| in dB at frequency f for a record designed at rate fs; 0 when the record cannot be
// evaluated (a zero Q, a frequency from a broken record).
double magnitudeDb(const biquad &b, double f, double fs);
