/*
 * Designs peaking, high-pass and low-pass sections and evaluates their magnitude. Each design
 * divides by a0, which is therefore not stored. The coefficients hold only for their design rate,
 * so magnitudeDb() needs the matching fs: peakingRate() of the same frequency for a band, kRateLow
 * for a high-pass, kRateHigh for a low-pass.
 */
#include "biquad.h"

#include <cmath>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
} // namespace

double peakingRate(double freq)
{
    return freq <= 1000.0 ? kRateLow : kRateHigh;
}

biquad peakingBiquad(double freq, double gainDb, double q)
{
    const double w0 = kTwoPi * freq / peakingRate(freq);
    // A is the square root of the linear gain, and the gain at the centre is A squared: +12 dB
    // gives A = 1.995 and a gain of 3.98. At 0 dB A is 1, numerator and denominator match, and the
    // section is flat.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    const double a0 = 1.0 + alpha / A;
    biquad b;
    b.b0 = (1.0 + alpha * A) / a0;
    b.b1 = -2.0 * c / a0;
    b.b2 = (1.0 - alpha * A) / a0;
    b.a1 = -2.0 * c / a0;
    b.a2 = (1.0 - alpha / A) / a0;
    return b;
}

biquad highpassSection(double f0, double q)
{
    const double w0 = kTwoPi * f0 / kRateLow;
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    biquad b;
    b.b0 = (1.0 + c) / 2.0 / a0;
    b.b1 = -(1.0 + c) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0 * c / a0;
    b.a2 = (1.0 - alpha) / a0;
    return b;
}

biquad lowpassSection(double f0, double q)
{
    const double w0 = kTwoPi * f0 / kRateHigh;
    const double c = std::cos(w0);
    // A Q below 0.05 is treated as 0.05, which keeps the division away from zero.
    const double d = q < 0.05 ? 0.1 : 2.0 * q;
    const double alpha = std::sin(w0) / d;
    const double a0 = 1.0 + alpha;
    biquad b;
    b.b0 = (1.0 - c) / 2.0 / a0;
    b.b1 = (1.0 - c) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0 * c / a0;
    b.a2 = (1.0 - alpha) / a0;
    return b;
}

// Evaluated on z = e^{jw}: the numerator and denominator as b0 + b1 z^-1 + b2 z^-2 multiplied
// by z (so each is c(b0 + b2) + b1 + j s(b0 - b2)), which keeps the magnitude and needs no
// complex arithmetic.
double magnitudeDb(const biquad &b, double f, double fs)
{
    const double w = kTwoPi * f / fs;
    const double c = std::cos(w), s = std::sin(w);
    const double re = c * (b.b0 + b.b2) + b.b1;
    const double im = s * (b.b0 - b.b2);
    const double dre = c * (1.0 + b.a2) + b.a1;
    const double dim = s * (1.0 - b.a2);
    const double num = re * re + im * im;
    const double den = dre * dre + dim * dim;
    // num and den are squared magnitudes, hence the factor 10 and not 20: a ratio of 4 is 6.02 dB.
    const double db = 10.0 * std::log10(num / den);
    return std::isfinite(db) ? db : 0.0;
}
