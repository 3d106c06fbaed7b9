/*
 * Turns a band's or crossover's frequency, gain and Q into filter coefficients, and evaluates such
 * a record as dB at a frequency. A record does not carry its design rate, so the caller must hand
 * magnitudeDb the same one: peakingRate for a band, kRateLow for a high-pass, kRateHigh for a
 * low-pass.
 */
#include "biquad.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
} // namespace

double peakingRate(float freq)
{
    return freq <= 1000.0f ? kRateLow : kRateHigh;
}

biquad peakingBiquad(float freq, float gainDb, float q)
{
    const float w0 = float(kTwoPi * freq / peakingRate(freq));
    // The peak reaches A squared: 6 dB gives A = 1.41 and a factor of 2.0. At 0 dB both
    // polynomials are equal and the band is flat.
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float alpha = std::sin(w0) / (2.0f * q);
    const float c = std::cos(w0);
    const float a0 = 1.0f + alpha / A;
    biquad b;
    b.b0 = (1.0f + alpha * A) / a0;
    b.b1 = -2.0f * c / a0;
    b.b2 = (1.0f - alpha * A) / a0;
    b.a1 = -2.0f * c / a0;
    b.a2 = (1.0f - alpha / A) / a0;
    return b;
}

biquad highpassSection(float f0, float q)
{
    const float w0 = float(kTwoPi * f0 / kRateLow);
    const float c = std::cos(w0);
    const float alpha = std::sin(w0) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    biquad b;
    b.b0 = (1.0f + c) / 2.0f / a0;
    b.b1 = -(1.0f + c) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0f * c / a0;
    b.a2 = (1.0f - alpha) / a0;
    return b;
}

biquad lowpassSection(float f0, float q)
{
    const float w0 = float(kTwoPi * f0 / kRateHigh);
    const float c = std::cos(w0);
    // Keeps the divisor off zero: a Q below 0.05 acts as 0.05.
    const float d = q < 0.05f ? 0.1f : 2.0f * q;
    const float alpha = std::sin(w0) / d;
    const float a0 = 1.0f + alpha;
    biquad b;
    b.b0 = (1.0f - c) / 2.0f / a0;
    b.b1 = (1.0f - c) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0f * c / a0;
    b.a2 = (1.0f - alpha) / a0;
    return b;
}

float magnitudeDb(const biquad &b, float f, double fs)
{
    const double w = kTwoPi * f / fs;
    const double c = std::cos(w), s = std::sin(w);
    // Both polynomials are multiplied by e^(jw), which leaves the magnitude unchanged and lets the
    // outer terms pair up.
    const double re = c * (double(b.b0) + b.b2) + b.b1;
    const double im = s * (double(b.b0) - b.b2);
    const double dre = c * (1.0 + b.a2) + b.a1;
    const double dim = s * (1.0 - b.a2);
    const double num = re * re + im * im;
    const double den = dre * dre + dim * dim;
    const double db = 20.0 * std::log10(std::sqrt(num / den));
    return std::isfinite(db) ? float(db) : 0.0f;
}
