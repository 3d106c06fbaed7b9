/*
 * Wraps KissFFT's transforms for one fixed size, copying between its own complex struct and
 * std::complex. The transforms get their plans through made(), which creates each on first use;
 * the object keeps them until it is destroyed. KissFFT does not scale its results, so inverse and
 * envelope divide by the size themselves.
 */
#include "Fft.h"

#include <algorithm>
#include <kiss_fft.h>
#include <kiss_fftr.h>
#include <mutex>
#include <stdexcept>

// Each plan made on its first use: most transforms need one or two of the three, and making a
// plan costs about as much as a transform.
struct RealFft::Plans {
    kiss_fftr_cfg forward = nullptr, inverse = nullptr;
    kiss_fft_cfg complexInverse = nullptr;
    std::once_flag forwardMade, inverseMade, complexInverseMade;
    // A plan that was never needed is still null here, and freeing null does nothing.
    ~Plans()
    {
        kiss_fftr_free(forward);
        kiss_fftr_free(inverse);
        kiss_fft_free(complexInverse);
    }
};

// An odd size is rounded up and the least is 2, as the real transform needs an even length: 5
// becomes 6. Use size() for the actual length.
RealFft::RealFft(int n) : m_n(std::max(2, n + (n & 1))), m_plans(std::make_unique<Plans>()) {}

namespace
{
template <typename Plan, typename Make> Plan made(Plan &plan, std::once_flag &once, Make make)
{
    // If making the plan throws, call_once leaves the flag unset and the next call tries again.
    std::call_once(once, [&] {
        plan = make();
        if (!plan)
            throw std::bad_alloc();
    });
    return plan;
}
} // namespace

// Defined here, where Plans is complete, because unique_ptr needs that to delete it.
RealFft::~RealFft() = default;

std::vector<std::complex<float>> RealFft::forward(const std::vector<float> &in) const
{
    std::vector<float> x(static_cast<size_t>(m_n), 0.0f);
    // Input longer than the transform is cut off at its size.
    std::copy_n(in.begin(), std::min(in.size(), x.size()), x.begin());
    std::vector<kiss_fft_cpx> out(static_cast<size_t>(m_n / 2 + 1));
    kiss_fftr(made(m_plans->forward, m_plans->forwardMade,
                   [this] { return kiss_fftr_alloc(m_n, 0, nullptr, nullptr); }),
              x.data(), out.data());
    std::vector<std::complex<float>> bins(out.size());
    for (size_t k = 0; k < out.size(); ++k)
        bins[k] = {out[k].r, out[k].i};
    return bins;
}

std::vector<float> RealFft::inverse(const std::vector<std::complex<float>> &bins) const
{
    std::vector<kiss_fft_cpx> in(static_cast<size_t>(m_n / 2 + 1), kiss_fft_cpx{0, 0});
    // Missing bins stay zero and surplus ones are ignored.
    for (size_t k = 0; k < std::min(in.size(), bins.size()); ++k)
        in[k] = {bins[k].real(), bins[k].imag()};
    std::vector<float> out(static_cast<size_t>(m_n));
    kiss_fftri(made(m_plans->inverse, m_plans->inverseMade,
                    [this] { return kiss_fftr_alloc(m_n, 1, nullptr, nullptr); }),
               in.data(), out.data());
    const float scale = 1.0f / float(m_n);
    for (float &v : out)
        v *= scale;
    return out;
}

std::vector<float> RealFft::envelope(const std::vector<std::complex<float>> &bins) const
{
    std::vector<kiss_fft_cpx> in(static_cast<size_t>(m_n), kiss_fft_cpx{0, 0});
    const size_t half = size_t(m_n / 2);
    for (size_t k = 0; k <= half && k < bins.size(); ++k) {
        // The first and middle bins have no negative twin, so they are not doubled. For size 8,
        // bins 0 and 4 weigh 1, bins 1 to 3 weigh 2, and 5 to 7 stay zero.
        const float w = (k == 0 || k == half) ? 1.0f : 2.0f;
        in[k] = {w * bins[k].real(), w * bins[k].imag()};
    }
    std::vector<kiss_fft_cpx> out(static_cast<size_t>(m_n));
    kiss_fft(made(m_plans->complexInverse, m_plans->complexInverseMade,
                  [this] { return kiss_fft_alloc(m_n, 1, nullptr, nullptr); }),
             in.data(), out.data());
    std::vector<float> env(static_cast<size_t>(m_n));
    const float scale = 1.0f / float(m_n);
    for (size_t i = 0; i < env.size(); ++i)
        env[i] = std::hypot(out[i].r, out[i].i) * scale;
    return env;
}

int RealFft::fastSize(int n)
{
    // For example, 13 gives 16: the next even size, 14, has the slow factor 7.
    const int fast = kiss_fftr_next_fast_size_real(std::max(2, n));
    return fast + (fast & 1);
}
