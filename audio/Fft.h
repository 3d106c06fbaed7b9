// The FFT is KissFFT's (BSD): this wraps its real and complex transforms in the sizes and
// scaling the measurement uses. Single precision, as Debian builds it.
#pragma once

#include <complex>
#include <memory>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

class RealFft
{
public:
    // n: even; fastSize() gives one KissFFT handles quickly.
    explicit RealFft(int n);
    ~RealFft();
    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    int size() const { return m_n; }
    // n samples (shorter input is zero-padded) to n/2 + 1 bins.
    std::vector<std::complex<float>> forward(const std::vector<float> &in) const;
    // n/2 + 1 bins back to n samples, scaled by 1/n so that inverse(forward(x)) == x.
    std::vector<float> inverse(const std::vector<std::complex<float>> &bins) const;
    // The analytic signal's magnitude (the envelope) of n samples given as their bins: the
    // negative frequencies dropped, the positive ones doubled.
    std::vector<float> envelope(const std::vector<std::complex<float>> &bins) const;

    // The smallest even size >= n whose factors KissFFT handles fast.
    static int fastSize(int n);

private:
    int m_n;
    struct Plans;
    std::unique_ptr<Plans> m_plans;
};
